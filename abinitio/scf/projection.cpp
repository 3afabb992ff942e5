// Minimal Slater basis of a semi-empirical archive, its orbitals, the
// overlaps of one and of two basis sets, and the projection onto the current
// basis.
#include "abinitio/scf/projection.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "abinitio/basis/oneint.h"
#include "abinitio/basis/tables.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/seexp.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/inverse.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/scfeig.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"

using ov::mat::Sq;
using ov::oneint::blk;

namespace {

constexpr double kRootPi = 1.77245385090552;
constexpr double kRoot3 = 1.73205080756888;
// The core exponent tables end at this element: kCoreSlater4d has 16 entries from Z = 39, so Z =
// 54 reads index 15, the last one. Raising the limit needs longer tables, and new branches in
// minimal_basis_size, expndbas_ and expndmos_ as well.
constexpr int32_t kMaxZ = 54;

// Primitive normalisation: (2/pi)^(3/4), twice that, and 4/sqrt(3) times
// it, as the basis set-up stores them.
constexpr double kNormS = 0.712705470355;
constexpr double kNormP = 1.42541094071;
constexpr double kNormD = 1.64592278065;

// Valence functions below this magnitude are dropped from the expanded
// orbitals: they are noise of the orthogonalisation.
constexpr double kSmallCoefficient = 0.0001;

// Returns 5 for everything above krypton, so the result means something only after the caller has
// checked z against kMaxZ, as expndbas_ does.
int32_t period_of(int32_t z) { return z <= 2 ? 1 : z <= 10 ? 2 : z <= 18 ? 3 : z <= 36 ? 4 : 5; }

[[noreturn]] void beyond_z54() {
  ov::out::write_line("");
  ov::out::write_line("  The ab initio module is limited to Z = 54");
  ov::out::write_line("");
  ovexit_(1);
}

[[noreturn]] void inconsistent(const std::string& what) {
  ov::out::write_line("");
  ov::out::write_line("  Minimal basis of the archive guess: " + what);
  ov::out::write_line("");
  ovexit_(1);
}

std::string num(int64_t v) {
  // Twenty columns hold every int64 value, sign included, and the leading blanks are then cut so
  // that the number can stand inside a sentence.
  const std::string s = ov::fmt::I(v, 20);
  return s.substr(s.find_first_not_of(' '));
}

// Components of a shell in the pair block (1 s, 2-4 p, 5-10 d; a marked d
// shell occupies 6-10 after the pure transform).
int32_t first_component(int32_t type, int32_t pure) {
  // A marked sp shell starts at 2 because it has no s part. A marked d shell starts at 6 because
  // column 5 of the pure transform is the spherical combination. With function_count this gives
  // components 2-4 for p and 6-10 for pure d.
  if (type == 0) return 1;
  if (type == 1) return pure ? 2 : 1;
  return pure ? 6 : 5;
}
int32_t function_count(int32_t type, int32_t pure) {
  if (type == 0) return 1;
  if (type == 1) return pure ? 3 : 4;
  return pure ? 5 : 6;
}
int32_t pair_class(int32_t ta, int32_t tb) {
  // Numbers the unordered type pairs: ss 1, sp 2, sd 3, pp 4, pd 5, dd 6. The table is symmetric,
  // but the integral block is not, so callers still have to put the lower type first.
  static constexpr int32_t kClass[3][3] = {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}};
  return kClass[ta][tb];
}
// Components 8 to 10 are xy, xz and yz. They need sqrt(3) to be normalised like x2, y2 and z2,
// which share the same primitive factor.
double ncart(int32_t c) { return c >= 8 ? kRoot3 : 1.0; }

