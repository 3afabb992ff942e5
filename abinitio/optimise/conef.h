// The step of the Lagrange-multiplier optimiser over coordinates and
// multipliers together: the diagonalisation of the bordered Hessian with the
// choice of the modes that count (condiagh_, symchk2_), and the partitioned
// rational-function step that maximises along the constraint modes and
// minimises along the others (conef_, conformd_).
//
// Sizes: n = 3 natoms coordinates, m constraints, nt = n + m.  V (nt x nt,
// column order, leading dimension nt) holds one eigenvector per column and
// b its eigenvalue; after condiagh_ the first s columns and entries are the
// retained modes in ascending order, and nothing beyond s is read by the
// step.  F holds the Lagrangian gradient along the modes.  Logicals are
// int32, true -1, only bit 0 tested.  Working values live in static
// storage: not re-entrant.
#pragma once

#include <cstdint>

// Working values of the step family that last from call to call: the shift
// searches of conformd_ and the length and scale that checkd_ gave conef_.
struct ConstepWork {
  int32_t evaluations = 0;  // shift-search evaluations of the current search
  int32_t k = 0;            // last maximised mode
  int32_t j = 0;            // lowest minimised mode
  double lambda_p = 0.0;    // shift of the maximised modes
  double lambda_n = 0.0;    // shift of the minimised modes
  double upper = 0.0;       // bisection bounds of lambda_n
  double lower = 0.0;
  int32_t failed = 0;
  double length = 0.0;
  double scale = 1.0;
};
extern ConstepWork constep_work;
void reset_constep_();

// The twenty-one arguments of the bordered Hessian's decomposition.
struct CondiaghArgs {
  const double* H = nullptr;     //  1 bordered Hessian (nt x nt)
  int32_t nt = 0;                //  2
  int32_t m = 0;                 //  3 constraints
  int32_t r = 0;                 //  4 out: constraint modes (never below 0)
  int32_t s = 0;                 //  5 out: retained modes
  int32_t f = 0;                 //  6 out: leading non-positive eigenvalues
  int32_t ndof = 0;              //  7 degrees of freedom of the point group
  int32_t natoms = 0;            //  8
  const int32_t* Z = nullptr;    //  9
  double* Q = nullptr;           // 10 frame rotation (3 x 3); symaxs_ may rewrite it
  const char* group = nullptr;   // 11 point-group family (3 characters)
  int32_t order = 1;             // 12 its main-axis order
  double tol = 1.0e-5;           // 13 symmetry tolerance
  int32_t symcheck = 0;          // 14 bit 0: keep only modes that keep the group
  double* V = nullptr;           // 15 out: eigenvectors (nt x nt)
  double* b = nullptr;           // 16 out: eigenvalues (nt)
  const double* x = nullptr;     // 17 variable vector: coordinates (bohr) first
  double* scratch = nullptr;     // 18 at least 2n words
  double bmin = 1.0e-4;          // 19 smallest eigenvalue magnitude
  double bmax = 25.0;            // 20 largest eigenvalue magnitude
  int32_t print = 1;             // 21
};

// Diagonalises H, keeps the modes with |b| above 1e-6 (and, with the check
// flag, those symchk2_ accepts; a dropped negative one lowers r), sets r
// from the degrees of freedom when modes are missing ("Unexpected near-zero
// eigenvalues found"), clamps the magnitudes (magchk_) and counts f
// (fndneg_).  A negative r is reported as found and then counts as 0.
void condiagh_(CondiaghArgs& a);

// True when the geometry displaced by 0.02 along the first n components of
// mode keeps the family and order given (symaxs_ with a copy of tol).
// scratch holds 2n words.
bool symchk2_(const int32_t& n, const int32_t& natoms, const int32_t* Z, double* Q, const char* group,
              const int32_t& order, const double& tol, double* scratch, const double* x, const double* mode);

// The sixteen arguments of one constrained step.
struct ConefArgs {
  int32_t cycle = 1;             //  1
  int32_t s = 0;                 //  2 retained modes
  int32_t nt = 0;                //  3
  int32_t r = 0;                 //  4 constraint modes
  int32_t p = 0;                 //  5 modes to maximise: r, or r + 1 for a transition state
  int32_t f = 0;                 //  6 not read
  int32_t follow = 0;            //  7 in/out: followed mode, 0 none
  double maxstep = 0.3;          //  8 step length limit over all nt components
  int32_t unused = 0;            //  9 passed as 0
  int32_t print = 1;             // 10
  const double* V = nullptr;     // 11
  const double* b = nullptr;     // 12
  const double* g = nullptr;     // 13 Lagrangian gradient (nt)
  double* F = nullptr;           // 14 out: s components
  double* step = nullptr;        // 15 out: nt
  double* fvec = nullptr;        // 16 in/out: eigenvector of the followed mode (nt)
};

// F_i = V(., i) . g, the step of conformd_, and its length limited to
// maxstep (checkd_ over nt words: multipliers count like coordinates).
void conef_(ConefArgs& a);

// The partitioned step: shift lambda_p over modes 1..r (and mode k when a
// further one is maximised), lambda_n over the others of 1..s, each by its
// own search; step (nt) is the sum of F_i / (lambda - b_i) times column i.
void conformd_(const int32_t& s, const int32_t& nt, const int32_t& r, const int32_t& cycle, const int32_t& p,
               const int32_t& f, int32_t& follow, const int32_t& print, const double* V, const double* b,
               const double* F, double* fvec, double* step);
