// The judgement of each optimisation step: the convergence test that also
// moves the geometry (chkcvng_) and the energy check of the step-reduction
// mode (echeck_).
//
// n is the coordinate count (3 per atom, x, y, z of atom 1 first);
// coordinates and steps are bohr, gradients hartree/bohr, energies hartree.
// The listings show coordinates and steps in Angstrom.  iopt is the option
// record, indexed by IoptWord.  Logicals are int32, true -1, only
// bit 0 tested.  Working values live in static storage: not re-entrant.
#pragma once

#include <cstdint>

#include "abinitio/frame/options.h"

// Consecutive cycles that met the relaxed rule (two of three criteria); it
// lasts for the whole process and only a cycle that meets fewer than two,
// or is converged already, clears it.
struct RelaxedRuleWork {
  int32_t cycles = 0;
};
extern RelaxedRuleWork relaxed_rule;
void reset_chkcvng_();

// The twenty-one arguments of the convergence test, in their order.
struct ChkcvngArgs {
  int32_t natoms = 0;              //  1
  const int32_t* Z = nullptr;      //  2 atomic numbers (natoms)
  int32_t n = 0;                   //  3 coordinate count
  double tolg = 3.0e-4;            //  4 gradient tolerance (hartree/bohr)
  double told = 3.0e-4;            //  5 displacement tolerance
  double tole = 5.0e-4;            //  6 energy tolerance (hartree)
  double dE = 0.0;                 //  7 energy change of the last step
  double rmsg = 0.0;               //  8 RMS gradient, printed only
  double rmsd = 0.0;               //  9 out: RMS displacement (Angstrom)
  double maxd = 0.0;               // 10 out: largest displacement component (Angstrom)
  double measure = 0.0;            // 11 out: the displacement measure the criterion tests
  int32_t nneg = 0;                // 12 non-positive Hessian eigenvalues
  int32_t kind = 0;                // 13 0 minimum, 1 transition state (negative eigenvalues wanted)
  int32_t converged = 0;           // 14 out
  int32_t print = 1;               // 15 print level
  double* xyz = nullptr;           // 16 in/out: current coordinates, moved unless converged
  const double* g = nullptr;       // 17 current gradient
  const double* step = nullptr;    // 18 step
  double* xnew = nullptr;          // 19 out: xyz + step
  const int32_t* iopt = nullptr;   // 20 kOptNoSuff and kOptPartial read
  const int32_t* frozen = nullptr; // 21 per atom; with word 87 only atoms flagged exactly 1 move
};

// The per-atom table and the criteria table (print level above 1), the
// criteria (gradient not above tolg; displacement measure below told;
// |dE| below a positive tole; for a transition state nneg equal to kind),
// the relaxed rule (unless NOSUFF), the termination request, and the move
// of the geometry when not converged.
//
// The displacement measure is the largest squared length (bohr^2) of the
// summed steps of two atoms in contact, or, with no pair in contact, the
// largest step component in Angstrom: an equal-and-opposite move of a bonded
// pair counts 0, so a tight geometry needs a tight tolg as well.
void chkcvng_(ChkcvngArgs& a);

// The criteria table that the convergence tests share: its heading (two
// empty lines, the column heads, an empty line), one row (five blanks, text
// in 25 columns, rms, maximum and tolerance in F8.5 three blanks apart, five
// blanks, "yes" or " no"), and the closing box of a converged test.
void criteria_heading();
void criteria_row(const char* text, double rms, double max, double tol, bool met);
void converged_box();

// A NaN or infinite gradient, step or energy would slip through the maxima
// of the tests (a NaN compares false), so a cycle with one never counts as
// converged: the job ends with code 1 after the line "  ***ERROR*** <what>
// is not a finite number - abort optimization" between empty lines.
// what names the quantity ("Gradient", "Step", "Energy").
void require_finite(const char* what, const double* v, int64_t n);

// The scale of the last reduction made by echeck_.
struct EcheckWork {
  double scale = 1.0;
};
extern EcheckWork echeck_work;
void reset_echeck_();

// The point is accepted (state 0) when dE has the predicted sign or
// |predicted| <= 5e-6.  Otherwise xnew = xold + scale step with scale
// 0.5 / (1 - dE / predicted) on the first reduction (state 0) and half the
// last one after it, the message is printed and state grows by 1.
void echeck_(const int32_t& n, const double& dE, const double& predicted, const double* xold, const double* step,
             double* xnew, int32_t& state);
