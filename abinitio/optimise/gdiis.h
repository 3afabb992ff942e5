// GDIIS step of the optimiser's minimisations: the combination of stored
// geometries whose Newton error vectors H^-1 g are smallest, with
// coefficients summing to 1, and the step to that combination minus its own
// Newton step.
//
// n is the coordinate count (3 per atom); stores are n x k, column order,
// one stored point per column, oldest first; the caller owns them and the
// count m for the whole optimisation and sizes them from k with 64-bit word
// counts.  Logicals are int32, true -1, only bit 0 tested.  Working values
// live in static storage: not re-entrant.
#pragma once

#include <cstdint>

// The step length and scale of the last limit, the completion flag of the
// last inversion and the last coefficient sum.
struct GdiisWork {
  double length = 0.0;
  double scale = 1.0;
  double determinant = 0.0;
  double sum = 0.0;
};
extern GdiisWork gdiis_work;
void reset_gdiis_();

// The twenty-two arguments of one GDIIS step, in their order.
struct GdiisArgs {
  int32_t natoms = 0;          //  1
  int32_t nactive = 0;         //  2 active Hessian modes: eigenpairs 1 .. nactive
  int32_t n = 0;               //  3 coordinate count
  int32_t k = 0;               //  4 most points stored
  int32_t m = 0;               //  5 in/out: points stored, 0 before the first call
  double maxstep = 0.3;        //  6 step limit (bohr)
  int32_t print = 1;           //  7
  int32_t rotated = 0;         //  8 the standard orientation changed this cycle
  const double* R = nullptr;   //  9 3 x 3 rotation of the stores
  const double* V = nullptr;   // 10 eigenvectors (n x n)
  const double* b = nullptr;   // 11 eigenvalues
  double* Hinv = nullptr;      // 12 out: inverse Hessian over the active modes (n x n)
  const double* xyz = nullptr; // 13 current coordinates (bohr)
  const double* g = nullptr;   // 14 current gradient
  double* step = nullptr;      // 15 out: the step; unchanged when none is made
  double* geoms = nullptr;     // 16 in/out: stored geometries (n x k)
  double* grads = nullptr;     // 17 in/out: stored gradients (n x k)
  double* B = nullptr;         // 18 work: the DIIS matrix, (k + 1)^2 + 1 words
  double* errors = nullptr;    // 19 work: error vectors (n x k)
  double* coeffs = nullptr;    // 20 out: the m coefficients (the storage of errors)
  double* scratch1 = nullptr;  // 21 work (n), also integer work of the inversion
  double* scratch2 = nullptr;  // 22 work (n), likewise
};

// m = 0: stores the current point, m = 1, no step.  Otherwise rotates the
// stores (rotated set, rotdg_), drops stored points other than the newest
// that lie farther than 0.3 or closer than 0.0003 bohr to the current
// geometry, keeps at most k points with the current one last, and solves
// the bordered DIIS system.  A singular system prints its message and sets
// m = 0 (no step); otherwise step = X* - H^-1 G* - xyz limited to maxstep
// by checkd_.  The two scratch vectors must each hold at least m + 1
// integers, which n doubles do for every k <= n.
void gdiis_(GdiisArgs& a);
