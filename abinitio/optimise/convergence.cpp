// Convergence test and energy check of the unconstrained optimiser.
#include "abinitio/optimise/convergence.h"

#include <cmath>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/startup.h"
#include "abinitio/matrix/elements.h"
#include "utils/format.h"
#include "utils/output.h"

// Judges one optimisation step and either leaves the geometry alone or moves it. chkcvng_ checks
// that its input is finite, writes the trial coordinates, measures gradient and displacement, and
// combines the criteria with the relaxed rule and the termination request before it copies
// anything into xyz. echeck_ works separately, shortening a step whose energy change went the
// wrong way. The relaxed-rule count and the last scale live in the two globals here, so results
// depend on earlier calls until the reset functions run.
RelaxedRuleWork relaxed_rule;
EcheckWork echeck_work;

void reset_chkcvng_() { relaxed_rule = RelaxedRuleWork{}; }
void reset_echeck_() { echeck_work = EcheckWork{}; }

namespace {

namespace fmt = ov::fmt;

void say(const std::string& line) { ov::out::write_line(line); }

constexpr double kBohrToAngstrom = 0.529177249;

// Two-character element symbols, H to Rn.
std::string symbol(int32_t z) {
  // An atomic number without a symbol prints as two question marks, which keeps the table columns
  // aligned.
  const char* s = ov::matrix::element_symbol(z);
  return s ? fmt::A(s, 2) : "??";
}

// Contact radius share of an atom (bohr).
double contact_share(int32_t z) {
  // Two atoms are in contact when closer than the sum of their shares: O (2.5) and H (1.8) give
  // 4.3 bohr.
  if (z <= 1) return 1.8;
  if (z <= 9) return 2.5;
  if (z <= 17) return 3.8;
  return 5.7;
}

std::string answer(bool met) { return met ? "yes" : " no"; }

}  // namespace

void criteria_heading() {
  say("");
  say("");
  say(fmt::X(29) + "   RMS      Maximum   Tolerance   Cnvged?");
  say(fmt::X(29) + "---------  ---------  ---------   -------");
  say("");
}

void criteria_row(const char* text, double rms, double max, double tol, bool met) {
  say(fmt::X(5) + fmt::A(text, 25) + fmt::F(rms, 8, 5) + fmt::X(3) + fmt::F(max, 8, 5) + fmt::X(3) +
      fmt::F(tol, 8, 5) + fmt::X(5) + answer(met));
}

void require_finite(const char* what, const double* v, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (std::isfinite(v[i])) continue;
    say("");
    say("  ***ERROR*** " + std::string(what) + " is not a finite number - abort optimization");
    say("");
    ovexit_(1);
  }
}

void converged_box() {
  say("");
  say("");
  say(" *************************************************");
  say(" **  CONVERGENCE CRITERIA APPARENTLY SATISFIED  **");
  say(" *************************************************");
  say("");
  say("");
}

