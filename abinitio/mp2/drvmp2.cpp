#include "abinitio/mp2/drvmp2.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/mp2/density.h"
#include "abinitio/mp2/energy_only.h"
#include "abinitio/mp2/transform.h"
#include "abinitio/mp2/trnsab.h"
#include "abinitio/mp2/ump2.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

constexpr int64_t kMaxWords = std::numeric_limits<int64_t>::max();

// Word counts saturate at the largest 64-bit value: a layout that large can
// never fit, so it reads as a shortage instead of a wrapped small count.
int64_t add(int64_t a, int64_t b) {
  int64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? kMaxWords : r;
}
int64_t mul(int64_t a, int64_t b) {
  int64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? kMaxWords : r;
}
template <class... T>
int64_t sum(int64_t a, T... rest) {
  ((a = add(a, rest)), ...);
  return a;
}
// n(n+1)/2 without wrapping.
int64_t triangle(int64_t n) { return n % 2 == 0 ? mul(n / 2, n + 1) : mul(n, (n + 1) / 2); }

// 1-based word positions of the blocks of one path; every block is followed
// by one gap word.  The row offset table holds npair 64-bit offsets.
struct Layout {
  int64_t F = 0;       // the planning formula
  int64_t extent = 0;  // the words the blocks span
  // Energy only: T, U, V, W, offsets, K.  Density: M at 1 (unrestricted:
  // after the two MO-basis densities Da, Db), then T, U, V, W, Z, offsets;
  // after the energy the MO density, two scratch squares and the
  // denominator buffer reuse the space from T on (unrestricted: the two
  // scratch squares of the back-transformation at T).
  int64_t T = 0, U = 0, V = 0, W = 0, Z = 0, off = 0, K = 0, M = 1;
  int64_t D = 0, S1 = 0, S2 = 0, buf = 0, Da = 0, Db = 0;
  int64_t required() const { return std::max(F, extent); }
};

Layout layout(int32_t mode, int32_t ncore, int32_t nalpha, int32_t nbeta, int32_t nbf, bool open) {
  const int64_t n = nbf, P = triangle(n), n2 = mul(n, n), nP = mul(n, P);
  const int64_t nact = std::max(nalpha, nbeta) - int64_t{ncore};
  const int64_t nov = mul(nact, n - nact), nK = triangle(nov);
  Layout L;
  if (mode == 2) {
    L.F = sum(mul(sum(n, P, 3), P), 2 * n);
    if (open) {
      L.Da = 1;
      L.Db = sum(n2, 2);
      L.M = sum(mul(2, n2), 3);
    }
    L.T = sum(L.M, mul(P, P), 1);
    L.U = sum(L.T, nP, 1);
    L.V = sum(L.U, P, 1);
    L.W = sum(L.V, n2, 1);
    L.Z = sum(L.W, n, 1);
    L.off = sum(L.Z, n, 1);
    L.extent = sum(L.off, P, 1);
    L.D = L.T;
    L.S1 = sum(L.D, open ? 0 : sum(n2, 1));
    L.S2 = sum(L.S1, n2, 1);
    L.buf = sum(L.S2, n2, 1);
    // The density scratch lies inside the transformation area for every
    // nbf; the extent covers it all the same.
    if (!open) L.extent = std::max(L.extent, sum(L.buf, n, 1));
  } else {
    // Unrestricted: one ov block serves the three spin cases in turn.
    const int64_t NA = std::max<int64_t>(mul(nalpha - int64_t{ncore}, n - nalpha), 0);
    const int64_t NB = std::max<int64_t>(mul(nbeta - int64_t{ncore}, n - nbeta), 0);
    const int64_t B = open ? std::max({triangle(NA), triangle(NB), mul(NA, NB)}) : nK;
    L.F = sum(nK, mul(n + 3, P), 2 * n);
    L.T = 1;
    L.U = sum(nP, 2);
    L.V = sum(L.U, P, 1);
    L.W = sum(L.V, n2, 1);
    L.off = sum(L.W, n, 1);
    L.K = sum(L.off, P, 1);
    L.extent = sum(L.K, B, 1);
  }
  return L;
}

