// The judgement of a constrained cycle and its reports: the convergence test
// that also takes the step (chkcon_), the oscillation watch with its linear
// interpolation (chkoscil_), the multiplier listing (prntcon_) and the final
// constraint values (prntfinal_).
//
// Sizes and vectors as in constraints.h: n = 3 natoms, m constraints,
// nt = n + m; x the variable vector (bohr, then the multipliers), g the
// Lagrangian gradient (its last m words the deviations t_k - q_k), d the
// step.  Logicals are int32, true -1, only bit 0 tested.
#pragma once

#include <cstdint>

// The sixteen arguments of the constrained convergence test, in their order.
struct ChkconArgs {
  int32_t nt = 0;                  //  1
  double tolg = 3.0e-4;            //  2 gradient tolerance
  double told = 3.0e-4;            //  3 displacement tolerance (Angstrom)
  double tole = 5.0e-6;            //  4 energy tolerance (hartree)
  double rmsg = 0.0;               //  5 out: RMS of g over all nt words
  double rmsd = 0.0;               //  6 out: RMS of the step in Angstrom over all nt words
  double energy = 0.0;             //  7 this cycle
  double previous = 0.0;           //  8 the previous cycle (0.0 in the first)
  int32_t converged = 0;           //  9 out
  int32_t print = 1;               // 10 print level
  const double* g = nullptr;       // 11 nt
  const double* d = nullptr;       // 12 nt, bohr (and multiplier units)
  double* x = nullptr;             // 13 nt, in/out: moved by d unless converged
  const int32_t* iopt = nullptr;   // 14 option word 87 read
  int32_t natoms = 0;              // 15
  const int32_t* frozen = nullptr; // 16 per atom, 1 free, 0 frozen
};

// Converged when max |g| does not exceed tolg and max |0.529177249 d| does
// not exceed told, both over all nt words (a multiplier step counts like a
// coordinate step); or when the gradient is met and |previous - energy| is
// below tole ("Energy difference below ... ** HALTING OPTIMIZATION **"); or
// on a termination request.  The criteria table and the closing box print
// at print level above 1.  Not converged: x += d, with option word 87 = 1
// only at atoms flagged 1 and at every multiplier.
void chkcon_(ChkconArgs& a);

// The seventeen arguments of the oscillation watch, in their order.
struct ChkoscilArgs {
  int32_t calls = 0;                //  1 in/out: call counter
  int32_t n = 0;                    //  2
  int32_t m = 0;                    //  3
  const int32_t* ICTYP = nullptr;   //  4
  const int32_t* IC1 = nullptr;     //  5
  const int32_t* IC2 = nullptr;     //  6
  const int32_t* IC3 = nullptr;     //  7
  const int32_t* IC4 = nullptr;     //  8
  double tol = 0.0;                 //  9 the smallest last deviation that counts
  double energy = 0.0;              // 10 this evaluation
  double* x = nullptr;              // 11 nt, in/out
  double* previous = nullptr;       // 12 nt, in/out: x at the last call that did not follow an interpolation
  const double* g = nullptr;        // 13 nt
  double* energies = nullptr;       // 14 3, in/out: the last three energies, oldest first
  double* deviations = nullptr;     // 15 m x 3 (leading dimension m), in/out, oldest in column 1
  int32_t oscillations = 0;         // 16 in/out: count of interpolations
  int32_t flag = 0;                 // 17 in/out: set when x was interpolated
};

// Shifts the histories in; a call with the flag set only clears it.  From
// the third call on, when the middle energy is the lowest or the highest of
// the three, every constraint whose deviations strictly alternate in sign
// with |last| >= tol has its multiplier and its atoms' coordinates moved to
// where the line through its last two deviations crosses zero (an atom
// shared by two such constraints is moved once for each); then the flag is
// set, the count raised and the warning printed.  previous takes x.
// The caller may keep one record for the whole optimisation: the counters
// and the flag live in it.
void chkoscil_(ChkoscilArgs& a);

// The multipliers and deviations of m constraints in a table.
void prntcon_(const int32_t& m, const double* lambda, const double* deviation);

// "** Final Values for requested Constraints **": each constraint's value
// at the geometry xyz (3 x natoms, Angstrom): distances in F10.6 Angstrom,
// angles and dihedrals as prntang_ and prntdih_ print them.  R is natoms x
// natoms scratch for the distance matrix.
void prntfinal_(const int32_t& natoms, const int32_t& m, const int32_t* ICTYP, const int32_t* IC1,
                const int32_t* IC2, const int32_t* IC3, const int32_t* IC4, const double* xyz, double* R);
