// Hessian eigen decomposition and the selection of the totally symmetric
// modes.  An optimisation that starts in a point group must keep it, so the
// step may only move along modes that leave the group intact; Hessians read
// from elsewhere are often slightly contaminated, hence the sweeps with
// widening thresholds before the chosen modes are purified.
#include "abinitio/optimise/diagh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abinitio/matrix/blas.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/listings.h"
#include "abinitio/optimise/project.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/symmetrise.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;
using ov::out::write_line;

// Moves the entries i of b and columns i of V (n rows) with keep(i) to the
// front, in order, and returns their count; keep sees the original index.
template <class Keep>
int32_t compact(int32_t count, int32_t n, double* b, double* V, int32_t* flags, Keep keep) {
  int32_t kept = 0;
  const int one = 1;
  for (int32_t i = 0; i < count; ++i) {
    if (!keep(i)) continue;
    if (kept != i) {
      b[kept] = b[i];
      dcopy_(&n, V + static_cast<int64_t>(i) * n, &one, V + static_cast<int64_t>(kept) * n, &one);
      if (flags) flags[kept] = flags[i];
    }
    ++kept;
  }
  return kept;
}


bool is_axial(const char* g) {
  const std::string name(g, 3);
  return name == "CIV" || name == "CNV" || name == "CNH" || std::strchr("DSOI", g[0]) != nullptr;
}

// Symmetry scratch: the integers of tidysym_ and the rotation symaxs_ returns.
struct SymchkWork {
  std::vector<int32_t> iwork;
  double Q[9] = {};
};
SymchkWork g_symchk;

void contamination_message(int32_t print) {
  if (print > 1) hessian_contamination_message();
}

}  // namespace

void hessian_contamination_message() {
  write_line("");
  write_line("  Initial Hessian too contaminated to preserve molecular");
  write_line("  symmetry.  You should either read in an appropriate");
  write_line("  Hessian or use HESS=UNIT.  You could also use NOSYMTRY.");
  write_line("");
}

void value_rows(int32_t count, const double* v, const std::string& lead, int perline, int w, int d) {
  for (int32_t i = 0; i < count; i += perline) {
    std::string line = lead;
    for (int32_t k = i; k < std::min(count, i + perline); ++k) line += fmt::F(v[k], w, d);
    write_line(line);
  }
}