void summary_line(int32_t mode, int32_t ncore) {
  if (mode == 2)
    ov::out::write_line(ncore > 0 ? "  Frozen-core MP2 energy and density corrections computed"
                                  : "  Full MP2 energy and density corrections computed");
  else
    ov::out::write_line(ncore > 0 ? "  Frozen-core MP2 energy correction computed"
                                  : "  Full MP2 energy correction computed");
}

void fatal(const std::string& message) {
  ov::out::write_line("");
  ov::out::write_line("  " + message);
  ov::out::write_line("");
  ovexit_(1);
}

// Every denominator eps(a) + eps(b) - eps(i) - eps(j) is positive only when
// the lowest virtual orbital lies above the highest correlated occupied
// one (frozen orbitals enter no denominator).
bool virtuals_above_occupied(int32_t ncore, int32_t nocc, int32_t nbf, const double* eps) {
  if (nocc <= ncore || nocc >= nbf) return true;
  const double homo = *std::max_element(eps + std::max(ncore, 0), eps + nocc);
  const double lumo = *std::min_element(eps + nocc, eps + nbf);
  return lumo > homo;
}

}  // namespace

namespace ov::mp2 {

int64_t requirement(int32_t mode, int32_t ncore, int32_t nalpha, int32_t nbeta, int32_t nbf, bool open_shell) {
  return layout(mode, ncore, nalpha, nbeta, nbf, open_shell).required();
}

}  // namespace ov::mp2

namespace {

// The open-shell paths: three spin cases, 1 alpha-alpha, 2 beta-beta, 3
// alpha-beta.  Energy and density: the same-spin MO blocks of fulltr_ over
// each spin's orbitals, the alpha-beta block of trnsab_ with its alpha
// index over every orbital beyond the core (the density reads alpha
// virtual-virtual rows), then both corrections to the AO basis.  Energy
// only: the ov block of each case in turn at K.
void open_shell_paths(const ov::mp2::Mp2Request& r, ov::mp2::Mp2Result& out, const Layout& L) {
  double* w = r.work;
  auto at = [w](int64_t pos) { return w + (pos - 1); };
  int64_t* off = reinterpret_cast<int64_t*>(at(L.off));
  const int64_t npair = r.npair;
  const int32_t ncore = r.ncore, na = r.nalpha, nb = r.nbeta, nbf = r.nbf;
  const bool square = r.store_kind == 0;
  double e[3] = {0.0, 0.0, 0.0};
  if (r.mode == 2) {
    assert(out.dens_a && out.dens_b && "the density path writes both density arrays");
    double *M = at(L.M), *Da = at(L.Da), *Db = at(L.Db);
    for (int32_t spin = 1; spin <= 2; ++spin) {
      const double* C = spin == 1 ? r.C_a : r.C_b;
      const int32_t nocc = spin == 1 ? na : nb;
      if (square)
        fulltr_(1, ncore, nocc, nbf, C, npair, r.store, r.ia, at(L.T), at(L.U), at(L.V), at(L.W), at(L.Z), M);
      else
        fulltrs_(1, ncore, nocc, nbf, C, npair, r.store, r.ia, off, at(L.T), at(L.U), at(L.V), at(L.W), at(L.Z), M);
      un4mp2_(spin, ncore, na, nb, nbf, r.eps_a, r.eps_b, r.ia, npair, M, e[spin - 1]);
      ump2dens_(spin, ncore, na, nb, nbf, r.eps_a, r.eps_b, r.ia, r.lists, npair, M, Da, Db);
    }
    if (square)
      trnsab_(2, ncore, na, nb, nbf, r.C_a, r.C_b, npair, r.store, r.ia, at(L.T), at(L.U), at(L.V), at(L.W), at(L.Z),
              M);
    else
      trnsabs_(2, ncore, na, nb, nbf, r.C_a, r.C_b, npair, r.store, r.ia, off, at(L.T), at(L.U), at(L.V), at(L.W),
               at(L.Z), M);
    un4mp2_(3, ncore, na, nb, nbf, r.eps_a, r.eps_b, r.ia, npair, M, e[2]);
    ump2dens_(3, ncore, na, nb, nbf, r.eps_a, r.eps_b, r.ia, r.lists, npair, M, Da, Db);
    out.energy = e[1] + e[0] + e[2];
    motoao_(nbf, r.C_a, Da, at(L.S1), at(L.S2), npair, r.lists, out.dens_a);
    motoao_(nbf, r.C_b, Db, at(L.S1), at(L.S2), npair, r.lists, out.dens_b);
    return;
  }
  double* K = at(L.K);
  out.energy = 0.0;
  for (int32_t spin = 1; spin <= 3; ++spin) {
    if (square)
      ump2etr_(spin, ncore, na, nb, nbf, r.C_a, r.C_b, npair, r.store, r.ia, at(L.T), at(L.U), at(L.V), at(L.W), K);
    else
      ump2etrs_(spin, ncore, na, nb, nbf, r.C_a, r.C_b, npair, r.store, r.ia, off, at(L.T), at(L.U), at(L.V),
                at(L.W), K);
    ump2e_(spin, ncore, na, nb, nbf, r.eps_a, r.eps_b, r.ia, npair, K, e[spin - 1]);
    out.energy += e[spin - 1];
  }
  out.status = L.extent;
}

}  // namespace

