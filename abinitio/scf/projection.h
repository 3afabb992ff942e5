// Orbitals of a previous archive turned into occupied orbitals of the
// current basis.
//
// A semi-empirical archive holds valence orbitals over an orthonormal valence
// basis; they are first expressed in a minimal basis of Slater functions,
// each a contraction of Gaussians (expndbas_, expndmos_, getmos_).  An ab
// initio archive holds orbitals over its own basis set.  Either way formmo_
// projects the occupied ones onto the current basis through the mixed
// overlap (ovrlap12_) and orthonormalises them.
//
// Shell tables hold 5 int32 per shell (type 0 s, 1 sp, 2 d; primitives;
// first primitive; atom; pure mark), exponents one double and coefficients 4
// doubles (s, p, d slot and a spare) per primitive, as the basis arrays do.
// The routines trust them: readbas_ checks an archive's shells before they
// get here.
// Each shell's own pure mark decides its form: a marked sp shell is a p shell
// (x, y, z), a marked d shell the five pure functions z2 - (x2 + y2)/2,
// sqrt(3)/2 (x2 - y2), sqrt(3) xy, sqrt(3) xz, sqrt(3) yz; an unmarked d
// shell the six Cartesian x2, y2, z2, xy, xz, yz, the mixed ones scaled by
// sqrt(3) so that every function is normalised like the one-electron
// integrals' S.  Square matrices are column order with the leading
// dimension given by the matrix's row count; indices in the comments are
// 1-based.
#pragma once

#include <cstdint>

namespace ov::scf {

// The atoms of a projection: natoms atomic numbers and coordinates (bohr, 3
// per atom).
struct ProjectionAtoms {
  int32_t natoms = 0;
  const int32_t* ian = nullptr;
  const double* coords = nullptr;
};

// One basis set over those atoms: shell records (5 per shell), the first
// function of every shell, exponents and coefficient slots (4 per
// primitive), and its n functions.
struct ProjectionBasis {
  int32_t nshell = 0;
  const int32_t* shells = nullptr;
  const int32_t* first = nullptr;
  const double* exx = nullptr;
  const double* cxx = nullptr;
  int32_t n = 0;
};

// The orbitals getmos_ expands and transforms: va (and vb when uhf is odd)
// into ca (cb); alpha odd: the alpha set is made.
struct ValenceOrbitals {
  int32_t uhf = 0, alpha = 1;
  const double* va = nullptr;
  const double* vb = nullptr;
  double* ca = nullptr;
  double* cb = nullptr;
};

// The work and the S^(-1/2) of getmos_ (below).
struct GetmosWork {
  double* S = nullptr;
  double* eig = nullptr;
  double* X = nullptr;
  int32_t* mask = nullptr;
};

// Sizes of the minimal basis of a molecule.  primitives is the bound the
// work space is sized with (3 per function); expndbas_ makes 3 per shell.
struct MinimalBasisSize {
  int32_t valence = 0;    // functions that carry the archive's coefficients
  int32_t functions = 0;  // valence plus core
  int32_t primitives = 0;
  int32_t shells = 0;
};

// True when atom Z gets a valence d shell: the model has d orbitals (dflag),
// the parameter set gave Z a d exponent (fis_d_), and Z is in 11-18, 21-36
// or 39-54.
bool has_valence_d(int32_t z, int32_t dflag);

// Sizes for the atoms ian (natoms).  Returns false, with out unchanged, when
// an atomic number is outside 1..54.
bool minimal_basis_size(int32_t natoms, const int32_t* ian, int32_t dflag, MinimalBasisSize& out);

// Slater exponents of the core shells by atomic number, from their own data
// file: 1s for Z = 3-54, 2s/2p 11-54, 3s/3p 19-54, 3d 21-54, 4s/4p 37-54,
// 4d 39-54 (element Z at index Z - first).
extern const double kCoreSlater1s[52];
extern const double kCoreSlater2sp[44];
extern const double kCoreSlater3sp[36];
extern const double kCoreSlater3d[34];
extern const double kCoreSlater4sp[18];
extern const double kCoreSlater4d[16];

// Words of work formmo_ takes for m orbitals projected onto n functions.
int64_t formmo_work_words(int32_t n, int32_t m);

}  // namespace ov::scf