void chkcvng_(ChkcvngArgs& a) {
  // These checks run before any output or write, so a bad value ends the job with xyz and xnew
  // untouched.
  require_finite("Gradient", a.g, a.n);
  require_finite("Step", a.step, a.n);
  require_finite("Energy", &a.dE, 1);
  const bool listing = a.print > 1;
  if (listing) {
    say("");
    say(fmt::X(5) + "Atom Coordinate    Old value   Gradient (a.u.)  " + "   Step     New value ");
    say(fmt::X(5) + "---------------   -----------  ---------------  " + " --------  -----------");
    say("");
  }
  // Cleared because the pair loop only ever raises it; a value left in the arguments would survive
  // as the maximum.
  a.measure = 0.0;
  static const char kAxis[3] = {'X', 'Y', 'Z'};
  for (int32_t i = 0; i < a.natoms; ++i) {
    for (int c = 0; c < 3; ++c) {
      const size_t u = 3 * static_cast<size_t>(i) + c;
      a.xnew[u] = a.xyz[u] + a.step[u];
      if (listing) {
        // The blank prefix of the Y and Z rows is 16 wide, matching 8 + 2 + 3 + 3 characters on
        // the X row.
        std::string row = c == 0 ? fmt::X(8) + symbol(a.Z[i]) + fmt::I(i + 1, 3) + fmt::X(3) : fmt::X(16);
        row += std::string(1, kAxis[c]) + fmt::X(7) + fmt::F(a.xyz[u] * kBohrToAngstrom, 10, 5) + fmt::X(6) +
               fmt::F(a.g[u], 8, 5) + fmt::X(5) + fmt::F(a.step[u] * kBohrToAngstrom, 9, 5) + fmt::X(3) +
               fmt::F(a.xnew[u] * kBohrToAngstrom, 10, 5);
        say(row);
      }
    }
    const double* ri = a.xyz + 3 * static_cast<size_t>(i);
    const double* si = a.step + 3 * static_cast<size_t>(i);
    for (int32_t j = 0; j < i; ++j) {
      const double* rj = a.xyz + 3 * static_cast<size_t>(j);
      const double* sj = a.step + 3 * static_cast<size_t>(j);
      double r2 = 0.0, s = 0.0;
      for (int c = 0; c < 3; ++c) {
        r2 += (ri[c] - rj[c]) * (ri[c] - rj[c]);
        // Steps are summed, not subtracted: two parallel moves of 0.05 bohr give 0.1 squared, 0.01
        // bohr^2, while opposite ones cancel to 0.
        s += (si[c] + sj[c]) * (si[c] + sj[c]);
      }
      const double contact = contact_share(a.Z[i]) + contact_share(a.Z[j]);
      if (r2 < contact * contact && s > a.measure) a.measure = s;
    }
  }

  double maxg = 0.0, sum = 0.0;
  a.maxd = 0.0;
  for (int32_t u = 0; u < a.n; ++u) {
    maxg = std::fmax(maxg, std::fabs(a.g[u]));
    const double d = a.step[u] * kBohrToAngstrom;
    sum += d * d;
    a.maxd = std::fmax(a.maxd, std::fabs(d));
  }
  a.rmsd = a.n > 0 ? std::sqrt(sum / a.n) : 0.0;

  bool converged = true;
  if (listing) criteria_heading();
  const bool gradient = maxg <= a.tolg;
  converged = converged && gradient;
  if (listing) criteria_row("Gradient                 ", a.rmsg, maxg, a.tolg, gradient);

  // Reached with no contact pair or when all contact pairs cancel. Opposite O-H steps of 0.05 bohr
  // leave 0 here, so 0.05 * 0.529 = 0.026 Angstrom is tested instead.
  if (!(a.measure > 0.0)) a.measure = a.maxd;
  const bool displacement = a.measure < a.told;
  converged = converged && displacement;
  if (listing) criteria_row("Coordinate changes       ", a.rmsd, a.maxd, a.told, displacement);

  // A minimum search skips this criterion, but the relaxed rule below still demands that nneg
  // equal kind.
  if (a.kind > 0) {
    const bool index = a.nneg == a.kind;
    converged = converged && index;
    if (listing)
      say(fmt::X(5) + "Negative Eigenvaules" + fmt::X(11) + fmt::I(a.nneg, 2) + fmt::X(9) + fmt::I(a.kind, 2) +
          fmt::X(16) + answer(index));
  }

  const bool energy = a.tole > 0.0 && std::fabs(a.dE) < a.tole;
  converged = converged && energy;
  if (listing)
    say(fmt::X(5) + "Energy Changes           " + fmt::X(11) + fmt::F(a.dE, 8, 5) + fmt::X(3) + fmt::F(a.tole, 8, 5) +
        fmt::X(5) + answer(energy));

  if (a.nneg == a.kind && a.iopt[kOptNoSuff] == 0) {
    const int met = (a.measure < a.told ? 1 : 0) + (std::fabs(a.dE) <= a.tole ? 1 : 0) + (maxg < a.tolg ? 1 : 0);
    if (met >= 2 && !converged) {
      // The third such cycle in a row converges. The count is not cleared then, so a fourth would
      // converge at once.
      if (++relaxed_rule.cycles >= 3) converged = true;
    } else {
      relaxed_rule.cycles = 0;
    }
  }

  // Placed after all criteria so that the request overrides them, and before the move so that the
  // geometry stays where it is.
  if (do_soft_kill_()) {
    converged = true;
    say("");
    say("  Termination request received");
  }

  if (!converged) {
    for (int32_t i = 0; i < a.natoms; ++i) {
      // The flags are read only when the partial option is set. With flags 0, 1, 2 only the second
      // atom moves, though xnew holds the full step for all three.
      if (a.iopt[kOptPartial] != 0 && a.frozen[i] != 1) continue;
      for (int c = 0; c < 3; ++c) a.xyz[3 * static_cast<size_t>(i) + c] = a.xnew[3 * static_cast<size_t>(i) + c];
    }
  }
  a.converged = converged ? -1 : 0;

  if (listing && converged) converged_box();
}

void echeck_(const int32_t& n, const double& dE, const double& predicted, const double* xold, const double* step,
             double* xnew, int32_t& state) {
  // The magnitude test first: a predicted change of 0 never reaches the
  // division.
  if (std::fabs(predicted) <= 5.0e-6 || !(dE / predicted < 0.0)) {
    // Resetting the state makes the next wrong sign compute a fresh scale; xnew is left as it was.
    state = 0;
    return;
  }
  // The ratio is negative here, so the first scale lies below 0.5. For dE -0.001 and predicted
  // 0.002 it is 0.5 / 1.5 = 0.333333, and the next call halves it to 0.166667.
  if (state > 0)
    echeck_work.scale *= 0.5;
  else
    echeck_work.scale = 0.5 / (1.0 - dE / predicted);
  // Starts from xold with the full step each time, so successive reductions do not accumulate in
  // xnew.
  for (int32_t u = 0; u < n; ++u) xnew[u] = xold[u] + echeck_work.scale * step[u];
  say("  Estimated Energy change has wrong sign.  Step scaled by " + fmt::F(echeck_work.scale, 9, 6));
  state = (state > 0 ? state : 0) + 1;
}