void drvmp2_(const ov::mp2::Mp2Request& r, ov::mp2::Mp2Result& out) {
  assert((r.store_kind == 0 || r.store_kind == 1) && "store kind 0 square or 1 packed");
  const bool open = (r.open_shell & 1) != 0;
  assert(r.ncore >= 0 && r.ncore <= r.nalpha && r.nalpha <= r.nbf && "orbital counts");
  assert((!open || (r.nbeta >= 0 && r.nbeta <= r.nbf)) && "beta orbital count");
  const int32_t ncore = r.ncore, nocc = r.nalpha, nbf = r.nbf;
  if (!virtuals_above_occupied(ncore, nocc, nbf, r.eps_a) ||
      (open && !virtuals_above_occupied(ncore, r.nbeta, nbf, r.eps_b)))
    fatal("***ERROR*** MP2 needs every virtual orbital above every occupied orbital");

  const Layout L = layout(r.mode, ncore, r.nalpha, r.nbeta, nbf, open);
  const int64_t need = L.required();
  if (need > r.work_words) {
    // One and a half times the shortfall.
    const int64_t d = need - std::max<int64_t>(r.work_words, 0);
    const int64_t s = add(d, d / 2);
    ov::out::write_line("");
    ov::out::write_line("  MP2 calculation requires " + ov::fmt::I(s, 10) + " additional doublewords to continue");
    ov::out::write_line("");
    out.status = -1;
    return;
  }
  if (open) {
    open_shell_paths(r, out, L);
    if (r.print > 0) summary_line(r.mode, ncore);
    return;
  }

  double* w = r.work;
  auto at = [w](int64_t pos) { return w + (pos - 1); };
  int64_t* off = reinterpret_cast<int64_t*>(at(L.off));
  const int64_t npair = r.npair;
  if (r.mode == 2) {
    assert(out.dens_a && "the density path writes the caller's density array");
    double* M = at(1);
    if (r.store_kind == 0)
      fulltr_(1, ncore, nocc, nbf, r.C_a, npair, r.store, r.ia, at(L.T), at(L.U), at(L.V), at(L.W), at(L.Z), M);
    else
      fulltrs_(1, ncore, nocc, nbf, r.C_a, npair, r.store, r.ia, off, at(L.T), at(L.U), at(L.V), at(L.W), at(L.Z),
               M);
    rn4mp2_(ncore, nocc, nbf, r.eps_a, r.ia, npair, M, out.energy);
    out.status = L.extent;
    rmp2dens_(ncore, nocc, nbf, r.eps_a, r.C_a, r.ia, r.lists, npair, M, at(L.buf), at(L.D));
    motoao_(nbf, r.C_a, at(L.D), at(L.S1), at(L.S2), npair, r.lists, out.dens_a);
  } else {
    double* K = at(L.K);
    if (r.store_kind == 0)
      rmp2etr_(ncore, nocc, nbf, r.C_a, npair, r.store, r.ia, at(L.T), at(L.U), at(L.V), at(L.W), K);
    else
      rmp2etrs_(ncore, nocc, nbf, r.C_a, npair, r.store, r.ia, off, at(L.T), at(L.U), at(L.V), at(L.W), K);
    rmp2e_(ncore, nocc, nbf, r.eps_a, K, out.energy);
    out.status = L.extent;
  }
  if (r.print > 0) summary_line(r.mode, ncore);
}
