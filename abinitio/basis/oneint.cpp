// One-electron integral driver: shell pairs, primitive pairs, the kernels of
// overlap, kinetic energy and attraction, and the store into the packed S and
// H = T + V.
#include "abinitio/basis/oneint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "abinitio/basis/tables.h"
#include "abinitio/frame/exit.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/format.h"
#include "utils/output.h"

// Shared by the driver and its kernels: oneint_ clears s, t and v for each shell pair, getv_ adds
// to v and reads the factors formf_ left here. Calls of oneint_ must therefore not overlap.
OneIntBlocks oneint_blocks;

namespace {

using ov::oneint::blk;

using ov::symmetry::kMaxOps;  // operations per shell in shell_images
constexpr double kRootPi = 1.77245385090552;
constexpr double kTwoPi = 6.28318530717958;
constexpr double kRoot3 = 1.73205080756888;

// Twenty characters hold every int64_t, sign included, so the field cannot overflow; the leading
// blanks are then cut.
std::string num(int64_t v) {
  const std::string s = ov::fmt::I(v, 20);
  return s.substr(s.find_first_not_of(' '));
}

// Callers rely on this not returning: the checks in oneint_ have no other way out. Code 3 is used
// for an unsupported shell type, 1 otherwise.
[[noreturn]] void stop(const std::string& text, int32_t code = 1) {
  ov::out::write_line("");
  ov::out::write_line("  One-electron integrals: " + text);
  ov::out::write_line("");
  ovexit_(code);
}

template <class T>
void need(std::span<T> a, int64_t n, const char* what) {
  // Compared in 64 bits, so that sizes such as nbf * nbf do not wrap. A longer array is accepted.
  if (static_cast<int64_t>(a.size()) < n)
    stop(std::string(what) + " holds " + num(static_cast<int64_t>(a.size())) + " entries, " + num(n) + " needed");
}

// Word w (1-5) of shell k (1-based).
int32_t word(std::span<const int32_t> shell_info, int32_t k, int w) { return shell_info[5 * (k - 1) + (w - 1)]; }

// A marked sp shell is a p shell (from component 2); a marked d shell the
// five pure functions (from component 6, after U).
int32_t first_component(int32_t type, int32_t pure) {
  // The components are numbered s 1, p 2-4, d 5-10, where 5-7 are the squares and 8-10 the mixed
  // ones.
  if (type == 0) return 1;
  if (type == 1) return pure ? 2 : 1;
  return pure ? 6 : 5;
}
// Must agree with first_component: first + count - 1 is the shell's last component, 4 for sp and
// p, 10 for both d forms (5 + 6 - 1, 6 + 5 - 1).
int32_t function_count(int32_t type, int32_t pure) {
  if (type == 0) return 1;
  if (type == 1) return pure ? 3 : 4;
  return pure ? 5 : 6;
}
// The type has to be tested too, because the same mark on an sp shell means p only.
bool pure_d(int32_t type, int32_t pure) { return type == 2 && pure != 0; }

int32_t pair_class(int32_t ta, int32_t tb) {
  // Symmetric in the two types, so the swap in oneint_ does not change the class: s-s 1, s-sp 2,
  // s-d 3, sp-sp 4, sp-d 5, d-d 6. Types outside 0-2 must have been refused before this lookup.
  static constexpr int32_t kClass[3][3] = {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}};
  return kClass[ta][tb];
}

// Component scale of the Cartesian store: the mixed d components carry
// sqrt(3) on top of the x^2 normalisation of the d coefficient.
double ncart(int32_t c) { return c >= 8 ? kRoot3 : 1.0; }

