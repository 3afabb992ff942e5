/*
 * Walks the shell quartets with I >= J, K >= L and (K,L) not beyond (I,J), passing over shells of
 * type above 1. Each surviving quartet is reordered, given a block of density factors, run through
 * the kernel of its class and added to the gradient of its four atoms. The input checks come
 * first, so a refused job leaves the gradient as it was. Factors and derivatives pass through one
 * DerivWork that each quartet overwrites. Without a caller's storage this is a static shared
 * between calls, so such calls must not overlap.
 */
#include "abinitio/deriv/twldrv.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/symmetry/group_search.h"

namespace ov::deriv {

int64_t symmetry_key(int64_t p, int64_t q, int64_t nshell) {
  // The larger of the two orders makes the key independent of which pair stands first: with 2
  // shells, pairs 3 and 5 give max(3 + 4 * 5, 5 + 4 * 3) = 23.
  const int64_t n2 = nshell * nshell;
  return std::max(p + n2 * q, q + n2 * p);
}

bool planar_quartet(const double* coords, const int32_t* atoms) {
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t q = p + 1; q < 4; ++q)
      if (std::fabs(coords[3 * (atoms[p] - 1) + 1] - coords[3 * (atoms[q] - 1) + 1]) > 1e-5) return false;
  return true;
}

}  // namespace ov::deriv

