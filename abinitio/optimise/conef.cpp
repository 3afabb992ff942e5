// The constrained step: decomposition of the bordered Hessian and the
// partitioned rational-function step over its modes.
#include "abinitio/optimise/conef.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/listings.h"
#include "abinitio/optimise/diagh.h"
#include "abinitio/optimise/efstep.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/format.h"
#include "utils/output.h"

// Turns the bordered Hessian into a step in the variables and multipliers by working in its
// eigenvector basis. condiagh_ has to run first: it packs the s retained modes into the leading
// columns of V and entries of b, and sets r. conef_ then projects the gradient on those modes,
// conformd_ finds one shift for the maximised modes and another for the minimised ones, and
// checkd_ limits the length of the result. The shifts and search counters stay in constep_work,
// which one call leaves behind for the next.
ConstepWork constep_work;
void reset_constep_() { constep_work = ConstepWork{}; }

namespace {

namespace fmt = ov::fmt;
using ov::out::write_line;

void corrected() { write_line("  Lambda correction applied"); }
void lambda_taken(double l) { write_line("  Lambda value taken is " + fmt::F(l, 12, 8)); }

}  // namespace

// Displaces the geometry one way only, into the first n words of scratch, and hands the second n
// words to symaxs_ as workspace. Multiplier components of mode, beyond n, play no part. The family
// is compared over three characters, so group must have three readable ones, blanks included ("C1
// ").
bool symchk2_(const int32_t& n, const int32_t& natoms, const int32_t* Z, double* Q, const char* group,
              const int32_t& order, const double& tol, double* scratch, const double* x, const double* mode) {
  for (int32_t i = 0; i < n; ++i) scratch[i] = x[i] + 0.02 * mode[i];
  char family[3] = {' ', ' ', ' '};
  int32_t found = 1;
  // symaxs_ may enlarge the tolerance it is given: it gets a copy.
  double t = tol;
  const int32_t yes = -1;
  symaxs_(natoms, Z, scratch, scratch + n, Q, family, found, t, yes, 0, 3);
  return std::equal(family, family + 3, group) && found == order;
}

// Works on a copy of H in V, which ssqeig_ab_ replaces by the eigenvectors, so H itself survives.
// The modes are then filtered in place, r is settled from what is left, and the magnitudes are
// clamped last.
void condiagh_(CondiaghArgs& a) {
  const int32_t nt = a.nt, m = a.m, n = nt - m, p = a.print;
  const int64_t ld = nt;
  auto col = [&](int32_t i) { return a.V + (i - 1) * ld; };  // 1-based column
  if (p > 2) {
    write_line("");
    write_line(" HESSIAN MATRIX");
    prnthess_(nt, a.H);
  }
  std::copy(a.H, a.H + ld * nt, a.V);
  ssqeig_ab_(nt, a.V, a.b);
  if (p > 3) {
    write_line("");
    write_line(" EIGENVALUES OF THE HESSIAN");
    write_line("");
    value_rows(nt, a.b, "   ", 5, 15, 9);
    write_line("");
    write_line(" HESSIAN EIGENVECTORS");
    prntv_(nt, nt, a.V);
  }

  int32_t r = m, s = 0;
  for (int32_t i = 1; i <= nt; ++i) {
    const double bi = a.b[i - 1];
    // Written as a negated comparison so that a NaN eigenvalue is dropped as well.
    if (!(std::fabs(bi) > 1.0e-6)) continue;
    if ((a.symcheck & 1) &&
        !symchk2_(n, a.natoms, a.Z, a.Q, a.group, a.order, a.tol, a.scratch, a.x, col(i))) {
      if (bi < 0.0) --r;
      continue;
    }
    ++s;
    a.b[s - 1] = bi;
    // s never exceeds i, so packing a kept column to the left cannot overwrite one that is still
    // to be examined.
    if (s != i) std::copy_n(col(i), nt, col(s));
  }
  // Positive d is a shortfall of modes, negative d a surplus. With r = 1, ndof = 3 and s = 3, d is
  // 1 and r falls to 0. If the symmetry check dropped the one negative mode (r = 0) and kept s = 2
  // with ndof = 1, d is -1 and r goes back to 1.
  const int32_t d = r + a.ndof - s;
  if (s < r + a.ndof) {
    r = s - a.ndof;
    write_line("  " + fmt::I(d, 3) + " Unexpected near-zero eigenvalues found");
    write_line("    Corresponding modes removed from vector space");
  }
  if ((a.symcheck & 1) && d < 0) {
    r = s - a.ndof;
    write_line("  Hessian symmetry contaminated  NCON reset to " + fmt::I(r, 3));
  }
  // More modes lost than constraints exist: nothing is left to maximise.
  a.r = std::max(r, 0);
  a.s = s;

  if (p > 1) {
    write_line("");
    write_line(" EIGENVALUES OF THE HESSIAN");
    write_line("");
    value_rows(s, a.b, "      ", 6, 12, 6);
    if (p > 2) {
      write_line("");
      write_line(" HESSIAN EIGENVECTORS");
      prntv_(s, nt, a.V);
    }
  }
  // Clamping waits until the selection is done: with bmin at 1e-4, near-zero eigenvalues raised
  // earlier would pass the 1e-6 cutoff.
  magchk_(s, a.bmin, a.bmax, a.b, p);
  fndneg_(s, a.f, a.b);
}

