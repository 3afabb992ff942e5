// One-electron integrals over contracted Cartesian Gaussian shells of type
// s, sp (or p) and d: the overlap S and the core Hamiltonian H = T + V
// (oneint_), and the primitive-pair kernels it drives, which the guess
// projection also uses (getcc_ with gets1_).
//
// Local components of a shell pair, 1-based: 1 s, 2 x, 3 y, 4 z, 5 x^2,
// 6 y^2, 7 z^2, 8 xy, 9 xz, 10 yz.  Of the two shells of a pair, A is the one
// of lower type (on equal types the shell of the outer loop) and B the other;
// a block element (b, a) has B's component b as row and A's component a as
// column.  Pair classes by the types of A and B: 1 (s, s), 2 (s, sp),
// 3 (s, d), 4 (sp, sp), 5 (sp, d), 6 (d, d).
//
// Primitive-pair quantities the kernels share (p = alphaA + alphaB):
//   PA, PB   P - A and P - B, P the Gaussian product centre (3 doubles each)
//   FB       [h, h^2, 3h^2, h^3, 6h^3, h^4], h = 1/(2p)
//   R        sqrt(pi / p);  K = exp(-alphaA alphaB |A - B|^2 / p)
//   W        contraction products w1 ... w7 of the function types (A, B):
//            (s,s) (s,p) (s,d) (p,s) (p,p) (p,d) (d,d)
//   same     0 when A and B are the same shell: only elements b >= a are
//            produced then.
// Expansion tables CX, CY, CZ: 33 doubles per direction, the coefficients
// c_k(i, j) of u^k in (u + PA)^i (u + PB)^j (i of A, j of B) in the order of
// expansion_entry() below; getcc_ writes the entries a pair class needs.
#pragma once

#include <cstdint>
#include <span>

// The shared work blocks of one shell pair (s, t, v) and of one primitive
// pair (f, x, y, z, xyz), column order.  s, t, v, f are 10 x 10 over all
// components, element (b, a) at blk(b, a); x, y, z, xyz are 6 x 6 over the d
// components 5 ... 10, element (b, a) at dblk(b, a).  Process-wide: the
// kernels are not re-entrant.
struct OneIntBlocks {
  double s[100];    // overlap
  double t[100];    // kinetic energy
  double v[100];    // nuclear attraction
  double f[100];    // Ex Ey Ez of the pairs of classes 3 to 6 (formf_)
  double x[36];     // Ox Ey Ez of the d-d pairs (only where ax + bx >= 1)
  double y[36];     // Ex Oy Ez (only where ay + by >= 1)
  double z[36];     // Ex Ey Oz (only where az + bz >= 1)
  double xyz[36];   // Dx Ey Ez + Ex Dy Ez + Ex Ey Dz of the d-d pairs
};
extern OneIntBlocks oneint_blocks;

namespace ov::oneint {
constexpr int blk(int b, int a) { return (b - 1) + 10 * (a - 1); }
constexpr int dblk(int b, int a) { return (b - 5) + 6 * (a - 5); }
}  // namespace ov::oneint

// The three expansion tables of the pair class (any other class: class 1).
void getcc_(const double* PA, const double* PB, double* CX, double* CY, double* CZ, const int32_t& iclass);

// Overlap factors f of classes 3 to 6 and, for class 6, the first-order
// factors x, y, z, xyz, from the tables and h (FB[0]).  Nothing for classes
// 1 and 2.  Only the nuclear-attraction kernel reads them.
void formf_(const double* FB, const double* CX, const double* CY, const double* CZ, const int32_t& iclass,
            const int32_t& same);

// Adds the overlap (K R^3 w Ex Ey Ez) and the kinetic energy (-1/2 Laplacian
// on the primitive of A, exponent alphaA) of one primitive pair into s and t.
void getst_(const double& R, const double* FB, const double* CX, const double* CY, const double* CZ,
            const double& K, const double& alphaA, const double* W, const int32_t& iclass, const int32_t& same);

// The overlap part of getst_ alone, with h itself as second argument; the
// seventh argument is not read.  A class outside 1 to 6 is class 1.
void gets1_(const double& R, const double& h, const double* CX, const double* CY, const double* CZ,
            const double& K, const double& unused, const double* W, const int32_t& iclass, const int32_t& same);