namespace {

using ov::deriv::DerivWork;
using ov::deriv::KernelArgs;
using ov::deriv::TwoElectronDerivArgs;

[[noreturn]] void refuse(const std::string& text) { ovexits_(1, text.c_str(), -1); }

void check_input(const TwoElectronDerivArgs& a) {
  if (a.nop < 1 || a.nop > ov::symmetry::kMaxOps)
    refuse("s/sp derivatives: " + std::to_string(a.nop) + " symmetry operations, at most " +
           std::to_string(ov::symmetry::kMaxOps) + " are possible");
  for (int32_t s = 1; s <= a.nshell; ++s) {
    const int32_t atom = a.shell_info[5 * (s - 1) + 3];
    // Only atoms that carry a shell are checked; a NaN would otherwise pass planar_quartet, whose
    // comparisons are false for it.
    for (int32_t q = 0; q < 3; ++q)
      if (!std::isfinite(a.coords[3 * (atom - 1) + q]))
        refuse("s/sp derivatives: atom " + std::to_string(atom) + " has a coordinate that is not a finite number");
  }
}

int32_t shell_type(const TwoElectronDerivArgs& a, int32_t s) { return a.shell_info[5 * (s - 1)]; }
int32_t shell_atom(const TwoElectronDerivArgs& a, int32_t s) { return a.shell_info[5 * (s - 1) + 3]; }
int32_t pair_of(const TwoElectronDerivArgs& a, int32_t p, int32_t q) {
  return a.pair_index[(p - 1) + static_cast<int64_t>(a.nshell) * (q - 1)];
}

// Symmetry weight 1/R, or 0 when another member of the orbit is computed.
double orbit_weight(const TwoElectronDerivArgs& a, const int32_t* s) {
  // The orbit member with the largest key is computed. If 2 of 8 operations keep the key, identity
  // included, the weight is 1/2, because completing the gradient with all 8 reaches each of the 4
  // members twice.
  const int64_t c0 = ov::deriv::symmetry_key(pair_of(a, s[0], s[1]), pair_of(a, s[2], s[3]), a.nshell);
  double r = 1.0;
  for (int32_t op = a.nop; op >= 2; --op) {
    int32_t m[4];
    for (int32_t c = 0; c < 4; ++c) m[c] = a.shell_map[(op - 1) + ov::symmetry::kMaxOps * (s[c] - 1)];
    const int64_t c1 = ov::deriv::symmetry_key(pair_of(a, m[0], m[1]), pair_of(a, m[2], m[3]), a.nshell);
    if (c1 > c0) return 0.0;
    if (c1 == c0) r += 1.0;
  }
  return 1.0 / r;
}

// Adds f Gamma to the quartet's factors, first functions fb and counts n.
void add_gamma(const ov::intbase::PackedGamma& g, const int32_t* fb, const int32_t* n, double f, DerivWork& w) {
  // The maximum is taken anew over the sums, since Gamma can raise or cancel the density part and
  // the screen in quartet() relies on it.
  double top = 0.0;
  for (int32_t a = 0; a < n[0]; ++a)
    for (int32_t b = 0; b < n[1]; ++b)
      for (int32_t c = 0; c < n[2]; ++c)
        for (int32_t d = 0; d < n[3]; ++d) {
          double& v = w.dfac[64 * a + 16 * b + 4 * c + d];
          v += f * g.at(fb[0] + a, fb[1] + b, fb[2] + c, fb[3] + d);
          top = std::max(top, std::fabs(v));
        }
  w.dfmax = top;
}

// One canonical quartet (I J|K L) with factor f.
void quartet(const TwoElectronDerivArgs& a, DerivWork& w, int32_t I, int32_t J, int32_t K, int32_t L, double f) {
  const int32_t tI = shell_type(a, I), tJ = shell_type(a, J), tK = shell_type(a, K), tL = shell_type(a, L);
  int32_t s[4] = {I, J, K, L};
  // Puts sp before s within each pair and the pair with more sp shells first, the order the class
  // formula and kernels expect. The integral is unchanged by these swaps, so f still holds.
  if (tI < tJ) std::swap(s[0], s[1]);
  if (tK < tL) std::swap(s[2], s[3]);
  if (tI + tJ < tK + tL) {
    std::swap(s[0], s[2]);
    std::swap(s[1], s[3]);
  }
  int32_t n[4], atoms[4];
  for (int32_t c = 0; c < 4; ++c) {
    n[c] = 3 * shell_type(a, s[c]) + 1;
    atoms[c] = shell_atom(a, s[c]);
  }
  // With n = 4 for sp and 1 for s this numbers the classes 1 to 6; the doubled third term
  // separates (sp sp|s s), 9 / 3 = 3, from (sp s|sp s), 12 / 3 = 4.
  const int32_t cls = (n[0] + n[1] + 2 * n[2] + n[3] - 2) / 3;
  // Moving a single centre leaves the integral unchanged, so a one-atom quartet has no gradient.
  if (atoms[0] == atoms[1] && atoms[0] == atoms[2] && atoms[0] == atoms[3]) return;
  const int32_t eq_ij = s[0] == s[1] ? -1 : 0, eq_kl = s[2] == s[3] ? -1 : 0;
  const int32_t eq_ijkl = s[0] == s[2] && s[1] == s[3] ? -1 : 0;

  double weight = 1.0;
  if ((a.symmetry & 1) != 0) {
    weight = orbit_weight(a, s);
    if (weight == 0.0) return;
  }

  int32_t fb[4];
  for (int32_t c = 0; c < 4; ++c) fb[c] = a.first_bf[s[c] - 1];
  if ((a.open_shell & 1) != 0) {
    // fillopen_ takes first functions counted from 0 and the closed-shell routines from 1.
    fillopen_(fb[0] - 1, fb[1] - 1, fb[2] - 1, fb[3] - 1, n[0], n[1], n[2], n[3], f, a.D, a.Db, w.dfac, w.dfmax, a.nbf,
              a.xfac);
  } else if (cls == 1) {
    d0000_(fb[0], fb[1], fb[2], fb[3], f, a.D, w.dfac, w.dfmax, a.nbf, a.xfac);
  } else if (cls == 2) {
    d0001_(fb[0], fb[1], fb[2], fb[3], f, a.D, w.dfac, w.dfmax, a.nbf, a.xfac);
  } else {
    using Factors = void (*)(const int32_t&, const int32_t&, const int32_t&, const int32_t&, double, const double*,
                             double*, double&, int32_t, double);
    // Indexed by cls - 3, so the order must follow classes 3 to 6.
    constexpr Factors kFactors[4] = {d0011_, d0101_, d0111_, d1111_};
    kFactors[cls - 3](fb[0], fb[1], fb[2], fb[3], f, a.D, w.dfac, w.dfmax, a.nbf, a.xfac);
  }
  if (a.gamma.values != nullptr) add_gamma(a.gamma, fb, n, f, w);
  // Tested after Gamma is added, so a quartet with vanishing densities but a sizable Gamma is
  // kept.
  if (w.dfmax < 1e-12) return;

  for (double& g : w.dgrad) g = 0.0;
  KernelArgs k;
  k.coords = a.coords;
  k.EXX = a.EXX;
  k.cwork = a.cwork;
  k.ftab = a.ftab;
  for (int32_t c = 0; c < 4; ++c) {
    k.first[c] = a.shell_info[5 * (s[c] - 1) + 2];
    k.last[c] = k.first[c] + a.shell_info[5 * (s[c] - 1) + 1] - 1;
    k.atoms[c] = atoms[c];
  }
  k.dgrad = w.dgrad;
  k.dfac = w.dfac;
  k.dfmax = w.dfmax;
  k.kpair = a.kpair;
  k.nprim = a.nprim;
  k.ket = &w.ket;

  // Classes 1 and 4 have no planar twin.
  const bool planar = cls != 1 && cls != 4 && ov::deriv::planar_quartet(a.coords, atoms);
  // Each class passes just the equalities its types permit: in class 2 the first two shells differ
  // in type, so only the last two can coincide.
  if (cls == 1) {
    k.eq_ij = eq_ij;
    k.eq_kl = eq_kl;
    k.eq_ijkl = eq_ijkl;
    ov::deriv::drvssss_(k);
  } else if (cls == 2) {
    k.eq_kl = eq_kl;
    planar ? ov::deriv::drvpsssp_(k) : ov::deriv::drvpsss_(k);
  } else if (cls == 3) {
    k.eq_ij = eq_ij;
    k.eq_kl = eq_kl;
    planar ? ov::deriv::drvppssp_(k) : ov::deriv::drvppss_(k);
  } else if (cls == 4) {
    k.eq_ijkl = eq_ijkl;
    ov::deriv::drvpspsn_(k);
  } else if (cls == 5) {
    k.eq_ij = eq_ij;
    planar ? ov::deriv::drvpppsp_(k) : ov::deriv::drvppps_(k);
  } else {
    k.eq_ij = eq_ij;
    k.eq_kl = eq_kl;
    k.eq_ijkl = eq_ijkl;
    planar ? ov::deriv::drvppppp_(k) : ov::deriv::drvpppp_(k);
  }

  double* G = a.grad;
  for (int32_t q = 0; q < 3; ++q)
    for (int32_t c = 0; c < 3; ++c) G[3 * (atoms[c] - 1) + q] += weight * w.dgrad[3 * q + c];
  // By translational invariance the fourth atom receives minus the sum of the other three.
  for (int32_t q = 0; q < 3; ++q)
    G[3 * (atoms[3] - 1) + q] -= weight * (w.dgrad[3 * q] + w.dgrad[3 * q + 1] + w.dgrad[3 * q + 2]);
}

}  // namespace

