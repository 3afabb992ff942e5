// Eigenvector-following step (Baker's RFO and P-RFO steps, J. Comput. Chem.
// 7 (1986) 385): the shifted Newton step h_i = F_i / (lambda_i - b_i) along
// each mode, the shifts chosen so that the step minimises, or for one mode
// maximises, the rational-function model of the energy.
#include "abinitio/optimise/efstep.h"

#include <cassert>
#include <cmath>
#include <string>

#include "abinitio/matrix/blas.h"
#include "abinitio/matrix/kernels.h"
#include "utils/format.h"
#include "utils/output.h"

LambdaRecord lambda;
EfStepWork efstep_work;

void reset_efstep_() {
  lambda = LambdaRecord{};
  efstep_work = EfStepWork{};
}

namespace {

namespace fmt = ov::fmt;
using ov::mat::sq_at;

void say(const std::string& line) { ov::out::write_line(line); }

// Column k (1-based) of the n x n eigenvector array.
const double* column(const double* V, int64_t k, int64_t n) { return V + sq_at(1, k, n); }

// Search for the shift of the minimised modes; returns it.  j is the lowest
// minimised mode, t the maximised one (0 when none).  Sets hit when the shift
// landed on an eigenvalue and was moved off it, which ends the step's
// bookkeeping at once.
double minimised_shift(int32_t nactive, int32_t j, int32_t t, int32_t print, const double* b, const double* F,
                       bool& hit) {
  constexpr double kConverged = 1e-8;
  constexpr double kOffEigenvalue = 1e-8;
  constexpr double kStride = 0.05;
  constexpr double kNoLowerBound = -10.0;
  constexpr int32_t kMaxEvaluations = 80;
  EfStepWork& w = efstep_work;
  const double bj = b[j - 1];
  double shift = 0.0;
  if (bj < 0.0) {
    shift = bj - kStride;
    w.upper = bj;
    w.lower = kNoLowerBound;
  }
  hit = false;
  w.failed = 0;
  bool converged = false;
  while (!converged && !w.failed) {
    ++w.evaluations;
    double S = 0.0;
    for (int32_t i = 1; i <= nactive; ++i) {
      if (i == t) continue;
      if (shift == b[i - 1]) {
        say("  Lambda correction applied");
        hit = true;
        return b[i - 1] - kOffEigenvalue;
      }
      S += F[i - 1] * F[i - 1] / (shift - b[i - 1]);
    }
    if (print > 3) say("  In iterative cycle, lambda = " + fmt::F(shift, 12, 8) + " temp = " + fmt::F(S, 12, 8));
    if (std::fabs(shift - S) <= kConverged) {
      converged = true;
    } else if (w.evaluations > kMaxEvaluations) {
      w.failed = 1;
    } else if (bj > 0.0) {
      shift = S;
    } else {
      // Below a negative lowest eigenvalue: walk down until the sum changes
      // side, then bisect.
      if (S < shift) w.upper = shift;
      if (S > shift) w.lower = shift;
      shift = w.lower == kNoLowerBound ? shift - kStride : 0.5 * (w.lower + w.upper);
    }
  }
  if (w.failed) {
    shift = bj - kOffEigenvalue;
    say("  Lambda correction applied");
  } else if (bj > 0.0 && shift > 0.0) {
    say("  Pos Lambda in formd - attempting correction ");
    shift = -kStride;
  } else if (bj <= 0.0 && shift >= bj) {
    shift = bj - kOffEigenvalue;
    if (print > 1) say("  Lambda correction applied");
  }
  return shift;
}

// The shift of mode i in the step formd_ made.
double shift_of(int32_t i) { return i == lambda.max_mode ? lambda.shift_max : lambda.shift_min; }

}  // namespace

bool no_step_term(double F, double d) { return F == 0.0 || d == 0.0; }

void ovrlap_(const int32_t& n, const int32_t& ncols, const int32_t& cycle, const int32_t& requested,
             int32_t& chosen, const double* V, double* fvec) {
  assert(ncols >= 1 && ncols <= n && "ovrlap_ needs at least one column to scan");
  const int one = 1;
  if (cycle == 1) {
    // A mode beyond the scanned columns has no eigenvector of this step:
    // the lowest mode is followed instead.
    chosen = requested >= 1 && requested <= ncols ? requested : 1;
    say("  Hessian mode following switched on");
    say(" following mode " + fmt::I(chosen, 3));
  } else {
    chosen = 1;
    double best = std::fabs(ddot_(&n, column(V, 1, n), &one, fvec, &one));
    for (int32_t i = 2; i <= ncols; ++i) {
      const double overlap = std::fabs(ddot_(&n, column(V, i, n), &one, fvec, &one));
      if (overlap > best) {
        best = overlap;
        chosen = i;
      }
    }
    say("  Overlap of current mode with previous mode is " + fmt::F(best, 12, 6));
  }
  dcopy_(&n, column(V, chosen, n), &one, fvec, &one);
}