// U(k, i): weight of Cartesian component k in function i; column 5, the
// spherical combination, is dropped by the pure mark.
struct PureTransform {
  double U[100] = {};
  PureTransform() {
    // The weights 1/sqrt(5) build the spherical sum x2 + y2 + z2. Columns 1 to 4 of U stay zero,
    // so a block transformed with it is valid only in components 5 to 10 on the pure side;
    // store_block reads 6 to 10.
    U[blk(5, 5)] = U[blk(6, 5)] = U[blk(7, 5)] = 0.4472135955999159;
    U[blk(5, 6)] = U[blk(6, 6)] = -0.5;
    U[blk(7, 6)] = 1.0;
    U[blk(5, 7)] = 0.86602540378444;
    U[blk(6, 7)] = -0.86602540378444;
    // The sqrt(3) of the mixed components is already applied here, which is why store_block must
    // not apply ncart again on a pure d side.
    U[blk(8, 8)] = U[blk(9, 9)] = U[blk(10, 10)] = kRoot3;
  }
};
const PureTransform kPure;

// A view of one shell record and the arrays of its basis set. It owns nothing, so the arrays must
// outlive it; copying or swapping two views moves only pointers.
struct Shell {
  const int32_t* rec;  // 5 words
  const double* exx;
  const double* cxx;
  const double* centre;
  int32_t type() const { return rec[0]; }
  bool pure() const { return rec[4] != 0; }
  bool pure_d() const { return rec[0] == 2 && rec[4] != 0; }
};

Shell shell_of(const int32_t* shells, const double* exx, const double* cxx, const double* coords, int32_t k) {
  // Shell k, the atom in rec[3] and the first primitive in rec[2] all count from 1. Shell 3
  // therefore starts at word 10, and atom 2 at coordinate 3.
  const int32_t* rec = shells + 5 * int64_t{k - 1};
  return {rec, exx, cxx, coords + 3 * int64_t{rec[3] - 1}};
}

// Overlap block of the pair (A, B), A of the lower type, into
// oneint_blocks.s: element (b, a) for component b of B and a of A, pure d
// sides already transformed.  same_shell: A and B are one shell, whose
// block is computed on b >= a and mirrored.
void pair_block(const Shell& A, const Shell& B, bool same_shell) {
  OneIntBlocks& bk = oneint_blocks;
  // The contributions of all primitive pairs add up in this shared block, so it has to start from
  // zero. The block is global: each call overwrites the last result, and store_block must run
  // before the next pair.
  std::fill(bk.s, bk.s + 100, 0.0);
  const int32_t cls = pair_class(A.type(), B.type());
  // The sense is the reverse of the name: 0 for a shell paired with itself, 1 for two different
  // shells.
  const int32_t same = same_shell ? 0 : 1;
  double ab2 = 0.0;
  for (int d = 0; d < 3; ++d) ab2 += (A.centre[d] - B.centre[d]) * (A.centre[d] - B.centre[d]);
  double CX[33] = {}, CY[33] = {}, CZ[33] = {};
  const double unused = 0.0;
  const int32_t pa0 = A.rec[2], pa1 = pa0 + A.rec[1] - 1;
  const int32_t pb0 = B.rec[2], pb1 = pb0 + B.rec[1] - 1;
  for (int32_t ka = pa0; ka <= pa1; ++ka)
    for (int32_t kb = pb0; kb <= pb1; ++kb) {
      const double aA = A.exx[ka - 1], aB = B.exx[kb - 1];
      const double rp = 1.0 / (aA + aB);
      // The integral of a one-dimensional Gaussian with exponent aA + aB, sqrt(pi / (aA + aB)).
      // Two exponents of 0.5 give 1.7725.
      const double R = kRootPi * std::sqrt(rp);
      const double h = 0.5 * rp;
      double PA[3], PB[3];
      for (int d = 0; d < 3; ++d) {
        // The product of two Gaussians is one Gaussian centred at the exponent-weighted mean P. PA
        // and PB are the shifts from the two shell centres to P, and both vanish when the shells
        // share an atom.
        const double P = (aA * A.centre[d] + aB * B.centre[d]) * rp;
        PA[d] = P - A.centre[d];
        PB[d] = P - B.centre[d];
      }
      // The prefactor of the Gaussian product. It is 1 for shells on one atom and underflows to
      // exactly 0 for distant ones.
      const double K = std::exp(-rp * aA * aB * ab2);
      // s and d slots share one coefficient, the p slot keeps its own.
      const double* ca = A.cxx + 4 * int64_t{ka - 1};
      const double* cb = B.cxx + 4 * int64_t{kb - 1};
      // An s or d shell fills only one of slots 0 and 2, so the sum picks the right coefficient
      // without a test on the type. An unmarked sp shell has its s coefficient in slot 0 and its p
      // coefficient in slot 1.
      const double cA1 = ca[0] + ca[2], cA2 = ca[1], cB1 = cb[0] + cb[2], cB2 = cb[1];
      const double W[7] = {cA1 * cB1, cA1 * cB2, cA1 * cB1, cA2 * cB1, cA2 * cB2, cA2 * cB1, cA1 * cB1};
      getcc_(PA, PB, CX, CY, CZ, cls);
      gets1_(R, h, CX, CY, CZ, K, unused, W, cls, same);
    }
  if (same_shell)
    for (int a = 1; a <= 10; ++a)
      for (int b = a + 1; b <= 10; ++b) bk.s[blk(a, b)] = bk.s[blk(b, a)];
  double M[100];
  // Components of A are the columns of the block and those of B its rows, so A is transformed with
  // U from the right and B with its transpose from the left. The product goes through M because
  // source and target would otherwise overlap.
  if (A.pure_d()) {
    sqmply_(10, M, bk.s, kPure.U);
    std::copy(M, M + 100, bk.s);
  }
  if (B.pure_d()) {
    tsqmply_(10, M, kPure.U, bk.s);
    std::copy(M, M + 100, bk.s);
  }
}

