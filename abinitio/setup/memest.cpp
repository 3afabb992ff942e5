#include "abinitio/setup/memest.h"

#include <algorithm>

#include "abinitio/drivers/mp2_direct_step.h"
#include "abinitio/drivers/mp2_gradient.h"
#include "abinitio/mp2/drvmp2.h"
#include "abinitio/mp2/ncore.h"
#include "abinitio/optimise/conopt.h"
#include "abinitio/optimise/numgrad.h"
#include "abinitio/optimise/ovcopt.h"
#include "abinitio/optimise/penopt.h"
#include "abinitio/optimise/readcon.h"

namespace {

constexpr int64_t kIntsPerWord = 2;  // iperf_: 32-bit integers per 8-byte word

struct Shells {
  int64_t prims = 0;       // S: primitives over all shells
  int64_t weighted = 0;    // T: the same, sp shells with both parts counted twice
  int64_t cartesian = 0;   // C: 1, 4, 6 Cartesian functions per s, sp, d shell
  bool d = false;          // a d shell is present
};

Shells count_shells(int32_t nshell, const int32_t* shell_info) {
  Shells s;
  for (int32_t k = 0; k < nshell; ++k) {
    const int32_t* rec = shell_info + 5 * static_cast<int64_t>(k);
    const int32_t type = rec[0], np = rec[1], pure = rec[4];
    s.prims += np;
    s.weighted += (type == 1 && pure == 0) ? 2 * np : np;
    s.cartesian += type == 0 ? 1 : type == 1 ? 4 : 6;
    s.d = s.d || type == 2;
  }
  return s;
}

// The MP2 gradient's work term for n functions (P pairs, C Cartesian) and
// nocc doubly occupied orbitals.  Every division is an integer division.
int64_t gradient_term(int64_t n, int64_t P, int64_t C, int64_t nocc) {
  const int64_t ip = kIntsPerWord, N2 = n * n;
  const int64_t v = n - nocc, g = nocc * (nocc + 1) / 2, h = v * nocc;
  const int64_t L = 3 * C * (C + 1) / 2 + 3 * (P + N2 + n + 1) / ip + 3 * C * C + h * h, M = P * (g + h);
  const int64_t Q = g + h + v * (v + 1) / 2 + L + M;
  return 100 + std::max({Q + N2 + 10, L + M + n + 3 * N2 + P * (n + 1), Q + 3 * h + 10, Q + 203 * h + 20210,
                         Q + 2 * P + 10, L + n * (C + 1) + (C * (C + 1) / 2) * (nocc + h) + 10});
}

// The MP2 work term K for the mp2 option word, with C Cartesian functions.
// Every division is an integer division.
int64_t mp2_term(int32_t nreal, const int32_t* IAN, int64_t n, int64_t P, int32_t nshell, const int32_t* shell_info,
                 const Shells& sh, int32_t charge, int32_t mult, bool open, bool model_set, const int32_t* iopt) {
  const int64_t C = sh.cartesian;
  const int32_t mp2 = iopt[kOptMp2];
  if (mp2 <= 0) return 0;
  // The electron split of the job summary, open shells by the rule of the
  // unrestricted flag.
  int64_t nel = -int64_t{charge};
  for (int32_t i = 0; i < nreal; ++i) nel += IAN[i];
  const int64_t m = mult, half = nel / 2;
  int64_t nocc = half, nbeta = 0;
  if (open) {
    nocc = m % 2 == 0 ? m / 2 + half : half + (m - 1) / 2;
    nbeta = m % 2 == 0 ? half - m / 2 + 1 : half - (m - 1) / 2;
  }
  const int64_t ncore = ncore_(nreal, IAN);
  int64_t K = 0;
  if (model_set) {
    K = 2 * C * C + C * (C + 1) / 2 + 5 * C;
    // The direct MP2 step also holds its cartesian orbitals and bounds, the
    // normalisation block and masks, and needs 20000 free words behind them.
    K = std::max(K, ov::drivers::direct_mp2_step_words(nshell, static_cast<int32_t>(n), static_cast<int32_t>(C),
                                                       sh.d, open));
  } else if (mp2 == 1) {
    if (open) {
      K = (ncore - nocc) * (n + ncore - nbeta) * (ncore - nbeta) * (n + ncore - nocc) + (n + 3) * P + 3 * n;
    } else {
      const int64_t V = (nocc - ncore) * (n + ncore - nocc);
      K = V * (V + 1) / 2 + (n + 4) * P + 3 * n;
    }
  } else if (mp2 == 2) {
    K = 3 * n + (n + P + 3) * P;
  } else {
    K = gradient_term(n, P, C, nocc);
  }
  // An analytic MP2 gradient (restricted, all electrons) runs the gradient
  // stage on every model: the gradient term, raised to what the stage
  // carves, its integral block X included, wherever that is more.
  if (mp2 > 2 && iopt[kOptNumerical] == 0 && !open && nocc >= 1 && nocc <= n) {
    K = std::max(gradient_term(n, P, C, nocc),
                 ov::drivers::mp2_gradient_words(nreal, nshell, shell_info, static_cast<int32_t>(n),
                                                 static_cast<int32_t>(nocc), true));
  }
  // The in-core MP2 step runs on what the job's work leaves it: never less
  // than its driver's plan (the unrestricted layouts for an open shell), so
  // a default job is never short.
  if ((mp2 == 1 || mp2 == 2) && nocc >= ncore && nocc <= n && nbeta >= 0 && nbeta <= n)
    K = std::max(K, ov::mp2::requirement(mp2, static_cast<int32_t>(ncore), static_cast<int32_t>(nocc),
                                         static_cast<int32_t>(open ? nbeta : 0), static_cast<int32_t>(n), open));
  return K;
}

}  // namespace