// The minimal Slater basis of a semi-empirical archive.  Atom by atom: a
// 1s core shell and the further core shells of the period (Z >= 3; a 3d or
// 4d shell stays core unless it is the atom's valence d shell), then the
// valence s and p shells on the model's exponents and, where
// has_valence_d, a valence d shell.  Hydrogen and helium get one s shell on
// hydrogen's s exponent.  Every Slater function becomes ngauss (1 to 3)
// primitives: exponent zeta^2 E(k), coefficient C(k) in the slot of the
// shell, times the primitive normalisation.
//   zs, zp, zd   model exponents, element Z at index Z - 1
//   cexp, eexp   the coefficient and exponent arrays of sto6g (108 each)
//   shells, exx, cxx  out, sized by minimal_basis_size (shells, primitives)
//   nshell, nprim     out, the counts made
//   flag         out: 1 when some exponent is not positive (a message per
//                primitive), else 0
// An atom beyond Z = 54 ends the job with code 1.
void expndbas_(int32_t natoms, const int32_t* ian, int32_t ngauss, const double* zs, const double* zp,
               const double* zd, const double* cexp, const double* eexp, int32_t* shells, double* exx,
               double* cxx, int32_t dflag, int32_t& nshell, int32_t& nprim, int32_t& flag);

// Valence orbitals va (and vb when uhf is odd) of V x V into the minimal
// basis of N functions: ca (cb) N x N out, columns 1..N-V the unit vectors on
// the core functions in order, columns N-V+1..N the valence orbitals, whose
// rows are the valence functions of the minimal basis in shell order.
// mask: N int32 of work (0 core, 1 valence).  alpha odd: the alpha set is
// made.  nshell and shells are the minimal basis of expndbas_; a mask that
// does not add up to N and V ends the job with code 1, and so does an atom
// beyond Z = 54.
void expndmos_(int32_t natoms, const int32_t* ian, int32_t nshell, const int32_t* shells, int32_t N, int32_t V,
               int32_t* mask, int32_t uhf, int32_t alpha, const double* va, const double* vb, double* ca,
               double* cb, int32_t dflag);

// The expanded valence orbitals (expndmos_) made coefficients of the
// non-orthogonal minimal basis: C := S^(-1/2) C, S the minimal-basis overlap,
// and every |c| < 0.0001 set to 0.  minimal is the minimal basis of
// expndbas_ with its N functions (first from setdim_), V the valence
// functions; the fields of w:
//   S            N x N work: the overlap, then its eigenvectors
//   eig          N work: its eigenvalues
//   X            N x N out: S^(-1/2)
//   mask         N int32 of work for expndmos_
//   flag         out: 1 when the smallest overlap eigenvalue is at most 1e-12
//                times the largest (ca, cb are then not transformed), else 0
void getmos_(const ov::scf::ProjectionAtoms& atoms, const ov::scf::ProjectionBasis& minimal, int32_t V,
             const ov::scf::ValenceOrbitals& mo, const ov::scf::GetmosWork& w, int32_t dflag, int32_t& flag);

// S (n x n out, both triangles): the overlap of one basis set over the atoms
// at coords (bohr, 3 per atom).  first: first function of every shell.
void ovrlap11_(int32_t natoms, const int32_t* ian, const double* coords, int32_t nshell, const int32_t* shells,
               const int32_t* first, const double* exx, const double* cxx, int32_t n, double* S);

// S12 (n1 x n2 out): S12(i, j) = overlap of function i of set 1 with function
// j of set 2, two basis sets on the same atoms.
void ovrlap12_(const ov::scf::ProjectionAtoms& atoms, const ov::scf::ProjectionBasis& set1,
               const ov::scf::ProjectionBasis& set2, double* S12);

// The first m archive orbitals A (np x at least m, not changed) projected
// onto the current basis and orthonormalised: P = S^(-1) S12 A,
// C = P (P^T S P)^(-1/2).
//   S12   n x np in (mixed overlap, rows the current basis); out: P (n x m)
//   S     n x n, the current overlap
//   work  lwork words, at least formmo_work_words(n, m); less ends the job
//         through memchk_ (code 9)
//   C     n x n out: columns 1..m the projected orbitals, the others 0
//   flag  out: 1 when S is singular or the projected orbitals are linearly
//         dependent (formv_ then prints its line), else 0
// m = 0 gives C = 0 and flag 0.
void formmo_(int32_t m, int32_t n, int32_t np, const double* A, double* S12, const double* S, double* work,
             int64_t lwork, double* C, int32_t& flag);