void symchk_(SymchkArgs& a) {
  const int32_t n = a.n, want = a.nselect, p = a.print;
  const int64_t ld = n;
  const double* x = a.xyz;
  const int one = 1;
  auto col = [&](int32_t i) { return a.V + static_cast<int64_t>(i) * ld; };

  // Reference group of the geometry itself.  symaxs_ may enlarge the
  // tolerance it is given, so it always receives a copy.
  char ref[3] = {' ', ' ', ' '};
  int32_t ref_order = 1;
  double tol = 0.001;
  symaxs_(a.natoms, a.Z, x, a.work, g_symchk.Q, ref, ref_order, tol, a.sym.usesym, 0, 3);
  const bool cs = std::string(ref, 3) == "CS ";
  const bool axial = is_axial(ref);

  int32_t count = compact(n, n, a.b, a.V, nullptr, [&](int32_t i) { return std::fabs(a.b[i]) > 1.0e-8; });

  // A component is constrained where the atom sits on a symmetry element
  // that a totally symmetric displacement cannot leave.
  auto constrained = [&](int64_t atom, int c) {
    const double* r = x + 3 * atom;
    if (r[c] != 0.0) return false;
    if (cs) return c == 1;
    if (c == 0) return r[2] == 0.0 || (axial && r[1] == 0.0);
    if (c == 1) return r[0] == 0.0 || r[2] == 0.0;
    return r[0] == 0.0 || r[1] == 0.0;
  };

  auto fail = [&]() {
    contamination_message(p);
    a.status += 1;
  };

  // Preliminary sort: drop the modes with large components at constrained
  // positions, widening the threshold until enough remain.
  int32_t sweep = 0, selected = 0;
  double t = 0.001;
  for (sweep = 1;; ++sweep) {
    t = sweep == 1 ? 0.001 : sweep * 0.1;
    selected = 0;
    std::fill(a.flags, a.flags + n, 0);
    for (int32_t i = 0; i < count; ++i) {
      bool rejected = false;
      for (int64_t atom = 0; atom < a.natoms && !rejected; ++atom)
        for (int c = 0; c < 3 && !rejected; ++c)
          rejected = constrained(atom, c) && std::fabs(col(i)[3 * atom + c]) > t;
      if (rejected) continue;
      a.flags[i] = 1;
      ++selected;
    }
    if (p > 3)
      write_line(fmt::FreeLine().text("  Preliminary sort selected ").integer(selected).text(" modes").str());
    if (selected >= want) break;
    if (sweep > 25) {
      if (p > 1) write_line("  Too Many Modes Discarded.");
      fail();
      return;
    }
  }
  count = compact(count, n, a.b, a.V, nullptr, [&](int32_t i) { return a.flags[i] == 1; });

  // Refinement: a mode is totally symmetric when a displacement along it
  // keeps the point group and leaves the atoms on the elements there.
  if (count != want) {
    std::fill(a.flags, a.flags + n, 0);
    int32_t accepted = 0;
    sweep = 1;
    t = 0.001;
    double* X = a.work;
    for (;;) {
      for (int32_t i = 0; i < count; ++i) {
        if (a.flags[i] != 0) continue;
        double* v = col(i);
        bool skip = false;
        for (int64_t k = 0; k < n && !skip; ++k) {
          if (x[k] == 0.0) {
            if (std::fabs(v[k]) >= t) {
              skip = true;
              break;
            }
            if (sweep >= 3) v[k] = 0.0;
          }
          X[k] = x[k] + 0.1 * v[k];
        }
        if (skip) continue;
        char g[3] = {' ', ' ', ' '};
        int32_t order = 1;
        double trial_tol = t;
        symaxs_(a.natoms, a.Z, X, X + n, g_symchk.Q, g, order, trial_tol, a.sym.usesym, 0, 3);
        if (p >= 3)
          write_line("  Trying Hessian Eigenvector " + fmt::I(sweep, 3) + fmt::I(i + 1, 3) + " " +
                     std::string(g, 3) + fmt::I(order, 2));
        bool same = std::memcmp(g, ref, 3) == 0 && order == ref_order;
        for (int64_t k = 0; k < n && same; ++k)
          if (x[k] == 0.0 && std::fabs(X[k]) > 0.1 * t) same = false;
        if (!same) continue;
        ++accepted;
        a.flags[i] = sweep;
        if (p >= 3)
          write_line(fmt::FreeLine().text(" ...accept ").integer(i + 1).integer(accepted).real(t).str());
      }
      if (accepted == want) break;
      ++sweep;
      if (accepted > want) {
        if (sweep <= 25) {
          t = 0.001 / sweep;
          continue;
        }
        if (p >= 3) write_line("  Initial Hessian appears degenerate");
        fail();
        return;
      }
      if (sweep > 25) {
        fail();
        return;
      }
      t = sweep * 0.001;
      ++sweep;
    }
    compact(count, n, a.b, a.V, a.flags, [&](int32_t i) { return a.flags[i] != 0; });
  }

  if (p > 1 && sweep > 1) {
    write_line("  Hessian symmetry contaminated");
    write_line("  Symmetry threshold increased to " + fmt::F(t, 6, 3));
    write_line("  Selected modes will be symmetry purified");
  }
  if (p > 3) {
    write_line(fmt::FreeLine().text("  selected Hessian modes are:").str());
    prntv_(want, n, a.V);
  }

  // Purify: each mode made exactly symmetric, one displacement per atom.
  g_symchk.iwork.assign(static_cast<size_t>(std::max(a.natoms, 1)), 0);
  for (int32_t i = 0; i < want; ++i) {
    double* v = col(i);
    tidysym_(a.natoms, a.sym.norbits, a.sym.reps, a.sym.nops, a.sym.atmap, a.sym.ops, g_symchk.iwork.data(), v,
             0.001);
    if (ddot_(&n, v, &one, v, &one) <= 1.0e-5) {
      a.status += 1;
      return;
    }
  }
  if (p > 3) {
    write_line(fmt::FreeLine().text("  symmetrized Hessian modes are:").str());
    prntv_(want, n, a.V);
  }

  // Classical Gram-Schmidt: the coefficients come from column i as it stood.
  double f = 1.0;
  if (want > 0) normlz_(n, f, col(0), col(0));
  std::vector<double> c(static_cast<size_t>(std::max(want, 1)));
  for (int32_t i = 1; i < want; ++i) {
    for (int32_t j = 0; j < i; ++j) c[j] = ddot_(&n, col(j), &one, col(i), &one);
    for (int32_t j = 0; j < i; ++j) {
      const double m = -c[j];
      daxpy_(&n, &m, col(j), &one, col(i), &one);
    }
    normlz_(n, f, col(i), col(i));
  }
  if (p > 3) {
    write_line(fmt::FreeLine().text("  orthogonalized Hessian modes are:").str());
    prntv_(want, n, a.V);
  }

  const ov::mat::Sq<double> H{a.H, ld};
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = 1; i <= n; ++i) {
      double s = 0.0;
      for (int32_t m = 0; m < want; ++m) s += a.b[m] * col(m)[i - 1] * col(m)[j - 1];
      H(i, j) = s;
    }
  if (p > 3) {
    write_line(fmt::FreeLine().text("  Reconstructed Hessian").str());
    prnthess_(n, a.H);
  }
  a.status = 0;
}