// Calls put(fA, fB, value) for every function pair of the block of
// pair_block (fA, fB 0-based offsets within the shells A and B).
template <class Put>
void store_block(const Shell& A, const Shell& B, Put put) {
  const int32_t sA = first_component(A.type(), A.pure()) - 1, nA = function_count(A.type(), A.pure());
  const int32_t sB = first_component(B.type(), B.pure()) - 1, nB = function_count(B.type(), B.pure());
  for (int32_t kB = 1; kB <= nB; ++kB) {
    const int32_t rB = sB + kB;
    // The factors of the two sides multiply: for two unmarked d shells the xy-xy element is scaled
    // by 3, the xy-x2 element by sqrt(3). A pure d side counts as 1.
    const double cB = B.pure_d() ? 1.0 : ncart(rB);
    for (int32_t kA = 1; kA <= nA; ++kA) {
      const int32_t rA = sA + kA;
      const double c = A.pure_d() ? cB : cB * ncart(rA);
      put(kA - 1, kB - 1, c * oneint_blocks.s[blk(rB, rA)]);
    }
  }
}

void add_primitive_norms(double alpha, double* c) {
  // The exponent of alpha is (2l + 3)/4 for l = 0, 1, 2. Scaling all three slots is harmless for
  // expndbas_, which fills just the one of the shell's type and leaves the others 0.
  c[0] *= std::pow(alpha, 0.75) * kNormS;
  c[1] *= std::pow(alpha, 1.25) * kNormP;
  c[2] *= std::pow(alpha, 1.75) * kNormD;
}

}  // namespace