namespace ov::oneint {
// The nuclei as one primitive pair sees them (n entries each):
//   wc[C]      -Z_C 2 pi / p K
//   fboys      F0 ... F4 of nucleus C at fboys[5C .. 5C+4] (ryspol_)
//   qx ... qz2 the components of C - P and their squares
struct NuclearTerms {
  int32_t n = 0;
  const double* wc = nullptr;
  const double* fboys = nullptr;
  const double *qx = nullptr, *qy = nullptr, *qz = nullptr;
  const double *qx2 = nullptr, *qy2 = nullptr, *qz2 = nullptr;
};
}  // namespace ov::oneint

// Adds the attraction of one primitive pair by the nuclei into v;
// twop is 2p.  Reads f (classes 3 to 6) and x, y, z, xyz (class 6) as formf_
// left them for the same primitive pair.
void getv_(const double* FB, const double* CX, const double* CY, const double* CZ, const double& twop, const double* W,
           const int32_t& iclass, const int32_t& same, const ov::oneint::NuclearTerms& nuclei);

namespace ov::oneint {

// The symmetry of a oneint_ call: with bit 0 of symflag set, the skeleton of
// the nops operations (identity first) whose shell images are shell_images.
struct OneIntSymmetry {
  int32_t symflag = 0;
  int32_t nops = 1;
  std::span<const int32_t> shell_images;
};

// The scratch of a oneint_ call: cpx, cpy, cpz, their squares, zc, targ, wc
// of natoms each; fboys 5 natoms; iw 2 natoms.
struct OneIntScratch {
  std::span<double> cpx, cpy, cpz, cpx2, cpy2, cpz2, zc, targ, wc, fboys;
  std::span<int32_t> iw;
};

}  // namespace ov::oneint

// S and H = T + V over the basis, packed (lower triangle, the position of
// basis-function pair (i, j) taken from pair_index).
//
//   pured         1 when some d shell carries the pure mark.  Each shell's
//                 own mark decides its form: a marked d shell is the five
//                 pure functions z2 - (x2 + y2)/2, sqrt(3)/2 (x2 - y2),
//                 sqrt(3) xy, sqrt(3) xz, sqrt(3) yz; an unmarked one the
//                 six Cartesian x2, y2, z2, xy, xz, yz (the mixed ones
//                 scaled by sqrt(3)); a marked sp shell is a p shell.
//   natoms, ian, coords   atomic numbers and bohr coordinates (3 per atom)
//   nshell, shell_info    5 words per shell (type, primitives, first
//                 primitive, atom, pure mark), types 0 to 2 only
//   first_bf      first basis function of every shell (1-based)
//   exx           primitive exponents
//   coef          working coefficients, 4 per primitive: slot 1 the s (or
//                 d) coefficient, slot 2 the p coefficient
//   nbf, pair_index  nbf x nbf packed positions (1-based), symmetric
//   symflag, nops, shell_images  with bit 0 of symflag set, only the pair
//                 with the largest number min + max nshell of every set of
//                 equivalent shell pairs is computed, times the size of the
//                 set; the others stay 0 for the caller's symmetrisation.
//                 Image of shell k under operation g (identity first, at
//                 most 48) at shell_images[(k-1) 48 + g - 1].
//   S, H          out, nbf(nbf+1)/2 each
//   cpx ... iw    scratch: cpx, cpy, cpz, their squares, zc, targ, wc of
//                 natoms each; fboys 5 natoms; iw 2 natoms
// (symflag, nops and shell_images come as one OneIntSymmetry record, the
// scratch arrays as one OneIntScratch; the refusals still number the
// scratch arrays 17 to 27, their places in the system's own list.)
// Every size is checked before anything is written: a shell type outside
// 0 to 2 ends the job with code 3, any other bad size, index, count, a
// coordinate that is not finite or an exponent that is not positive with
// code 1.  No screening: every primitive pair and every nucleus is
// evaluated.  An atom of atomic number 0 adds nothing (H is then T).
void oneint_(const int32_t& pured, const int32_t& natoms, std::span<const int32_t> ian,
             std::span<const double> coords, const int32_t& nshell, std::span<const int32_t> shell_info,
             std::span<const int32_t> first_bf, std::span<const double> exx, std::span<const double> coef,
             const int32_t& nbf, std::span<const int32_t> pair_index, const ov::oneint::OneIntSymmetry& symmetry,
             std::span<double> S, std::span<double> H, const ov::oneint::OneIntScratch& scratch);