int64_t memest_(int32_t natoms, int32_t nreal, const int32_t* IAN, int32_t nbf, int32_t nshell,
                const int32_t* shell_info, int32_t nprim, int32_t symflag, int32_t nsymop,
                int32_t charge, int32_t mult, const int32_t* iopt, int32_t model, int32_t mode) {
  const int64_t ip = kIntsPerWord;
  const int64_t n = nbf, nr = nreal, na = natoms, ns = nshell, nops = nsymop;
  const int64_t P = n * (n + 1) / 2, N2 = n * n;
  const bool open = mult > 1 || iopt[kOptUhf] != 0;
  const bool model_set = model != kKeyIncore;
  const Shells sh = count_shells(nshell, shell_info);

  const int64_t A = (5 * ns + 2 * N2 + 4 * P + nr + 1) / ip + sh.prims * sh.prims + 4 * int64_t{nprim};
  const int64_t B = (symflag & 1) ? (2 * nops + 144 * nr + 48 * ns) / ip + 54 * nops + N2 : 0;
  const int64_t D = abelian_subgroup_only(iopt) ? 9751 * nops : 0;
  const int64_t D1 = 2 * P + N2;
  const int64_t pairs3 = 3 * nr * (nr - 1);
  int64_t E;
  if (model_set)
    E = pairs3 / ip + 250000;
  else if (iopt[kOptSmallMem] != 0)
    E = (pairs3 + P + 1) / ip;
  else
    E = pairs3 / ip;
  const int64_t F = 7 * sh.weighted * sh.weighted + 246632 / ip + 18114 / ip + D + 16965;
  const int64_t G = open ? 50 * P + 6 * N2 : 6 * N2 + 30 * P;
  const int64_t H = model_set ? G + F : std::max(G, F);
  const int64_t K = mp2_term(nreal, IAN, n, P, nshell, shell_info, sh, charge, mult, open, model_set, iopt);
  const int64_t W = std::max(H, K);

  const int64_t mode1 = A + B + D1 + E + W + 5000;
  const int64_t Y = nr + 3 * nr * nr * (nr - 1) + (2 * P + N2 + ns + 1) / ip + (open ? 7 * P : 4 * P);
  const int64_t mode2 = iopt[kOptMp2] > 2 ? A + B + D1 + E + std::max(W, Y) + 1000
                                           : A + B + D1 + std::max(E + W, Y) + 1000;
  int64_t value = 0;
  switch (mode) {
    case 1:
      value = mode1;
      break;
    case 2:
      value = mode2;
      break;
    case 3: {
      const int64_t nv = std::max<int64_t>(3 * na - 6, 1);
      int64_t Z = na / ip + nr * (nr + 48) / ip + 3 * nv / ip + 9 * nr + nv * (2 * nv + 9) +
                  na * (9 * na + 12) + 460;
      if (iopt[kOptGdiis] != 0) Z += (nv / 2 + 2) * (nv / 2 + 2) + nv * (3 * (nv / 2) + 3);
      // The optimiser's own blocks come first and the drivers work behind
      // them, so both must fit.  Z covers the unconstrained optimiser; the
      // constrained ones take the blocks of as many constraints as the
      // reader accepts (the count is not known yet), CONSTRAIN alone either
      // method, and numerical gradients numgrad_'s words and single-point
      // energies besides the gradient run's.
      int64_t blocks = Z, drivers = mode2;
      if (const int32_t method = iopt[kOptConstrain]; method != 0) {
        const int32_t m = max_constraints(nreal), n3 = 3 * nreal;
        const int32_t k = gdiis_points(n3, iopt[kOptTsopt] == 1, iopt);
        if (method != 2) blocks = std::max(blocks, conopt_words(nreal, m));
        // penopt_ leaves one word free behind its blocks.
        if (method != 1) blocks = std::max(blocks, penopt_words(nreal, n3, m, k) + 1);
        if (iopt[kOptNumerical] == 1) drivers = numgrad_reserved_words(nreal, nsymop) + std::max(mode1, mode2);
      }
      value = blocks + drivers;
      break;
    }
    case 4:
      value = 4 * nr / ip + (6 / ip + 6) * n + 2 * P + 14 * N2 + A + 2000;
      break;
    default:
      value = 0;
      break;
  }
  return value + iopt[kOptExtraMem] + 1;
}

int64_t readmaxmemory_(int64_t value) { return value > 0 ? value : 0; }

int32_t maxbfn_(const int64_t& words) {
  for (int64_t n = 10; n <= 199; ++n) {
    const int64_t P = n * (n + 1) / 2;
    if (P * (P + 1) / 2 + 2 * P > words) return static_cast<int32_t>(n - 1);
  }
  return 200;
}

int32_t maxbfnc(int64_t words) { return maxbfn_(words); }