namespace ov::scf {

bool has_valence_d(int32_t z, int32_t dflag) {
  // K, Ca, Rb and Sr (19, 20, 37, 38) are left out, as are the first two periods. All three sizing
  // and expansion routines ask this function, so their shell lists agree.
  const bool period_with_d = (z >= 11 && z <= 18) || (z >= 21 && z <= 36) || (z >= 39 && z <= 54);
  return dflag != 0 && period_with_d && fis_d_(z) == 1;
}

bool minimal_basis_size(int32_t natoms, const int32_t* ian, int32_t dflag, MinimalBasisSize& out) {
  MinimalBasisSize s;
  for (int32_t a = 0; a < natoms; ++a) {
    const int32_t z = ian[a];
    if (z < 1 || z > kMaxZ) return false;
    const bool vd = has_valence_d(z, dflag);
    // The defaults hold for one s and one p valence shell. From Z = 21 to 36 n is 18 with or
    // without a valence d shell, because the 3d shell only moves between core and valence; sulfur
    // in contrast grows from 9 to 14 functions.
    int32_t v = 4, n = 0, sh = 0;
    if (z <= 2) v = 1, n = 1, sh = 1;
    else if (z <= 10) n = 5, sh = 3;
    else if (z <= 18) v = vd ? 9 : 4, n = vd ? 14 : 9, sh = vd ? 6 : 5;
    else if (z <= 20) n = 13, sh = 7;
    else if (z <= 36) v = vd ? 9 : 4, n = 18, sh = 8;
    else if (z <= 38) n = 22, sh = 10;
    else v = vd ? 9 : 4, n = 27, sh = 11;
    s.valence += v;
    s.functions += n;
    s.primitives += 3 * n;
    s.shells += sh;
  }
  out = s;
  return true;
}

int64_t formmo_work_words(int32_t n, int32_t m) {
  // For n = 7 and m = 3 this is 8 + 42 + 6 + 18 + 3 = 77 words. The terms follow the order in
  // which formmo_ lays out its pointers, so the two must be changed together. The 64-bit copies
  // keep the products from overflowing int32.
  const int64_t N = n, M = m;
  // pivot rows and columns (2n int32), S12 A, S P, packed P^T S P, its
  // orthogonaliser, eigenvectors and eigenvalue work
  return (2 * N) / 2 + 1 + 2 * N * M + M * (M + 1) / 2 + 2 * M * M + M;
}

}  // namespace ov::scf