namespace {
// Selection flags of diagh_'s calls of symchk_: typed storage of their own
// rather than integers aliased into a real work array.
std::vector<int32_t> g_diagh_flags;
}  // namespace

void diagh_(DiaghArgs& a) {
  const int32_t n = a.n, p = a.print;
  const int64_t nn = static_cast<int64_t>(n) * n;
  int32_t status = 0;
  if (p > 2) {
    write_line("");
    write_line("  Hessian matrix");
    prnthess_(n, a.H);
  }
  for (;;) {
    std::copy(a.H, a.H + nn, a.V);
    const bool project = (a.project & 1) != 0;
    if (project) project_(a.natoms, n, p, a.xyz, a.work2, a.work, a.V);
    ssqeig_ab_(n, a.V, a.b);
    if (p > 2) {
      write_line("");
      write_line("  Eigenvalues of the Hessian");
      write_line("");
      value_rows(n, a.b, "   ", 5, 15, 9);
      write_line("");
      write_line("  Hessian eigenvectors");
      prntv_(n, n, a.V);
    }
    if (!project) {
      a.nactive = n;
      break;
    }
    if (a.symcheck & 1) {
      g_diagh_flags.assign(static_cast<size_t>(std::max(n, 1)), 0);
      SymchkArgs s;
      s.natoms = a.natoms;
      s.n = n;
      s.nselect = a.nselect;
      s.print = p;
      s.xyz = a.xyz;
      s.Z = a.Z;
      s.flags = g_diagh_flags.data();
      s.work = a.work;
      s.b = a.b;
      s.V = a.V;
      s.H = a.H;
      s.sym = a.sym;
      s.status = status;
      symchk_(s);
      status = s.status;
      if (status == 0) {
        a.nactive = a.nselect;
        break;
      }
      write_line(ov::fmt::FreeLine().text("  Refreshing the Hessian").str());
      std::fill(a.H, a.H + nn, 0.0);
      for (int64_t i = 0; i < n; ++i) a.H[i * n + i] = 1.0;
      a.symcheck = 0;
      continue;
    }
    a.nactive = compact(n, n, a.b, a.V, nullptr, [&](int32_t i) { return std::fabs(a.b[i]) > 1.0e-8; });
    break;
  }
  if (p > 1) {
    write_line("");
    write_line("  Eigenvalues of the Hessian");
    write_line("");
    value_rows(a.nactive, a.b, "      ", 6, 12, 6);
    if (p > 2) {
      write_line("");
      write_line("  Hessian eigenvectors");
      prntv_(a.nactive, n, a.V);
    }
  }
  magchk_(a.nactive, a.bmin, a.bmax, a.b, p);
  fndneg_(a.nactive, a.nneg, a.b);
}

namespace {
constexpr char kIndex[] = " Magnitude of eigenvalue %d";
constexpr char kSmall[] = " too small, replaced by %12.6f";
constexpr char kLarge[] = " too large, replaced by %12.6f";

template <size_t N>
void replacement(int32_t index, const char (&what)[N], double value, int32_t print) {
  if (print <= 1) return;
  printi_(kIndex, index, static_cast<int>(sizeof kIndex - 1));
  printd_(what, value, static_cast<int>(N - 1));
  // The two texts carry no line end; the record ends here.
  QV_printf("\n");
}
}  // namespace

void magchk_(const int32_t& n, const double& bmin, const double& bmax, double* b, const int32_t& print) {
  bool above_min = false;
  for (int32_t i = 0; i < n; ++i) {
    if (b[i] > bmin) {
      above_min = true;
      break;
    }
    if (std::fabs(b[i]) < bmin) {
      b[i] = b[i] < 0.0 ? -bmin : bmin;
      replacement(i + 1, kSmall, b[i], print);
    }
  }
  if (!above_min) return;
  bool below_max = false;
  for (int32_t i = 0; i < n; ++i) {
    if (std::fabs(b[i]) < bmax) {
      below_max = true;
      break;
    }
    b[i] = b[i] < 0.0 ? -bmax : bmax;
    replacement(i + 1, kLarge, b[i], print);
  }
  if (!below_max) return;
  for (int32_t i = n - 1; i >= 0; --i) {
    if (b[i] < bmax) break;
    b[i] = bmax;
    replacement(i + 1, kLarge, b[i], print);
  }
}

void fndneg_(const int32_t& n, int32_t& count, const double* b) {
  count = 0;
  while (count < n && b[count] <= 0.0) ++count;
}
