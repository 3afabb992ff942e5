// Line search by parabolas through three (position, energy) points.
#include "abinitio/optimise/linesearch.h"

#include <cmath>
#include <string>
#include <utility>

#include "abinitio/matrix/blas.h"
#include "abinitio/matrix/kernels.h"
#include "utils/format.h"
#include "utils/output.h"

LineSearchWork line_search;
ParabolaWork parabola;

void reset_linesearch_() { line_search = LineSearchWork{}; }
void reset_fitparab_() { parabola = ParabolaWork{}; }

namespace {

namespace fmt = ov::fmt;

constexpr double kShortStep = 0.01;  // bohr: shorter uphill steps are accepted as they are

void say(const std::string& line) { ov::out::write_line(line); }

void scale(int32_t n, double f, double* v) {
  for (int32_t u = 0; u < n; ++u) v[u] *= f;
}

// The trial point at position x2 along the unit step.
void place(int32_t n, const double* x0, const double* unit, double* xtrial, int32_t& state, int32_t next,
           double& factor) {
  const double x2 = line_search.x2;
  factor = x2;
  for (int32_t u = 0; u < n; ++u) xtrial[u] = x0[u] + x2 * unit[u];
  state = next;
}

// The search ends at the point at position x along the unit step.
void accept(int32_t n, double x, double* step, int32_t& state) {
  scale(n, x, step);
  state = 0;
}

void fail(int32_t n, double x, double* step, int32_t& state) {
  say("**WARNING** Line Search Failed. Accepting Current step");
  accept(n, x, step, state);
}

// Orders the three points and fits the parabola; false (and the search
// failed at the current point) when it has no vertex.
bool refit(int32_t n, double* step, int32_t& state) {
  LineSearchWork& w = line_search;
  const double current = w.x2;
  normorder_(w.E0, w.E1, w.E2, w.x0, w.x1, w.x2);
  if (fitparab_(w.E0, w.E1, w.E2, w.x0, w.x1, w.x2)) return true;
  fail(n, current, step, state);
  return false;
}

}  // namespace

void normorder_(double& E0, double& E1, double& E2, double& x0, double& x1, double& x2) {
  if (E1 > E0) {
    std::swap(E0, E1);
    std::swap(x0, x1);
  }
  if (E1 > E2) {
    std::swap(E1, E2);
    std::swap(x1, x2);
  }
  if (E2 > E0) {
    std::swap(E2, E0);
    std::swap(x2, x0);
  }
}

bool fitparab_(double& E0, double& E1, double& E2, double& x0, double& x1, double& x2) {
  const double denominator = (x0 - x2) * (x2 - x1) * (x0 - x1);
  if (denominator == 0.0) return false;
  const double a = ((x2 - x1) * (E0 - E1) - (E2 - E1) * (x0 - x1)) / denominator;
  if (a == 0.0 || !std::isfinite(a)) return false;
  const double b = (E0 - E1) / (x0 - x1) - a * (x0 + x1);
  const double vertex = -b / (2.0 * a);
  if (!std::isfinite(vertex)) return false;
  parabola.curvature = a;
  x2 = vertex;
  return true;
}

void linesearch_(const int32_t& n, const double& energy, const double& energy0, double* step, const double* g0,
                 const double* x0, double* xtrial, const int32_t& /*print*/, int32_t& state, double& factor) {
  LineSearchWork& w = line_search;
  if (state == 1) {
    say(" In LineSearch:  E  = " + fmt::F(energy, 20, 9));
    say("                 E1 = " + fmt::F(w.E0, 20, 9));
    say("                 E2 = " + fmt::F(w.E1, 20, 9));
    w.E2 = energy;
    const bool bracketed = (w.x2 > w.x1 && w.E1 < w.E2) || (w.x2 < w.x1 && w.E1 < w.E0);
    if (bracketed) {
      if (refit(n, step, state)) place(n, x0, step, xtrial, state, 2, factor);
      return;
    }
    if (w.x2 > w.x1) {
      w.x0 = w.x1;
      w.E0 = w.E1;
      w.x1 = w.x2;
      w.E1 = w.E2;
      w.x2 += w.length;
    } else {
      w.x1 = w.x2;
      w.E1 = w.E2;
      w.x2 *= 0.5;
    }
    place(n, x0, step, xtrial, state, 1, factor);
    return;
  }
  if (state == 2) {
    if (energy < w.E1 && energy < w.E0) {
      accept(n, w.x2, step, state);
      return;
    }
    if (w.refit & 1) {
      fail(n, w.x2, step, state);
      return;
    }
    w.refit = -1;
    w.E2 = energy;
    if (refit(n, step, state)) place(n, x0, step, xtrial, state, 2, factor);
    return;
  }

  // A new search.  The length is the step's own: normlz_ reports 1 for a
  // zero vector, which would make a zero step look long.
  w.refit = 0;
  const int one = 1;
  const double s = n > 0 ? dnrm2_(&n, step, &one) : 0.0;
  if (!(s >= kShortStep)) {
    state = 0;
    return;
  }
  double f = 1.0;
  normlz_(n, f, step, step);
  w.length = s;
  w.E0 = energy0;
  w.x0 = 0.0;
  w.E1 = energy;
  w.x1 = s;
  w.slope = ddot_(&n, g0, &one, step, &one);
  const double c = (w.E1 - w.E0) / (s * s) - w.slope / s;
  // A straight line through the two points has no minimum: extrapolate.
  w.x2 = c == 0.0 ? 2.0 * s : -w.slope / (2.0 * c);
  if (c == 0.0 || !std::isfinite(w.x2) || w.x2 > 2.0 * s) {
    w.x2 = 2.0 * s;
    place(n, x0, step, xtrial, state, 1, factor);
  } else {
    place(n, x0, step, xtrial, state, 2, factor);
  }
}