void expndbas_(int32_t natoms, const int32_t* ian, int32_t ngauss, const double* zs, const double* zp,
               const double* zd, const double* cexp, const double* eexp, int32_t* shells, double* exx,
               double* cxx, int32_t dflag, int32_t& nshell, int32_t& nprim, int32_t& flag) {
  using namespace ov::scf;
  if (ngauss < 1 || ngauss > 3) inconsistent(num(ngauss) + " Gaussians per Slater function; the expansions hold 3");
  flag = 0;
  nshell = 0;
  nprim = 0;
  // One shell of type (0 s, 1 p, 2 d) on atom `atom`: the Slater function
  // of principal quantum number n and exponent zeta as ngauss Gaussians.
  auto add = [&](int32_t type, int32_t atom, int32_t n, double zeta) {
    const int32_t l = type + 1;  // block of the expansion tables
    int32_t* rec = shells + 5 * int64_t{nshell};
    rec[0] = type;
    rec[1] = ngauss;
    rec[2] = nprim + 1;
    rec[3] = atom;
    // Type 1 in the shell table means a combined sp shell, so the mark is what makes this a p
    // shell alone with 3 functions. A d shell gets its 5 pure functions the same way.
    rec[4] = type == 0 ? 0 : 1;
    ++nshell;
    for (int32_t k = 1; k <= ngauss; ++k) {
      // Six primitives per principal quantum number and 36 entries per angular block, k running
      // fastest. The first primitive of a 3d function (n = 3, l = 3) is at 0 + 12 + 72 = 84.
      const int64_t at = (k - 1) + 6 * (n - 1) + 36 * (l - 1);
      const double alpha = zeta * zeta * eexp[at];
      double* c = cxx + 4 * int64_t{nprim};
      c[0] = c[1] = c[2] = c[3] = 0.0;
      c[type] = cexp[at];
      exx[nprim] = alpha;
      ++nprim;
      // The normalisation takes powers of alpha, so a missing exponent (zeta 0) is reported here
      // instead. The loop goes on, and the shell and primitive counts stay complete while flag
      // tells the caller not to use the basis.
      if (alpha > 0.0) {
        add_primitive_norms(alpha, c);
      } else {
        ov::out::write_line("");
        ov::out::write_line("  Unable to read in wavefunction from archive due to missing basis set term.");
        ov::out::write_line("");
        ov::out::write_line("  Use GUESS=CORE");
        flag = 1;
      }
    }
  };
  for (int32_t a = 1; a <= natoms; ++a) {
    const int32_t z = ian[a - 1];
    // Must precede every table access below, since the indices z - 3 to z - 39 have no other
    // check.
    if (z < 1 || z > kMaxZ) beyond_z54();
    if (z <= 2) {
      add(0, a, 1, zs[0]);  // helium too takes hydrogen's exponent
      continue;
    }
    const int32_t period = period_of(z);
    const bool vd = has_valence_d(z, dflag);
    add(0, a, 1, kCoreSlater1s[z - 3]);
    if (period >= 3) {
      add(0, a, 2, kCoreSlater2sp[z - 11]);
      add(1, a, 2, kCoreSlater2sp[z - 11]);
    }
    if (period >= 4) {
      add(0, a, 3, kCoreSlater3sp[z - 19]);
      add(1, a, 3, kCoreSlater3sp[z - 19]);
    }
    // The 3d shell is core from Z = 21 on, except when it serves as the valence d shell of a
    // period 4 atom. In period 5 it is always core, since the valence d shell there is 4d. Its
    // place before 4s and 4p matters: expndmos_ expects all core functions of an atom ahead of its
    // valence functions.
    if ((period == 5 || (period == 4 && z > 20)) && !(z < 37 && vd)) add(2, a, 3, kCoreSlater3d[z - 21]);
    if (period == 5) {
      add(0, a, 4, kCoreSlater4sp[z - 37]);
      add(1, a, 4, kCoreSlater4sp[z - 37]);
      if (z > 38 && !vd) add(2, a, 4, kCoreSlater4d[z - 39]);
    }
    add(0, a, period, zs[z - 1]);
    add(1, a, period, zp[z - 1]);
    // The valence d shell lags the s and p shells by one quantum number from period 4 on: 3d with
    // 4s and 4p, 4d with 5s and 5p. In period 3 all three have n = 3.
    if (vd) add(2, a, period == 5 ? 4 : 3, zd[z - 1]);
  }
}

