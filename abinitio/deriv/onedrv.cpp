// One-electron part of the energy gradient: shell pairs, primitive pairs and
// the derivative kernels, added to the gradient with the derivative on the
// second centre from translational invariance.
#include <algorithm>
#include <cmath>
#include <string>

#include "abinitio/deriv/onederiv.h"
#include "abinitio/frame/exit.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"

// Sums nuclear attraction, kinetic and overlap derivatives over shell pairs and their primitive
// pairs. onedrv_0_ must allocate the scratch first; onedrv_ then checks its arguments and hands
// over to onedrv_2_. For each primitive pair the Rys roots and weights become one-dimensional
// integrals, then their derivatives, which are contracted with the folded densities. The scratch
// and the static work arrays are shared by all calls, so two calls must not overlap.
OnedrvScratch onedrv_scratch;

namespace {

constexpr double kRootPi = 1.77245385090552;
constexpr double kTwoPi = 6.28318530717958;
constexpr double kRoot3 = 1.73205080756888;
constexpr int32_t kOps = 48;  // image rows per shell
// Pair type by the shell types (0 s, 1 sp, 2 d) of the first and second shell.
constexpr int32_t kPairType[3][3] = {{1, 2, 3}, {0, 4, 5}, {0, 0, 6}};

// True only while every scratch block is allocated for onedrv_scratch.n atoms.
bool g_ready = false;

std::string num(int64_t v) {
  const std::string s = ov::fmt::I(v, 20);
  return s.substr(s.find_first_not_of(' '));
}

[[noreturn]] void stop(const std::string& text) {
  ov::out::write_line("");
  ov::out::write_line("  One-electron gradient: " + text);
  ov::out::write_line("");
  ovexit_(1);
}

// Components (0-based) and basis-function offset of a shell type.
int32_t comp_lo(int32_t t) { return t == 2 ? 4 : 0; }
// An sp shell runs over 0 to 3, its s component together with the three p ones; a d shell runs
// over 4 to 9.
int32_t comp_hi(int32_t t) { return t == 0 ? 0 : (t == 1 ? 3 : 9); }
// The -4 puts component 4, the first of a d shell, on the shell's first basis function.
int32_t comp_offset(int32_t t) { return t == 2 ? -4 : 0; }
double comp_norm(int32_t k) { return k >= 7 ? kRoot3 : 1.0; }

}  // namespace

// Allocates 23 blocks, together 293 words per atom, so 16 atoms take 4688 words.
void onedrv_0_(const int32_t& n) {
  // Words per atom of each block, in the order of slot below.
  constexpr int64_t kPerAtom[23] = {5, 1, 1, 1, 1, 1, 5, 5, 5, 5, 5, 5, 5, 5, 27, 27, 27, 27, 27, 27, 27, 27, 27};
  OnedrvScratch& s = onedrv_scratch;
  ov::deriv::FactorBlocks& f = s.factors;
  double** slot[23] = {&s.wpt,    &s.targ,   &s.charge, &s.cpx_n, &s.cpy_n, &s.cpz_n, &s.roots, &s.weights,
                       &s.dvc,    &s.dva,    &s.cpx,    &s.cpy,   &s.cpz,   &s.p2u,   &f.xint,  &f.yint,
                       &f.zint,   &f.dxc,    &f.dyc,    &f.dzc,   &f.dxa,   &f.dya,   &f.dza};
  // A second set-up (a later, larger job of the process) gives the blocks
  // of the first back before it takes new ones.
  if (g_ready)
    for (int32_t k = 0; k < 23; ++k) {
      // The size comes from s.n, which must still hold the earlier capacity here; it is cleared
      // only after this loop.
      memjunk_(*slot[k], kPerAtom[k] * s.n);
      *slot[k] = nullptr;
    }
  // Cleared before the new requests, so a set-up that ends midway does not leave the scratch
  // marked as ready.
  g_ready = false;
  s.n = 0;
  for (int32_t k = 0; k < 23; ++k) *slot[k] = memgrab_(kPerAtom[k] * n, "ONEDRV", 1);
  s.n = n;
  g_ready = true;
}

// Makes its checks before onedrv_2_ zeroes the gradient, so a refused call leaves the caller's
// array as it was. The atom count is bounded because the scratch is sized per atom.
void onedrv_(const OnedrvArgs& args) {
  if (!g_ready) stop("the scratch arrays are used before they were set up");
  if (args.natoms > onedrv_scratch.n)
    stop(num(args.natoms) + " atoms exceed the capacity of " + num(onedrv_scratch.n) + " atoms");
  for (int64_t k = 0; k < 3 * static_cast<int64_t>(args.natoms); ++k)
    if (!std::isfinite(args.coords[k])) stop("the coordinates of atom " + num(k / 3 + 1) + " are not finite numbers");
  onedrv_2_(args, onedrv_scratch);
}