void formd_(const int32_t& nactive, const int32_t& n, const int32_t& cycle, const int32_t& kind, int32_t& follow,
            const int32_t& print, const double* V, const double* b, const double* F, double* fvec, double* step) {
  efstep_work.evaluations = 0;
  lambda.max_mode = 0;
  for (int32_t k = 0; k < n; ++k) step[k] = 0.0;
  if (nactive < 1) return;  // nothing to step along

  bool search = true;
  if (kind != 0) {
    if (follow != 0) {
      int32_t chosen = 0;
      ovrlap_(n, nactive, cycle, follow, chosen, V, fvec);
      if (chosen != follow) {
        if (print > 0)
          say("  Switching modes.  Was following mode " + fmt::I(follow, 3) + " now following mode " +
              fmt::I(chosen, 3));
        follow = chosen;
      }
      if (print > 0) say("  Searching for Lambda that maximizes along mode " + fmt::I(follow, 3));
      lambda.max_mode = follow;
      if (follow == 1) {
        follow = 0;
        if (print > 0) say("  Now lowest mode, mode following turned off");
      }
    } else {
      if (print > 1) say("  Searching for Lambda that maximizes along the lowest mode");
      lambda.max_mode = 1;
    }
    const int32_t t = lambda.max_mode;
    const double bt = b[t - 1], Ft = F[t - 1];
    lambda.shift_max = 0.5 * (bt + std::sqrt(bt * bt + 4.0 * Ft * Ft));
    if (print > 1) say("  Lambda value taken is " + fmt::F(lambda.shift_max, 12, 8));
    search = nactive != 1;
  }

  if (search) {
    int32_t j = lambda.max_mode + 1;
    if (j > 2) j = 1;
    if (print > 1)
      say(std::string("  Searching for Lambda that minimizes along all") + (kind == 1 ? " other modes" : " modes"));
    bool hit = false;
    lambda.shift_min = minimised_shift(nactive, j, lambda.max_mode, print, b, F, hit);
    if (!hit && print > 1) say("  Lambda value taken is " + fmt::F(lambda.shift_min, 12, 8));
  }

  // A mode without a gradient component adds nothing, also when its shift
  // equals its eigenvalue (a maximised mode with F = 0 and b > 0: 0/0).
  // A maximised mode with b > 0 whose component is below about 1e-8 b also
  // gets a shift that rounds to b exactly: that component is far below any
  // gradient tolerance and is taken as zero, not divided by zero.
  const int one = 1;
  for (int32_t i = 1; i <= nactive; ++i) {
    const double d = shift_of(i) - b[i - 1];
    if (no_step_term(F[i - 1], d)) continue;
    const double h = F[i - 1] / d;
    daxpy_(&n, &h, column(V, i, n), &one, step, &one);
  }
}

void checkd_(double* step, const double& maxstep, double& length, double& scale, const int32_t& n,
             const int32_t& print) {
  const int one = 1;
  scale = 1.0;
  length = n > 0 ? dnrm2_(&n, step, &one) : 0.0;
  if (length > maxstep) {
    scale = maxstep / length;
    if (print > 1) say("  Calculated step too large. Step scaled by " + fmt::F(scale, 9, 6));
    dscal_(&n, &scale, step, &one);
    length = maxstep;
  }
  if (print > 1) say("  Step taken. Stepsize is " + fmt::F(length, 9, 6));
}

void estime_(const double* b, const double* F, const double& length, const double& scale, const int32_t& nactive,
             double& predicted, const int32_t& print) {
  double sum = 0.0;
  for (int32_t i = 1; i <= nactive; ++i) {
    const double d = shift_of(i) - b[i - 1];
    if (no_step_term(F[i - 1], d)) continue;  // as in formd_
    sum += F[i - 1] * F[i - 1] * (shift_of(i) - 0.5 * b[i - 1]) / (d * d);
  }
  predicted = scale * sum / (1.0 + length * length);
  if (print > 1) say("  Predicted change in energy " + fmt::F(predicted, 9, 6));
}

void optef_(OptefArgs& a) {
  const int one = 1;
  for (int32_t i = 1; i <= a.nactive; ++i) a.F[i - 1] = ddot_(&a.n, column(a.V, i, a.n), &one, a.g, &one);

  if (a.print > 1) {
    say("");
    if (a.nneg == a.kind && a.kind == 1) {
      say("  TS search.  Taking P-RFO step");
    } else if (a.nneg == a.kind && a.kind == 0) {
      say("  Minimum search. Taking simple RFO step");
    } else {
      say("  Hessian does not have the desired local structure");
      say(a.kind != 0 ? "  Taking P-RFO step" : "  Taking simple RFO step");
    }
  }
  formd_(a.nactive, a.n, a.cycle, a.kind, a.follow, a.print, a.V, a.b, a.F, a.fvec, a.step);
  checkd_(a.step, a.maxstep, efstep_work.length, efstep_work.scale, a.n, a.print);
  estime_(a.b, a.F, efstep_work.length, efstep_work.scale, a.nactive, a.predicted, a.print);
}
