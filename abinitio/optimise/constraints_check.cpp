// Convergence test, oscillation watch and reports of the constrained
// optimiser.
#include "abinitio/optimise/constraints_check.h"

#include <cmath>
#include <string>

#include "abinitio/frame/options.h"
#include "abinitio/frame/startup.h"
#include "abinitio/matrix/printing.h"
#include "abinitio/optimise/constraints.h"
#include "abinitio/optimise/convergence.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;

void say(const std::string& line) { ov::out::write_line(line); }

constexpr double kBohrToAngstrom = 0.529177249;

}  // namespace

// The finiteness checks must run first: fmax drops a NaN operand and the tolerance tests below are
// negated, so a NaN could otherwise pass as converged.
void chkcon_(ChkconArgs& a) {
  require_finite("Gradient", a.g, a.nt);
  require_finite("Step", a.d, a.nt);
  require_finite("Energy", &a.energy, 1);
  double G = 0.0, g2 = 0.0, D = 0.0, d2 = 0.0;
  for (int32_t i = 0; i < a.nt; ++i) {
    G = std::fmax(G, std::fabs(a.g[i]));
    g2 += a.g[i] * a.g[i];
    const double d = kBohrToAngstrom * a.d[i];
    D = std::fmax(D, std::fabs(d));
    d2 += d * d;
  }
  a.rmsg = a.nt > 0 ? std::sqrt(g2 / a.nt) : 0.0;
  a.rmsd = a.nt > 0 ? std::sqrt(d2 / a.nt) : 0.0;

  const bool listing = a.print > 1;
  if (listing) criteria_heading();
  // Negated comparisons make equality count as met: a largest element of 3.0e-4 satisfies a
  // tolerance of 3.0e-4.
  const bool gradient = !(G > a.tolg);
  const bool displacement = !(D > a.told);
  if (listing) {
    criteria_row("Gradient                 ", a.rmsg, G, a.tolg, gradient);
    criteria_row("Coordinate changes       ", a.rmsd, D, a.told, displacement);
  }
  bool converged = gradient && displacement;

  // Needs the gradient test met and only stands in for the displacement test. Energies -76.0 and
  // -76.000004 differ by 4e-6, below 5e-6, and halt; in a first cycle the previous energy of 0.0
  // leaves a difference of 76.
  if (gradient && !converged && std::fabs(a.previous - a.energy) < a.tole) {
    converged = true;
    say("");
    say(fmt::X(5) + "Energy difference below " + fmt::D(a.tole, 8, 2) + fmt::X(5) + "** HALTING OPTIMIZATION **");
    say("");
  }
  if (do_soft_kill_() == 1) {
    converged = true;
    say("");
    say("  Termination request received");
  }

  if (!converged) {
    const int32_t n = 3 * a.natoms;
    const bool partial = a.iopt[kOptPartial] == 1;
    for (int32_t i = 0; i < a.nt; ++i) {
      // i / 3 turns a coordinate index into a 0-based atom index. The i < n test keeps multipliers
      // out of the lookup: with 2 atoms, i = 6 would read frozen[2], past the end.
      if (partial && i < n && a.frozen[i / 3] != 1) continue;
      a.x[i] += a.d[i];
    }
  }
  a.converged = converged ? -1 : 0;
  if (converged && listing) converged_box();
}