void expndmos_(int32_t natoms, const int32_t* ian, int32_t nshell, const int32_t* shells, int32_t N, int32_t V,
               int32_t* mask, int32_t uhf, int32_t alpha, const double* va, const double* vb, double* ca,
               double* cb, int32_t dflag) {
  int64_t at = 0, nval = 0;
  auto mark = [&](int32_t count, int32_t value) {
    // Checked before writing, so that atoms needing more than N functions end the job instead of
    // running past the end of mask.
    if (at + count > N) inconsistent("more functions than the " + num(N) + " of the minimal basis");
    for (int32_t k = 0; k < count; ++k) mask[at++] = value;
    if (value) nval += count;
  };
  for (int32_t a = 0; a < natoms; ++a) {
    const int32_t z = ian[a];
    if (z < 1 || z > kMaxZ) beyond_z54();
    const bool vd = ov::scf::has_valence_d(z, dflag);
    if (z <= 2) {
      mark(1, 1);
    } else if (z <= 10) {
      mark(1, 0), mark(4, 1);
    } else if (z <= 18) {
      mark(5, 0), mark(vd ? 9 : 4, 1);
    } else if (z <= 20) {
      mark(9, 0), mark(4, 1);
    } else if (z <= 36) {
      // With a valence 3d shell 9 core functions (1s, 2s, 2p, 3s, 3p) precede 9 valence ones;
      // without it the 5 functions of 3d join the core, giving 14 and 4.
      vd ? (mark(9, 0), mark(9, 1)) : (mark(14, 0), mark(4, 1));
    } else if (z <= 38) {
      mark(18, 0), mark(4, 1);
    } else {
      vd ? (mark(18, 0), mark(9, 1)) : (mark(23, 0), mark(4, 1));
    }
  }
  int64_t nfun = 0;
  for (int32_t k = 0; k < nshell; ++k)
    nfun += function_count(shells[5 * int64_t{k}], shells[5 * int64_t{k} + 4]);
  // The atoms and the shell table are counted independently. Rows of the orbitals are matched to
  // functions by position alone, so a mismatch would put coefficients on wrong functions without
  // any other sign.
  if (at != N || nval != V || nfun != N)
    inconsistent("its shells give " + num(nfun) + " functions and the atoms " + num(at) + " with " + num(nval) +
                 " valence; " + num(N) + " and " + num(V) + " were expected");

  const int64_t core = int64_t{N} - V;
  auto expand = [&](const double* vorb, double* out) {
    const Sq c{out, N};
    const Sq v{const_cast<double*>(vorb), V};
    std::fill(out, out + int64_t{N} * N, 0.0);
    // Valence columns first in place, then moved behind the core columns.
    int64_t k = 0;
    for (int64_t f = 1; f <= N; ++f) {
      if (!mask[f - 1]) continue;
      ++k;
      for (int64_t j = 1; j <= V; ++j) c(f, j) = v(k, j);
    }
    // Runs from the last column down because source and target ranges overlap. With one core
    // function and V = 6, column 6 goes to 7, then 5 to 6; going upwards, column 1 would overwrite
    // column 2 before that was moved.
    for (int64_t j = V; j >= 1; --j)
      for (int64_t f = 1; f <= N; ++f) c(f, j + core) = c(f, j);
    // The first columns still hold valence orbitals after the move and must be cleared before the
    // unit vectors go in.
    for (int64_t j = 1; j <= core; ++j)
      for (int64_t f = 1; f <= N; ++f) c(f, j) = 0.0;
    int64_t col = 0;
    for (int64_t f = 1; f <= N; ++f)
      if (!mask[f - 1]) c(f, ++col) = 1.0;
  };
  if (alpha & 1) expand(va, ca);
  if (uhf & 1) expand(vb, cb);
}

void getmos_(const ov::scf::ProjectionAtoms& atoms, const ov::scf::ProjectionBasis& minimal, int32_t V,
             const ov::scf::ValenceOrbitals& mo, const ov::scf::GetmosWork& w, int32_t dflag, int32_t& flag) {
  const int32_t natoms = atoms.natoms;
  const int32_t* ian = atoms.ian;
  const double* coords = atoms.coords;
  const int32_t nshell = minimal.nshell, N = minimal.n;
  const int32_t *shells = minimal.shells, *first = minimal.first;
  const double *exx = minimal.exx, *cxx = minimal.cxx;
  double *S = w.S, *eig = w.eig, *X = w.X;
  int32_t* mask = w.mask;
  const int32_t uhf = mo.uhf, alpha = mo.alpha;
  const double *va = mo.va, *vb = mo.vb;
  double *ca = mo.ca, *cb = mo.cb;
  flag = 0;
  expndmos_(natoms, ian, nshell, shells, N, V, mask, uhf, alpha, va, vb, ca, cb, dflag);
  ovrlap11_(natoms, ian, coords, nshell, shells, first, exx, cxx, N, S);
  // Replaces the overlap in S by its eigenvectors, the columns of u below.
  ssqeig_ab_(N, S, eig);
  double lmax = 0.0, lmin = 0.0;
  for (int32_t k = 0; k < N; ++k) {
    lmax = k == 0 ? eig[k] : std::max(lmax, eig[k]);
    lmin = k == 0 ? eig[k] : std::min(lmin, eig[k]);
  }
  // A (numerically) singular overlap has no inverse square root.
  if (N > 0 && !(lmin > 1e-12 * lmax)) {
    flag = 1;
    return;
  }
  const Sq u{S, N}, x{X, N};
  for (int64_t i = 1; i <= N; ++i)
    for (int64_t j = 1; j <= i; ++j) {
      double sum = 0.0;
      // S^(-1/2) = U e^(-1/2) U^T. It is symmetric, so only j <= i is summed and the other half
      // mirrored.
      for (int64_t k = 1; k <= N; ++k) sum += u(i, k) * u(j, k) / std::sqrt(eig[k - 1]);
      x(i, j) = x(j, i) = sum;
    }
  // C := S^(-1/2) C through the eigenvector array, which is free now.
  auto transform = [&](double* c) {
    const Sq cc{c, N}, t{S, N};
    for (int64_t j = 1; j <= N; ++j)
      for (int64_t i = 1; i <= N; ++i) {
        double sum = 0.0;
        for (int64_t k = 1; k <= N; ++k) sum += x(i, k) * cc(k, j);
        // The comparison is strict: a coefficient of exactly 0.0001 survives. The cut comes after
        // the transformation, so it also applies to the core columns.
        t(i, j) = std::fabs(sum) < kSmallCoefficient ? 0.0 : sum;
      }
    std::copy(S, S + int64_t{N} * N, c);
  };
  if (alpha & 1) transform(ca);
  if (uhf & 1) transform(cb);
}

