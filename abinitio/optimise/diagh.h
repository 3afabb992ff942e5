// The eigen decomposition of the optimiser's Hessian for one cycle: the
// projection of translations and rotations, the diagonalisation, the choice
// of the active modes (with molecular symmetry: exactly the totally
// symmetric ones, from which the Hessian is rebuilt), the clamping of the
// eigenvalue magnitudes and the count of the non-positive ones.
//
// n is the coordinate count (3 per atom, x, y, z of atom 1 first); square
// matrices are n x n, column order.  After diagh_ the first nactive columns
// of V and entries of b are the active modes in ascending order of
// eigenvalue; later columns keep whatever the selection left there.
// Logicals are int32, true -1, only bit 0 tested.  Working values live in
// static storage: not re-entrant.
#pragma once

#include <cstdint>
#include <string>

// The point group that the selection keeps, as symtry_ and mmnumdof_ give it
// (abinitio/symmetry/group_search.h and dof.h); handed on to symaxs_ and
// tidysym_ unchanged, except that tidysym_ may move the representatives.
struct ModeSymmetry {
  int32_t norbits = 0;             // symmetry-unique atoms
  int32_t nops = 1;                // operations
  int32_t* reps = nullptr;         // in/out: the unique atoms, norbits entries
  const int32_t* atmap = nullptr;  // 48 x natoms
  const double* ops = nullptr;     // 48 slots of 9
  int32_t usesym = -1;             // symmetry flag of symaxs_
};

// The eighteen arguments of the selection of the totally symmetric modes, in
// their order (the point-group data gathered in sym).
struct SymchkArgs {
  int32_t natoms = 0;
  int32_t n = 0;
  int32_t nselect = 0;            // modes wanted: mmnumdof_'s degrees of freedom
  int32_t print = 1;
  const double* xyz = nullptr;    // coordinates as the optimiser holds them (bohr)
  const int32_t* Z = nullptr;
  int32_t* flags = nullptr;       // selection flags, n entries
  double* work = nullptr;         // at least n: the geometries of symaxs_
  double* b = nullptr;            // in/out: eigenvalues (n)
  double* V = nullptr;            // in/out: eigenvectors (n x n)
  double* H = nullptr;            // out: the Hessian rebuilt from the kept modes
  ModeSymmetry sym;
  int32_t status = 0;             // in/out: 0 on success, 1 added by a failure
};

// Keeps the modes with |b| > 1e-8, then exactly nselect totally symmetric
// ones (a sort on the components at atoms on symmetry elements, then trial
// displacements whose point group must be the reference one), symmetrises,
// orthonormalises and rebuilds H = sum b_i v_i v_i^T from them.  A selection
// that cannot reach nselect modes prints the contamination message (print
// level above 1) and adds 1 to status.
void symchk_(SymchkArgs& a);

// The message of a selection that failed ("  Initial Hessian too
// contaminated to preserve molecular" ...), at any print level.
void hessian_contamination_message();

// The twenty-four arguments of one cycle's decomposition, in their order
// (the point-group data, arguments 6, 7 and 21-24, gathered in sym).
struct DiaghArgs {
  int32_t cycle = 1;            //  1 not used
  int32_t natoms = 0;           //  2
  int32_t n = 0;                //  3 coordinate count
  int32_t nactive = 0;          //  4 out: active modes
  int32_t nselect = 0;          //  5 modes to keep under symmetry
  int32_t nneg = 0;             //  8 out: leading non-positive eigenvalues
  double bmin = 1.0e-4;         //  9 smallest eigenvalue magnitude
  double bmax = 25.0;           // 10 largest eigenvalue magnitude
  int32_t project = -1;         // 11 bit 0: project and select
  int32_t symcheck = -1;        // 12 in/out: bit 0 keeps the symmetric modes; 0 after a refresh
  int32_t print = 1;            // 13
  const int32_t* Z = nullptr;   // 14
  double* H = nullptr;          // 15 in/out: rebuilt by the selection, unit after a refresh
  double* V = nullptr;          // 16 out: eigenvectors (n x n)
  double* b = nullptr;          // 17 out: eigenvalues (n)
  const double* xyz = nullptr;  // 18 coordinates (bohr)
  double* work = nullptr;       // 19 at least n*n and 6n words
  double* work2 = nullptr;      // 20 at least n*n words: the projector
  ModeSymmetry sym;             // 6, 7, 21-24
};

// Projection (bit 0 of project), diagonalisation, selection of the active
// modes, magchk_ and fndneg_.  A failed symmetric selection prints
// "  Refreshing the Hessian", sets H to the unit matrix and symcheck to 0 and
// starts again without the selection.
void diagh_(DiaghArgs& a);

// Clamps the n ascending eigenvalues into the magnitudes min ... max in three
// passes (small ones from the bottom; large ones from the bottom, then from
// the top), reporting each replacement at print level above 1.
void magchk_(const int32_t& n, const double& bmin, const double& bmax, double* b, const int32_t& print);

// count values after the text lead, perline Fw.d fields to a line: the
// eigenvalue rows of the decompositions' listings.
void value_rows(int32_t count, const double* v, const std::string& lead, int perline, int w, int d);

// The number of leading eigenvalues that are not above 0.
void fndneg_(const int32_t& n, int32_t& count, const double* b);