void chkoscil_(ChkoscilArgs& a) {
  a.calls += 1;
  double* e = a.energies;
  // The histories shift before the flag is tested, so a call that only clears the flag still
  // records its energy and deviations.
  e[0] = e[1];
  e[1] = e[2];
  e[2] = a.energy;
  const size_t m = static_cast<size_t>(a.m);
  auto h = [&](int32_t i, int col) -> double& { return a.deviations[static_cast<size_t>(i) + m * col]; };
  for (int32_t i = 0; i < a.m; ++i) {
    h(i, 0) = h(i, 1);
    h(i, 1) = h(i, 2);
    h(i, 2) = a.g[a.n + i];
  }
  // Returning here skips the copy at the end, so previous keeps the interpolated point, and two
  // calls in a row can't both interpolate.
  if (a.flag & 1) {
    a.flag = 0;
    return;
  }

  // Strict on both sides, so two equal neighbouring energies are no turning point.
  const bool turning = (e[1] < e[0] && e[1] < e[2]) || (e[1] > e[0] && e[1] > e[2]);
  if (a.calls > 2 && turning) {
    for (int32_t i = 0; i < a.m; ++i) {
      const double h1 = h(i, 0), h2 = h(i, 1), h3 = h(i, 2);
      const bool alternates = (h1 < 0.0 && h2 > 0.0 && h3 < 0.0) || (h1 > 0.0 && h2 < 0.0 && h3 > 0.0);
      // Strict alternation gives h2 and h3 opposite signs, so h2 - h3 below is not zero and both
      // weights lie between 0 and 1.
      if (!(std::fabs(h3) >= a.tol) || !alternates) continue;
      a.flag = -1;
      // With h2 = -0.05 and h3 = 0.02, w_prev = 2/7 and w_cur = 5/7; the weighted deviation 2/7 *
      // -0.05 + 5/7 * 0.02 is zero.
      const double w_prev = -h3 / (h2 - h3), w_cur = h2 / (h2 - h3);
      const size_t mult = static_cast<size_t>(a.n + i);
      a.x[mult] = w_prev * a.previous[mult] + w_cur * a.x[mult];
      const int32_t atoms[4] = {a.IC1[i], a.IC2[i], a.IC3[i], a.IC4[i]};
      // Stops at the atoms the kind uses, since an unused slot may hold 0, which is no valid
      // 1-based atom number.
      for (int p = 0; p < constraint_atom_count(a.ICTYP[i]); ++p)
        for (int c = 0; c < 3; ++c) {
          const size_t u = atom_coord(atoms[p], c);
          a.x[u] = w_cur * a.x[u] + w_prev * a.previous[u];
        }
    }
  }
  if (a.flag & 1) {
    a.oscillations += 1;
    say("**WARNING**  Energy is Oscillating. Using Linear Interpolation");
  }
  // Runs after the interpolation, which still reads the old previous, and stores the moved x.
  for (int32_t i = 0; i < a.n + a.m; ++i) a.previous[i] = a.x[i];
}

void prntcon_(const int32_t& m, const double* lambda, const double* deviation) {
  say("");
  say(fmt::X(4) + "Lagrange multipliers and Gradients");
  say(fmt::X(4) + " Constraint      Lambda        Gradient");
  say(fmt::X(4) + "------------    --------      ----------");
  say("");
  for (int32_t k = 0; k < m; ++k)
    say(fmt::X(4) + fmt::I(k + 1, 6) + fmt::X(7) + fmt::F(lambda[k], 11, 7) + fmt::X(5) + fmt::F(deviation[k], 11, 7));
  say("");
  say("");
}

void prntfinal_(const int32_t& natoms, const int32_t& m, const int32_t* ICTYP, const int32_t* IC1,
                const int32_t* IC2, const int32_t* IC3, const int32_t* IC4, const double* xyz, double* R) {
  say("");
  say("** Final Values for requested Constraints **");
  const size_t na = static_cast<size_t>(natoms);
  // Both triangles are filled, so a constraint may name its atoms in either order.
  for (size_t i = 0; i < na; ++i)
    for (size_t j = 0; j < na; ++j) {
      double s = 0.0;
      for (int c = 0; c < 3; ++c) s += (xyz[3 * i + c] - xyz[3 * j + c]) * (xyz[3 * i + c] - xyz[3 * j + c]);
      R[i + na * j] = std::sqrt(s);
    }
  for (int32_t k = 0; k < m; ++k) {
    switch (ICTYP[k]) {
      case kConDistance:
        // Atom numbers are 1-based: atoms 2 and 3 of 4 read R[1 + 4 * 2], element 9.
        say(" " + std::string(" Distance ") + fmt::X(6) + fmt::I(IC1[k], 3) + fmt::I(IC2[k], 3) + fmt::X(7) + "is " +
            fmt::F(R[static_cast<size_t>(IC1[k] - 1) + na * static_cast<size_t>(IC2[k] - 1)], 10, 6) +
            " Angstroms");
        break;
      case kConAngle: prntang_(natoms, IC1[k], IC2[k], IC3[k], R); break;
      case kConDihedral: prntdih_(natoms, IC1[k], IC2[k], IC3[k], IC4[k], xyz, R); break;
      default: break;
    }
  }
}
