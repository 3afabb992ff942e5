// One eigenvector-following step: the rational-function (RFO) step that
// minimises along every Hessian mode, or the partitioned RFO (P-RFO) step
// that maximises along one mode and minimises along the others, with mode
// following, the step-length limit and the energy change the quadratic
// model predicts.
//
// Arrays are column order, 1-based in their meaning.  n is the coordinate
// count (3 per atom); V (n x n) holds one Hessian eigenvector per column in
// ascending order of eigenvalue b; only the first nactive columns and entries
// are modes of the step, and nothing beyond them is read.  F holds the
// gradient components along the modes.  With the gradient in hartree/bohr
// and the Hessian in hartree/bohr^2, steps are bohr and energies hartree.
// Logicals are int32, true -1, only bit 0 tested.
#pragma once

#include <cstdint>

// Shifts of the last formd_ call, read by estime_.
struct LambdaRecord {
  double shift_min = 0.0;  // shift of the minimised modes
  double shift_max = 0.0;  // shift of the maximised mode
  int32_t max_mode = 0;    // index of the maximised mode, 0 when none
};
extern LambdaRecord lambda;

// Working values of the step family that last from call to call: the shift
// search of formd_ and the step length and scale that optef_ hands from
// checkd_ to estime_.
struct EfStepWork {
  int32_t evaluations = 0;
  double upper = 0.0;
  double lower = 0.0;
  int32_t failed = 0;
  double length = 0.0;
  double scale = 1.0;
};
extern EfStepWork efstep_work;

// Back to the start-of-run values (lambda zeros), so that several
// optimisations can run in one process.
void reset_efstep_();

// The sixteen arguments of one step, in their order.
struct OptefArgs {
  int32_t cycle = 1;          //  1 optimisation cycle, 1 first
  int32_t nactive = 0;        //  2 active modes
  int32_t n = 0;              //  3 coordinate count
  int32_t kind = 0;           //  4 0 minimum, 1 transition state (wanted negative eigenvalues)
  int32_t nneg = 0;           //  5 non-positive eigenvalues of the Hessian
  int32_t follow = 0;         //  6 in/out: mode followed, 0 none
  double maxstep = 0.0;       //  7 maximum step length
  int32_t unused = 0;         //  8 passed as 0 by the drivers; no effect
  int32_t print = 1;          //  9 print level
  const double* V = nullptr;  // 10 eigenvectors (n, n)
  const double* b = nullptr;  // 11 eigenvalues (n)
  const double* g = nullptr;  // 12 gradient (n)
  double* F = nullptr;        // 13 out: gradient components, nactive written
  double* step = nullptr;     // 14 out: step (n)
  double* fvec = nullptr;     // 15 in/out: eigenvector of the followed mode (n)
  double predicted = 0.0;     // 16 out: predicted energy change
};

// Gradient components, the RFO or P-RFO step (formd_), its length limit
// (checkd_) and the predicted change (estime_).
void optef_(OptefArgs& a);

// The RFO (kind 0) or P-RFO (kind 1) step over the nactive modes into step
// (n); writes lambda.  follow is updated by mode following (ovrlap_).  With
// no active mode the step is zero.
void formd_(const int32_t& nactive, const int32_t& n, const int32_t& cycle, const int32_t& kind, int32_t& follow,
            const int32_t& print, const double* V, const double* b, const double* F, double* fvec, double* step);

// A mode whose gradient component F is zero, or whose shift minus
// eigenvalue d is zero, adds no term to a step or to its prediction: the
// shift of a mode with b > 0 and a component below about 1e-8 b rounds onto
// b, and F / d would be infinite (0/0 when F is 0).  Such a component is far
// below any gradient tolerance.  formd_, estime_ and conformd_ share it.
bool no_step_term(double F, double d);

// The mode to follow: on cycle 1 the requested one (mode 1 when it is not
// among the ncols scanned columns); later the column among the first ncols
// of V whose eigenvector overlaps fvec most in magnitude, the lower column
// of equal overlaps.  fvec (n) becomes that column.
void ovrlap_(const int32_t& n, const int32_t& ncols, const int32_t& cycle, const int32_t& requested,
             int32_t& chosen, const double* V, double* fvec);

// Scales step (n) down to maxstep when it is longer; length and scale out.
void checkd_(double* step, const double& maxstep, double& length, double& scale, const int32_t& n,
             const int32_t& print);

// The energy change of the quadratic model for the step formd_ made, scaled
// by scale, with length the step length after scaling.
void estime_(const double* b, const double* F, const double& length, const double& scale, const int32_t& nactive,
             double& predicted, const int32_t& print);