void twldrv_(const TwoElectronDerivArgs& a) {
  static DerivWork own;
  DerivWork& w = a.work != nullptr ? *a.work : own;
  check_input(a);
  const bool select = a.selection_mode == 1;
  for (int32_t I = 1; I <= a.nshell; ++I) {
    if (shell_type(a, I) > 1) continue;
    for (int32_t J = 1; J <= I; ++J) {
      if (shell_type(a, J) > 1) continue;
      for (int32_t K = 1; K <= I; ++K) {
        if (shell_type(a, K) > 1) continue;
        bool next_j = false;
        for (int32_t L = 1; L <= K; ++L) {
          if (K == I && L > J) {
            next_j = true;
            break;
          }
          if (shell_type(a, L) > 1) continue;
          if (select && a.selected[shell_atom(a, I) - 1] == 0 && a.selected[shell_atom(a, J) - 1] == 0 &&
              a.selected[shell_atom(a, K) - 1] == 0 && a.selected[shell_atom(a, L) - 1] == 0)
            continue;
          // Half the number of distinct index permutations: 8 / 2 = 4 for four different shells, 1
          // / 2 for four equal ones.
          double f = I == J ? 0.5 : 1.0;
          if (K != L) f *= 2.0;
          if (I != K || J != L) f *= 2.0;
          quartet(a, w, I, J, K, L, f);
        }
        if (next_j) break;
      }
    }
  }
}