void ovrlap11_(int32_t natoms, const int32_t* ian, const double* coords, int32_t nshell, const int32_t* shells,
               const int32_t* first, const double* exx, const double* cxx, int32_t n, double* S) {
  (void)natoms;
  (void)ian;
  std::fill(S, S + int64_t{n} * n, 0.0);
  const Sq s{S, n};
  for (int32_t I = 1; I <= nshell; ++I)
    for (int32_t J = 1; J <= I; ++J) {
      Shell A = shell_of(shells, exx, cxx, coords, I), B = shell_of(shells, exx, cxx, coords, J);
      int32_t fa = first[I - 1], fb = first[J - 1];
      // pair_block needs the lower type first. The first-function indices are swapped along with
      // the shells, so each offset still belongs to its own shell.
      if (A.type() > B.type()) {
        std::swap(A, B);
        std::swap(fa, fb);
      }
      pair_block(A, B, I == J);
      store_block(A, B, [&](int32_t ka, int32_t kb, double v) { s(fa + ka, fb + kb) = s(fb + kb, fa + ka) = v; });
    }
}

void ovrlap12_(const ov::scf::ProjectionAtoms& atoms, const ov::scf::ProjectionBasis& set1,
               const ov::scf::ProjectionBasis& set2, double* S12) {
  const double* coords = atoms.coords;
  const int32_t nshell1 = set1.nshell, nshell2 = set2.nshell, n1 = set1.n, n2 = set2.n;
  const int32_t *shells1 = set1.shells, *shells2 = set2.shells, *first1 = set1.first, *first2 = set2.first;
  const double *exx1 = set1.exx, *exx2 = set2.exx, *cxx1 = set1.cxx, *cxx2 = set2.cxx;
  rysinit_();
  std::fill(S12, S12 + int64_t{n1} * n2, 0.0);
  const Sq s{S12, n1};
  for (int32_t I = 1; I <= nshell1; ++I)
    for (int32_t J = 1; J <= nshell2; ++J) {
      const Shell X = shell_of(shells1, exx1, cxx1, coords, I), Y = shell_of(shells2, exx2, cxx2, coords, J);
      const int32_t fx = first1[I - 1], fy = first2[J - 1];
      // Lower type first; on equal types a pure shell second.
      const bool swapped = X.type() > Y.type() || (X.type() == Y.type() && X.pure() && !Y.pure());
      const Shell& A = swapped ? Y : X;
      const Shell& B = swapped ? X : Y;
      pair_block(A, B, false);
      if (swapped)
        store_block(A, B, [&](int32_t ka, int32_t kb, double v) { s(fx + kb, fy + ka) = v; });
      else
        store_block(A, B, [&](int32_t ka, int32_t kb, double v) { s(fx + ka, fy + kb) = v; });
    }
}

