// Line search of the unconstrained optimiser along the direction of a step
// that raised the energy: a state machine that places trial points by
// fitting parabolas, one energy evaluation per call.
//
// Positions are bohr along the unit vector of the step the search started
// from, measured from the geometry before that step (position 0).  Working
// values live in static storage: not re-entrant.
#pragma once

#include <cstdint>

// The three points of the search, the length of the first step, the slope
// at position 0 and whether a second parabola has been fitted.
struct LineSearchWork {
  double E0 = 0.0, E1 = 0.0, E2 = 0.0;
  double x0 = 0.0, x1 = 0.0, x2 = 0.0;
  double length = 0.0;
  double slope = 0.0;
  int32_t refit = 0;
};
extern LineSearchWork line_search;
void reset_linesearch_();

// The curvature a of the last parabola fitparab_ made.
struct ParabolaWork {
  double curvature = 0.0;
};
extern ParabolaWork parabola;
void reset_fitparab_();

// One call of the search.  state 0 (or any value but 1 and 2) starts one:
// step (n) becomes its unit vector, or, shorter than 0.01 bohr, stays as it
// is and is accepted (state 0).  A state above 0 on return asks for the
// energy at xtrial (n) = x0 + factor * unit step; state 0 on return accepts
// the current point, and step is then the step from position 0 to it.  A
// parabola without a vertex (collinear points, coincident positions) ends
// the search with the failure warning and accepts the current point.
void linesearch_(const int32_t& n, const double& energy, const double& energy0, double* step, const double* g0,
                 const double* x0, double* xtrial, const int32_t& print, int32_t& state, double& factor);

// Compare-and-swap of the pairs (E, x): afterwards E1 is the lowest energy
// and E0 is not below E2.
void normorder_(double& E0, double& E1, double& E2, double& x0, double& x1, double& x2);

// x2 becomes the vertex of the parabola through (x0, E0), (x1, E1),
// (x2, E2); its curvature goes to parabola.curvature.  False, with x2 left
// alone, when the parabola has no vertex (curvature 0, two positions the
// same, or a vertex that is not a finite number).
bool fitparab_(double& E0, double& E1, double& E2, double& x0, double& x1, double& x2);