void onedrv_2_(const OnedrvArgs& g, const OnedrvScratch& s) {
  using namespace ov::deriv;
  const int32_t nat = g.natoms, nsh = g.nshell;
  for (int64_t k = 0; k < 3 * static_cast<int64_t>(nat); ++k) g.gradient[k] = 0.0;
  // Only the lowest bit counts, so 1 and -1 both switch a flag on.
  const bool open = (g.open_shell & 1) != 0, use_sym = (g.use_sym & 1) != 0;
  // Shell and word numbers are 1-based. Word 1 is the type, 2 the number of primitives, 3 the
  // first primitive and 4 the atom.
  auto word = [&](int32_t sh, int32_t w) { return g.shell_info[5 * (sh - 1) + (w - 1)]; };
  static double pfac[100], wfac[100], cof[129], cpair[7], hpow[6];
  const FactorBlocks& fb = s.factors;
  const PointGeometry pts{s.cpx, s.cpy, s.cpz, s.p2u};
  for (int32_t I = 1; I <= nsh; ++I)
    for (int32_t J = 1; J <= I; ++J) {
      const int32_t sa = word(J, 1) < word(I, 1) ? J : I, sb = sa == I ? J : I;
      const int32_t neq = sa != sb ? -1 : 0;
      double symfac = 1.0;
      if (use_sym) {
        // The key does not depend on the order of the two shells: with nsh = 6, shells 1 and 2
        // give max(13, 8) = 13 either way.
        const int64_t key = std::max(int64_t{nsh} * sb + sa, int64_t{nsh} * sa + sb);
        int32_t count = 1;
        bool skip = false;
        // Of a set of equivalent pairs only the one with the largest key is computed. Operations
        // that map the pair onto itself are counted, starting from 1 for the identity: with four
        // operations and a count of 2 the weight is 1/2, so completing over the operations counts
        // each of the two equivalent pairs once.
        for (int32_t op = 2; op <= g.nop && !skip; ++op) {
          const int64_t ia = g.shell_images[(op - 1) + kOps * (sa - 1)], ib = g.shell_images[(op - 1) + kOps * (sb - 1)];
          const int64_t k2 = std::max(int64_t{nsh} * ib + ia, int64_t{nsh} * ia + ib);
          if (k2 > key) skip = true;
          if (k2 == key) ++count;
        }
        if (skip) continue;
        symfac = 1.0 / count;
      }
      const int32_t ta = word(sa, 1), tb = word(sb, 1);
      const int32_t ityp = kPairType[ta][tb];
      const int32_t nroots = pair_roots(ityp);
      const int32_t fa = g.first_bf[sa - 1], fbf = g.first_bf[sb - 1];
      const int32_t atA = word(sa, 4), atB = word(sb, 4);
      const double* A = g.coords + 3 * (atA - 1);
      const double* B = g.coords + 3 * (atB - 1);
      const double ab[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
      const double ab2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
      double dsa[3] = {0, 0, 0}, dta[3] = {0, 0, 0}, sumA[3] = {0, 0, 0}, sumB[3] = {0, 0, 0};
      // Densities folded with the normalisation and the factor 2 of mu != nu.
      for (int32_t ka = comp_lo(ta); ka <= comp_hi(ta); ++ka)
        for (int32_t kb = (neq ? comp_lo(tb) : ka); kb <= comp_hi(tb); ++kb) {
          const int32_t mu = fa + comp_offset(ta) + ka, nu = fbf + comp_offset(tb) + kb;
          const int64_t at = g.pair_index[(mu - 1) + static_cast<int64_t>(g.nbf) * (nu - 1)] - 1;
          const double d = open ? g.density[at] + g.beta_density[at] : g.density[at];
          // In a shell with itself kb starts at ka, so an off-diagonal pair is met once and the 2
          // supplies its mirror image. An s function with component 7 gets 2 * 1.732 = 3.464.
          const double f = (mu == nu ? 1.0 : 2.0) * comp_norm(ka) * comp_norm(kb);
          pfac[kb + 10 * ka] = f * d;
          wfac[kb + 10 * ka] = f * g.wdensity[at];
        }
      const int32_t pa0 = word(sa, 3), pa1 = pa0 + word(sa, 2) - 1;
      const int32_t pb0 = word(sb, 3), pb1 = pb0 + word(sb, 2) - 1;
      // Both primitive loops run over their full ranges even for a shell with itself, so no factor
      // for i != j is needed.
      for (int32_t i = pa0; i <= pa1; ++i) {
        const double a = g.exx[i - 1], sA = g.cwork[4 * (i - 1)], pA = g.cwork[4 * (i - 1) + 1];
        for (int32_t j = pb0; j <= pb1; ++j) {
          const double b = g.exx[j - 1], sB = g.cwork[4 * (j - 1)], pB = g.cwork[4 * (j - 1) + 1];
          const double p = a + b, rp = 1.0 / p;
          const double rootpi_p = std::sqrt(rp) * kRootPi;
          const double h = 0.5 * rp;
          // For p = 2, h is 0.25 and the six entries are 0.25, 0.0625, 0.1875, 0.015625, 0.09375
          // and 0.00390625.
          hpow[0] = h;
          hpow[1] = h * h;
          hpow[2] = 3.0 * h * h;
          hpow[3] = h * h * h;
          hpow[4] = 6.0 * h * h * h;
          hpow[5] = h * h * h * h;
          double P[3], PA[3], PB[3], gab[3];
          for (int32_t q = 0; q < 3; ++q) {
            // P is the exponent-weighted centre. With a = 1, b = 3, A = 0 and B = 1 it lies at
            // 0.75, PA is 0.75, PB is -0.25 and gab is 1.5, the derivative of the exponent of eab
            // with respect to A.
            P[q] = (b * B[q] + a * A[q]) * rp;
            PA[q] = P[q] - A[q];
            PB[q] = P[q] - B[q];
            gab[q] = 2.0 * a * b * rp * ab[q];
          }
          cpair[0] = sA * sB;
          cpair[1] = sA * pB;
          cpair[2] = sA * sB;
          cpair[3] = pA * sB;
          cpair[4] = pA * pB;
          cpair[5] = pA * sB;
          cpair[6] = sA * sB;
          const double eab = std::exp(-b * (a * ab2) * rp);
          const double pref = kTwoPi * rp * eab;
          formcone_(PA, PB, cof, ityp);
          for (int32_t c = 0; c < nat; ++c) {
            const double* C = g.coords + 3 * c;
            // The minus sign is that of the attraction; a nucleus of charge 0 gets zero weights
            // and so adds nothing.
            s.charge[c] = -(g.charges[c] * pref);
            s.cpx_n[c] = C[0] - P[0];
            s.cpy_n[c] = C[1] - P[1];
            s.cpz_n[c] = C[2] - P[2];
            s.targ[c] = p * (s.cpx_n[c] * s.cpx_n[c] + s.cpy_n[c] * s.cpy_n[c] + s.cpz_n[c] * s.cpz_n[c]);
          }
          rysg_(nat, s.targ, s.roots, s.weights, nroots);
          // Roots and weights lie five apart per nucleus whatever nroots is, while the kernels'
          // arrays are packed without gaps: with nroots = 2 the second nucleus is read from index
          // 5 and written from index 2.
          for (int32_t c = 0, k = 0; c < nat; ++c)
            for (int32_t r = 0; r < nroots; ++r, ++k) {
              s.wpt[k] = s.weights[5 * c + r] * s.charge[c];
              s.p2u[k] = 2.0 * p * s.roots[5 * c + r];
              s.cpx[k] = s.cpx_n[c];
              s.cpy[k] = s.cpy_n[c];
              s.cpz[k] = s.cpz_n[c];
            }
          xyzone_(cof, cof + 43, cof + 86, hpow, s.cpx, s.cpy, s.cpz, s.wpt, s.p2u, ityp, nat, fb.xint, fb.yint, fb.zint);
          dxyzone_(pts, a * rp, b * rp, hpow, gab, ityp, nat, fb);
          derv_(s.dvc, s.dva, cpair, ityp, neq, nat, fb, pfac);
          for (int32_t c = 0; c < nat; ++c)
            for (int32_t q = 0; q < 3; ++q) {
              // symfac is applied here for the nuclei, but to sumA and sumB only after the
              // primitive loops, so each term is scaled once.
              g.gradient[3 * c + q] += symfac * s.dvc[3 * c + q];
              sumA[q] += s.dva[3 * c + q];
              sumB[q] -= s.dvc[3 * c + q] + s.dva[3 * c + q];
            }
          derst_(dsa, dta, rootpi_p, hpow, cof, cof + 43, cof + 86, eab, a, cpair, wfac, pfac, ityp, neq);
        }
      }
      for (int32_t q = 0; q < 3; ++q) {
        // Overlap and kinetic terms enter the two centres with opposite signs and cancel when both
        // shells sit on one atom. dsa is subtracted, as the overlap is in the energy sum P (T + V)
        // - sum W S.
        g.gradient[3 * (atA - 1) + q] += symfac * (dta[q] + sumA[q] - dsa[q]);
        g.gradient[3 * (atB - 1) + q] += symfac * (sumB[q] - dta[q] + dsa[q]);
      }
    }
}