void formmo_(int32_t m, int32_t n, int32_t np, const double* A, double* S12, const double* S, double* work,
             int64_t lwork, double* C, int32_t& flag) {
  flag = 0;
  const int64_t nn = int64_t{n} * n;
  std::fill(C, C + nn, 0.0);
  // A spin without electrons ends here, before the work check and the inversion, with C already
  // zero.
  if (m <= 0) return;
  // P is stored in the first m columns of S12, which has np of them, and the result in m of the n
  // columns of C, so m can exceed neither.
  if (m > np || m > n) {
    flag = 1;
    return;
  }
  memchk_(ov::scf::formmo_work_words(n, m), lwork);
  const int64_t N = n, M = m;
  int32_t* L = reinterpret_cast<int32_t*>(work);
  int32_t* Mv = L + N;
  // The 2n int32 pivots L and Mv take the first n doubles; one more word separates them from the
  // real arrays.
  double* W = work + (2 * N) / 2 + 1;
  double* Q = W + N * M;
  double* Mp = Q + N * M;
  double* V = Mp + M * (M + 1) / 2;
  double* U = V + M * M;
  double* e = U + M * M;

  // S^(-1) in the result array until P is formed.
  std::copy(S, S + nn, C);
  double det = 0.0;
  minv_(C, n, det, L, Mv);
  if (det == 0.0) {
    std::fill(C, C + nn, 0.0);
    flag = 1;
    return;
  }
  // Several views share memory: s12 and p both lie on S12, sinv and c both on C. The loops below
  // depend on their order: w is complete before p overwrites s12, and p is complete before C is
  // cleared for the result.
  const Sq s12{S12, N}, a{const_cast<double*>(A), np}, w{W, N}, sinv{C, N}, s{const_cast<double*>(S), N};
  const Sq p{S12, N}, q{Q, N}, v{V, M}, c{C, N};
  for (int64_t k = 1; k <= M; ++k)
    for (int64_t i = 1; i <= N; ++i) {
      double sum = 0.0;
      for (int64_t j = 1; j <= np; ++j) sum += s12(i, j) * a(j, k);
      w(i, k) = sum;
    }
  for (int64_t k = 1; k <= M; ++k)
    for (int64_t i = 1; i <= N; ++i) {
      double sum = 0.0;
      for (int64_t j = 1; j <= N; ++j) sum += sinv(i, j) * w(j, k);
      p(i, k) = sum;  // over S12, whose first m columns are no longer read
    }
  for (int64_t k = 1; k <= M; ++k)
    for (int64_t i = 1; i <= N; ++i) {
      double sum = 0.0;
      for (int64_t j = 1; j <= N; ++j) sum += s(i, j) * p(j, k);
      q(i, k) = sum;
    }
  const ov::mat::Packed mp{Mp};
  for (int64_t i = 1; i <= M; ++i)
    for (int64_t j = 1; j <= i; ++j) {
      double sum = 0.0;
      for (int64_t k = 1; k <= N; ++k) sum += p(k, i) * q(k, j);
      // P^T S P, the overlap of the projected orbitals among themselves. It is symmetric, and only
      // the lower triangle is kept in packed form.
      mp(i, j) = sum;
    }
  int32_t lindep = 0;
  formv_(m, Mp, V, U, e, lindep);
  // S^(-1) is no longer needed. Clearing here leaves columns m+1 to n zero in the result, and the
  // whole of C zero when the orbitals are dependent; S12 holds P by then in either case.
  std::fill(C, C + nn, 0.0);
  if (lindep) {
    flag = 1;
    return;
  }
  for (int64_t k = 1; k <= M; ++k)
    for (int64_t i = 1; i <= N; ++i) {
      double sum = 0.0;
      for (int64_t l = 1; l <= M; ++l) sum += p(i, l) * v(l, k);
      c(i, k) = sum;
    }
}