// U(k, i): weight of Cartesian component k in pure function i (column 5 is
// the spherical combination the pure mark drops).
void fill_u(double* U) {
  // Rows and columns 1-4 stay zero, so U may be applied only to a side that is a d shell.
  std::fill(U, U + 100, 0.0);
  U[blk(5, 5)] = U[blk(6, 5)] = U[blk(7, 5)] = 0.4472135956;
  // Two normalised squares overlap by 1/3, which fixes the weights: for this column 1 + 1/4 + 1/4
  // - 1/3 - 1/3 + 1/6 = 1.
  U[blk(5, 6)] = U[blk(6, 6)] = -0.5;
  U[blk(7, 6)] = 1.0;
  U[blk(5, 7)] = 0.86602540378444;
  U[blk(6, 7)] = -0.86602540378444;
  U[blk(8, 8)] = U[blk(9, 9)] = U[blk(10, 10)] = kRoot3;
}

}  // namespace

// Each shell pair is summed over its primitive pairs into the shared 10 x 10 blocks, taken to pure
// d functions where marked, scaled, and stored through pair_index. Indices in the tables are
// 1-based throughout. With symmetry on, S and H come back as a skeleton that the caller has to
// complete.
void oneint_(const int32_t& pured, const int32_t& natoms, std::span<const int32_t> ian,
             std::span<const double> coords, const int32_t& nshell, std::span<const int32_t> shell_info,
             std::span<const int32_t> first_bf, std::span<const double> exx, std::span<const double> coef,
             const int32_t& nbf, std::span<const int32_t> pair_index, const ov::oneint::OneIntSymmetry& symmetry,
             std::span<double> S, std::span<double> H, const ov::oneint::OneIntScratch& scratch) {
  const int32_t symflag = symmetry.symflag, nops = symmetry.nops;
  const std::span<const int32_t> shell_images = symmetry.shell_images;
  const std::span<double> cpx = scratch.cpx, cpy = scratch.cpy, cpz = scratch.cpz, cpx2 = scratch.cpx2,
                          cpy2 = scratch.cpy2, cpz2 = scratch.cpz2, zc = scratch.zc, targ = scratch.targ,
                          wc = scratch.wc, fboys = scratch.fboys;
  const std::span<int32_t> iw = scratch.iw;
  (void)pured;  // each shell's own mark decides its form
  // Only the lowest bit of symflag counts; with it clear, nops and the shell images are neither
  // checked nor read.
  const bool use_sym = (symflag & 1) != 0;
  const int64_t npacked = ov::mat::packed_size(nbf);

  // ---- everything is checked before anything is written ----
  if (natoms < 0 || nshell < 0 || nbf < 0)
    stop("negative count of atoms (" + num(natoms) + "), shells (" + num(nshell) + ") or functions (" + num(nbf) +
         ")");
  if (use_sym && (nops < 1 || nops > kMaxOps))
    stop(num(nops) + " symmetry operations; 1 to " + num(kMaxOps) + " are supported");
  need(ian, natoms, "the atomic-number array");
  need(coords, 3 * int64_t{natoms}, "the coordinate array");
  need(shell_info, 5 * int64_t{nshell}, "the shell table");
  need(first_bf, nshell, "the first-function list");
  need(pair_index, int64_t{nbf} * nbf, "the pair-index table");
  if (use_sym) need(shell_images, kMaxOps * int64_t{nshell}, "the shell-image table");
  need(S, npacked, "the overlap matrix");
  need(H, npacked, "the core-Hamiltonian matrix");
  const char* scratch_name[9] = {"scratch array 17", "scratch array 18", "scratch array 19",
                                 "scratch array 20", "scratch array 21", "scratch array 22",
                                 "scratch array 23", "scratch array 24", "scratch array 25"};
  const std::span<double> per_atom[9] = {cpx, cpy, cpz, cpx2, cpy2, cpz2, zc, targ, wc};
  for (int k = 0; k < 9; ++k) need(per_atom[k], natoms, scratch_name[k]);
  need(fboys, 5 * int64_t{natoms}, "scratch array 26");
  need(iw, 2 * int64_t{natoms}, "scratch array 27");
  // Holds pointers into the scratch arrays, so it is built once and sees the values each primitive
  // pair writes there.
  const ov::oneint::NuclearTerms nuclei{natoms,     wc.data(),   fboys.data(), cpx.data(), cpy.data(),
                                        cpz.data(), cpx2.data(), cpy2.data(),  cpz2.data()};

  // A pass of its own, ahead of the other shell checks, since function_count takes every type
  // other than 0 and 1 for d.
  for (int32_t k = 1; k <= nshell; ++k) {
    const int32_t type = word(shell_info, k, 1);
    if (type < 0 || type > 2)
      stop("shell " + num(k) + " has type " + num(type) + "; only s, sp and d shells are supported", 3);
  }
  for (int32_t k = 1; k <= nshell; ++k) {
    const int32_t type = word(shell_info, k, 1), np = word(shell_info, k, 2), first = word(shell_info, k, 3);
    const int32_t atom = word(shell_info, k, 4), pure = word(shell_info, k, 5);
    // Formed in 64 bits: first + np could pass the 32-bit range in a damaged table.
    const int64_t last = int64_t{first} + np - 1;
    if (np < 1 || first < 1 || last > static_cast<int64_t>(exx.size()) ||
        4 * last > static_cast<int64_t>(coef.size()))
      stop("the primitives of shell " + num(k) + " lie outside the exponent or coefficient arrays");
    if (atom < 1 || atom > natoms) stop("shell " + num(k) + " sits on atom " + num(atom) + " of " + num(natoms));
    const int64_t f0 = first_bf[k - 1];
    if (f0 < 1 || f0 + function_count(type, pure) - 1 > nbf)
      stop("the functions of shell " + num(k) + " lie outside the " + num(nbf) + " basis functions");
    // The negated comparison also catches NaN, which fails every ordering test; isfinite then
    // catches infinity.
    for (int64_t p = first; p <= last; ++p)
      if (!(exx[p - 1] > 0.0) || !std::isfinite(exx[p - 1]))
        stop("exponent " + num(p) + " of shell " + num(k) + " is not a positive number");
  }
  for (int32_t a = 0; a < natoms; ++a)
    for (int d = 0; d < 3; ++d)
      if (!std::isfinite(coords[3 * a + d])) stop("the coordinates of atom " + num(a + 1) + " are not finite numbers");
  // The store indexes S and H with these values unchecked, so each must lie within 1 to npacked.
  for (int64_t k = 0; k < int64_t{nbf} * nbf; ++k)
    if (pair_index[k] < 1 || pair_index[k] > npacked) stop("the pair-index table holds " + num(pair_index[k]));
  if (use_sym)
    for (int32_t k = 0; k < nshell; ++k)
      for (int32_t g = 0; g < nops; ++g) {
        const int32_t img = shell_images[int64_t{k} * kMaxOps + g];
        if (img < 1 || img > nshell) stop("the shell-image table holds shell " + num(img));
      }

  // ---- the integrals ----
  rysinit_();
  for (int32_t a = 0; a < natoms; ++a) zc[a] = ian[a];
  // Pairs skipped by symmetry are never stored, so their elements must already be zero. Entries
  // beyond npacked are left alone.
  std::fill(S.begin(), S.begin() + npacked, 0.0);
  std::fill(H.begin(), H.begin() + npacked, 0.0);
  double U[100], M[100];
  fill_u(U);
  double CX[33] = {}, CY[33] = {}, CZ[33] = {};
  OneIntBlocks& bk = oneint_blocks;
  // Independent of the order of p and q, and unique while both lie in 1 to nshell: with 4 shells,
  // (1, 3) gives 13 and (1, 4) gives 17.
  auto pair_number = [&](int64_t p, int64_t q) { return std::min(p, q) + std::max(p, q) * nshell; };

  for (int32_t I = 1; I <= nshell; ++I)
    for (int32_t J = 1; J <= I; ++J) {
      // The lower type goes first, so the kernels meet s-d but never d-s. This also means that A
      // can be smaller than B.
      int32_t A = I, B = J;
      if (word(shell_info, I, 1) > word(shell_info, J, 1)) std::swap(A, B);

      // Only the representative (largest pair number) of a set of pairs that
      // the operations carry into each other is computed, times the set size.
      double omega = 1.0;
      // Operation 1 is counted as the identity, hence the start at 1 and the loop from 2. Example:
      // 4 operations, 4 shells, two of them exchanging shells 3 and 4. Pair (1, 3) meets 17 > 13
      // and is dropped; (1, 4) is kept with counter 2, so omega = 4 / 2 = 2 stands for both.
      if (use_sym) {
        const int64_t q = pair_number(A, B);
        int32_t counter = 1;
        bool representative = true;
        for (int32_t g = 2; g <= nops && representative; ++g) {
          const int64_t qg = pair_number(shell_images[int64_t{A - 1} * kMaxOps + g - 1],
                                         shell_images[int64_t{B - 1} * kMaxOps + g - 1]);
          if (qg > q) representative = false;
          if (qg == q) ++counter;
        }
        if (!representative) continue;
        omega = static_cast<double>(nops) / static_cast<double>(counter);
      }

      // Zero marks a shell paired with itself; the kernels then form only components b >= a.
      const int32_t same = std::abs(A - B);
      const int32_t ta = word(shell_info, A, 1), tb = word(shell_info, B, 1);
      const int32_t pa = word(shell_info, A, 5), pb = word(shell_info, B, 5);
      const int32_t cls = pair_class(ta, tb);
      // Offsets one below the first index, so that adding the 1-based kA or kB gives the function
      // or component. A pure d shell has start 5 and runs over 6 to 10.
      const int32_t offA = first_bf[A - 1] - 1, offB = first_bf[B - 1] - 1;
      const int32_t startA = first_component(ta, pa) - 1, startB = first_component(tb, pb) - 1;
      const int32_t nA = function_count(ta, pa), nB = function_count(tb, pb);
      const int32_t pA0 = word(shell_info, A, 3), pA1 = pA0 + word(shell_info, A, 2) - 1;
      const int32_t pB0 = word(shell_info, B, 3), pB1 = pB0 + word(shell_info, B, 2) - 1;
      const double* ca = &coords[3 * int64_t{word(shell_info, A, 4) - 1}];
      const double* cb = &coords[3 * int64_t{word(shell_info, B, 4) - 1}];
      const double ab2 = (ca[0] - cb[0]) * (ca[0] - cb[0]) + (ca[1] - cb[1]) * (ca[1] - cb[1]) +
                         (ca[2] - cb[2]) * (ca[2] - cb[2]);

      // Cleared per shell pair, not per primitive pair, because the contraction is the sum the
      // kernels build up here.
      std::fill(bk.s, bk.s + 100, 0.0);
      std::fill(bk.t, bk.t + 100, 0.0);
      std::fill(bk.v, bk.v + 100, 0.0);

      // Both orders of two different primitives are needed even when A and B are the same shell.
      for (int32_t ka = pA0; ka <= pA1; ++ka)
        for (int32_t kb = pB0; kb <= pB1; ++kb) {
          const double aA = exx[ka - 1], aB = exx[kb - 1];
          const double p = aA + aB;
          const double rp = 1.0 / p;
          const double R = kRootPi * std::sqrt(rp);
          const double h = 0.5 * rp;
          // With h = 1/(2p), entries 0, 1, 3 and 5 are h to the powers 1 to 4, which getv_ picks
          // by position; the order is fixed.
          const double FB[6] = {h, h * h, 3.0 * h * h, h * h * h, 6.0 * h * h * h, h * h * h * h};
          const double twop = 2.0 * p;
          double P[3], PA[3], PB[3];
          for (int d = 0; d < 3; ++d) {
            P[d] = (aA * ca[d] + aB * cb[d]) * rp;
            PA[d] = P[d] - ca[d];
            PB[d] = P[d] - cb[d];
          }
          // The product of two Gaussians is one Gaussian at P times this factor: exponents 1 and 1
          // at a squared distance of 2 give exp(-1).
          const double K = std::exp(-rp * aA * aB * ab2);
          const double Kv = kTwoPi * rp * K;
          const double cA1 = coef[4 * int64_t{ka - 1}], cA2 = coef[4 * int64_t{ka - 1} + 1];
          const double cB1 = coef[4 * int64_t{kb - 1}], cB2 = coef[4 * int64_t{kb - 1} + 1];
          // getv_ picks an entry by product_index(a, b). Only the first two of a primitive's four
          // working coefficients enter.
          const double W[7] = {cA1 * cB1, cA1 * cB2, cA1 * cB1, cA2 * cB1, cA2 * cB2, cA2 * cB1, cA1 * cB1};
          // P moves with every primitive pair, so all distances are formed anew. targ is the Boys
          // argument p |C - P|^2; the minus sign in wc makes the attraction negative.
          for (int32_t c = 0; c < natoms; ++c) {
            cpx[c] = coords[3 * c] - P[0];
            cpy[c] = coords[3 * c + 1] - P[1];
            cpz[c] = coords[3 * c + 2] - P[2];
            cpx2[c] = cpx[c] * cpx[c];
            cpy2[c] = cpy[c] * cpy[c];
            cpz2[c] = cpz[c] * cpz[c];
            targ[c] = p * (cpx2[c] + cpy2[c] + cpz2[c]);
            wc[c] = -zc[c] * Kv;
          }
          // The order is binding: getcc_ fills the tables the others read, formf_ leaves the
          // factors getv_ takes from the blocks, and ryspol_ supplies the Boys values.
          getcc_(PA, PB, CX, CY, CZ, cls);
          formf_(FB, CX, CY, CZ, cls, same);
          ryspol_(targ.data(), fboys.data(), cls, natoms, cpx.data(), cpy.data(), cpz.data(), cpx2.data(),
                  cpy2.data(), cpz2.data(), iw.data());
          getv_(FB, CX, CY, CZ, twop, W, cls, same, nuclei);
          getst_(R, FB, CX, CY, CZ, K, aA, W, cls, same);
        }

      // Pure d sides go through U (which carries the sqrt(3) of the mixed
      // components); Cartesian sides keep their component scales.
      const bool uA = pure_d(ta, pa), uB = pure_d(tb, pb);
      if (uA || uB) {
        // T is folded into V so that only two blocks need transforming; clearing it keeps the sum
        // in the final store right.
        for (int k = 0; k < 100; ++k) bk.v[k] += bk.t[k];
        std::fill(bk.t, bk.t + 100, 0.0);
        // The products below need the full square, but a shell with itself has only b >= a filled.
        if (same == 0)
          for (int a = 1; a <= 10; ++a)
            for (int b = a + 1; b <= 10; ++b) {
              bk.s[blk(a, b)] = bk.s[blk(b, a)];
              bk.v[blk(a, b)] = bk.v[blk(b, a)];
            }
        // Rows belong to B and columns to A: U on the right transforms A, its transpose on the
        // left B. With one pure side the result is in M and must be copied back.
        for (double* blkp : {bk.s, bk.v}) {
          if (uA && uB) {
            sqmply_(10, M, blkp, U);
            tsqmply_(10, blkp, U, M);
          } else {
            if (uB)
              tsqmply_(10, M, U, blkp);
            else
              sqmply_(10, M, blkp, U);
            std::copy(M, M + 100, blkp);
          }
        }
      }
      for (int32_t kB = 1; kB <= nB; ++kB) {
        const int32_t rB = startB + kB, fB = offB + kB;
        // Example: two Cartesian xy components each bring sqrt(3), a factor of 3 in all. A pure
        // side skips this because U already holds it.
        const double cB = uB ? omega : omega * ncart(rB);
        // For a shell with itself only kA <= kB is stored, the half the kernels fill.
        const int32_t lastA = same == 0 ? kB : nA;
        for (int32_t kA = 1; kA <= lastA; ++kA) {
          const int32_t rA = startA + kA, fA = offA + kA;
          const double c = uA ? cB : cB * ncart(rA);
          const int64_t m = pair_index[(fA - 1) + int64_t{fB - 1} * nbf];
          // Assigned, not added: a pair of functions belongs to just one shell pair, and its
          // primitive sum is complete here.
          S[m - 1] = c * bk.s[blk(rB, rA)];
          H[m - 1] = c * (bk.v[blk(rB, rA)] + bk.t[blk(rB, rA)]);
        }
      }
    }
}