// Both searches solve lambda = sum of F_i^2 / (lambda - b_i), each over its own modes, and then
// add their terms to a step that starts at zero.
void conformd_(const int32_t& s, const int32_t& nt, const int32_t& r, const int32_t& cycle, const int32_t& p,
               const int32_t& /*f*/, int32_t& follow, const int32_t& print, const double* V, const double* b,
               const double* F, double* fvec, double* step) {
  ConstepWork& w = constep_work;
  const int64_t ld = nt;
  // 1-based views; indices beyond s are never read.
  auto B = [&](int32_t i) { return b[i - 1]; };
  auto G = [&](int32_t i) { return F[i - 1]; };
  // The term F_i / (shift - b_i) of mode i; none where the shift rounded
  // onto b_i or F_i is zero (as in formd_).
  auto add = [&](int32_t i, double shift) {
    const double d = shift - B(i);
    if (no_step_term(G(i), d)) return;
    const double c = G(i) / d;
    const double* v = V + (i - 1) * ld;
    for (int64_t q = 0; q < ld; ++q) step[q] += c * v[q];
  };
  w.evaluations = 0;
  std::fill(step, step + ld, 0.0);

  // With r = 0 the maximisation is skipped: k stays 0, j becomes 1, and all retained modes share
  // lambda_n.
  int32_t k = r;
  if (r != 0) {
    if (follow == 0) {
      if (print > 1) {
        if (p == r)
          write_line("  Searching for Lambda that maximizes along the constraint modes");
        else if (r < p)
          write_line("  Searching for Lambda that maximizes along the lowest non-constraint mode");
      }
      if (r < p) k = p;
    } else {
      int32_t chosen = 0;
      ovrlap_(nt, s, cycle, follow, chosen, V, fvec);
      if (chosen != follow) {
        if (print > 0)
          write_line("  Switching modes.  Was following mode " + fmt::I(follow, 3) + " now following mode " +
                     fmt::I(chosen, 3));
        follow = chosen;
      }
      if (print > 0) write_line("  Searching for Lambda that maximizes along mode " + fmt::I(follow, 3));
      k = follow;
      // A followed mode among the first p would be maximised anyway, so following ends for good;
      // follow = 7 switched to 2 with p = 2 comes back as 0.
      if (k <= p) {
        follow = 0;
        if (print > 0) write_line("  Now lowest mode, mode following turned off");
      }
    }
    k = std::min(k, s);  // a mode beyond the retained ones has no eigenvector

    double lp = 0.0;
    if (p == 1) {
      // For one mode the equation is the quadratic lambda^2 - b lambda - F^2 = 0, and this is its
      // upper root. With b = -1 and F = 0.1 it gives about 0.0099.
      lp = 0.5 * (B(k) + std::sqrt(B(k) * B(k) + 4.0 * G(k) * G(k)));
      if (print > 1) lambda_taken(lp);
      // Keeps the shift under the next positive eigenvalue. With b_k = 0.5, F_k = 1 and b_(k+1) =
      // 0.8 the root is about 1.28 and is cut to 0.8 - 1e-8.
      if (k + 1 <= s && B(k + 1) > 0.0 && B(k + 1) < lp) {
        corrected();
        lp = B(k + 1) - 1.0e-8;
      }
    } else {
      // Fixed-point iteration: each sum becomes the next trial shift, starting just above a
      // positive b_k or else at zero.
      lp = B(k) > 0.0 ? B(k) + 0.05 : 0.0;
      for (;;) {
        ++w.evaluations;
        double S = 0.0;
        bool hit = false;
        for (int32_t i = 1; i <= r && !hit; ++i) {
          // An exact match would divide by zero, so the shift moves off by 1e-8 and the search
          // ends with that value.
          if (lp == B(i)) {
            lp = B(i) + 1.0e-8;
            hit = true;
          } else {
            S += G(i) * G(i) / (lp - B(i));
          }
        }
        if (!hit && k > r) {
          if (lp == B(k)) {
            lp = B(k) + 1.0e-8;
            hit = true;
          } else {
            S += G(k) * G(k) / (lp - B(k));
          }
        }
        if (hit) {
          corrected();
          break;
        }
        if (print > 3)
          write_line("  In iterative cycle, lambda = " + fmt::F(lp, 12, 8) + " temp = " + fmt::F(S, 12, 8));
        if (std::fabs(lp - S) > 1.0e-8 && w.evaluations <= 80) {
          lp = S;
          continue;
        }
        break;
      }
    }
    if (lp < 0.0) {
      write_line("  Negative Lambda in conformd  - attempting correction");
      lp = B(k) + 1.0e-8;
    }
    if (k + 1 <= s && B(k + 1) > 0.0 && B(k + 1) < lp) {
      corrected();
      lp = B(k + 1) - 1.0e-8;
    }
    if (print > 1) lambda_taken(lp);
    for (int32_t i = 1; i <= r; ++i) add(i, lp);
    // Mode k is already in the loop above unless it lies beyond r; without the test it would count
    // twice.
    if (k > r) add(k, lp);
    w.lambda_p = lp;
    // The second search gets its own allowance of evaluations.
    w.evaluations = 0;
  }
  w.k = k;

  // If k lies beyond r + 1, the modes between r and k are minimised too, so j goes back to r + 1:
  // r = 1 and k = 5 give j = 2, while k = 2 gives j = 3.
  int32_t j = k + 1;
  if (k + 1 > r + 2) j = r + 1;
  w.j = j;
  if (print > 1) write_line("  Searching for Lambda that minimizes along all other modes");
  // Every retained mode is maximised: nothing is left to minimise.
  if (j > s) {
    w.lambda_n = 0.0;
    return;
  }
  auto minimised = [&](int32_t i) { return i != k; };
  double ln = 0.0;
  // A negative b_j needs a shift below it, found by bracketing. For a single mode with b_j = -0.5
  // and F = 0.1 the trials are -0.55, -0.525, -0.5125, -0.51875, closing in on about -0.5193.
  if (B(j) < 0.0) {
    w.upper = B(j);
    ln = B(j) - 0.05;
    w.lower = -10.0;
  }
  w.failed = 0;
  bool converged = false, hit = false;
  for (;;) {
    ++w.evaluations;
    double S = 0.0;
    for (int32_t i = r + 1; i <= s && !hit; ++i) {
      if (!minimised(i)) continue;
      if (ln == B(i)) {
        ln = B(i) - 1.0e-8;
        hit = true;
      } else {
        S += G(i) * G(i) / (ln - B(i));
      }
    }
    if (hit) {
      corrected();
      break;
    }
    if (print > 3) write_line("  In iterative cycle, lambda = " + fmt::F(ln, 12, 8) + " temp = " + fmt::F(S, 12, 8));
    if (std::fabs(ln - S) <= 1.0e-8) {
      converged = true;
    } else if (w.evaluations > 80) {
      w.failed = 1;
    } else if (B(j) > 0.0) {
      ln = S;
    } else {
      if (S < ln) w.upper = ln;
      if (S > ln) w.lower = ln;
      // A lower bound of exactly -10 means none has been found yet, so the trial walks down by
      // 0.05; once one exists, the interval is halved.
      ln = w.lower == -10.0 ? ln - 0.05 : 0.5 * (w.upper + w.lower);
    }
    if (converged || w.failed) break;
  }
  if (!hit) {
    if (w.failed) {
      ln = B(j) - 1.0e-8;
      corrected();
    }
    if (ln > 0.0) {
      write_line("  Positive Lambda in conformd  - attempting correction");
      ln = B(j) - 1.0e-8;
    }
    // With ascending eigenvalues this cannot apply, since ln already lies below b_j; it acts only
    // when the modes are out of order.
    if (j + 1 <= s && B(j + 1) < 0.0 && B(j + 1) <= ln) {
      ln = B(j + 1) - 1.0e-8;
      corrected();
    }
    if (print > 1) lambda_taken(ln);
  }
  for (int32_t i = r + 1; i <= s; ++i)
    if (minimised(i)) add(i, ln);
  w.lambda_n = ln;
}

void conef_(ConefArgs& a) {
  const int64_t ld = a.nt;
  for (int32_t i = 0; i < a.s; ++i) {
    const double* v = a.V + i * ld;
    double t = 0.0;
    for (int64_t q = 0; q < ld; ++q) t += v[q] * a.g[q];
    a.F[i] = t;
  }
  conformd_(a.s, a.nt, a.r, a.cycle, a.p, a.f, a.follow, a.print, a.V, a.b, a.F, a.fvec, a.step);
  // Applied after the shifts are stored, so lambda_p and lambda_n describe the step before any
  // shortening.
  checkd_(a.step, a.maxstep, constep_work.length, constep_work.scale, a.nt, a.print);
}
