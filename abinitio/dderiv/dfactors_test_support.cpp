/*
 * Builds model shell quartets with chosen shell coincidences and works out reference density
 * factors straight from the full density matrices. The constructor lays out shells, basis
 * functions and zero densities; a test then fills the densities and passes the views from
 * factor_quartet and densities to a routine. Those views point into the Quartet's own vectors, so
 * it must outlive them.
 */
#include "abinitio/dderiv/dfactors_test_support.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "abinitio/basis/basis_index.h"

namespace ov::dderiv::testing {

// b3 = 0 makes the ket pair of shells the bra pair, so both pairs must then agree on whether their
// two shells coincide.
bool pattern_possible(int b1, int b2, int b3) { return b3 == 1 || b1 == b2; }

Quartet::Quartet(int cls_, int b1_, int b2_, int b3_, int pad) : cls(cls_), b1(b1_), b2(b2_), b3(b3_) {
  const int* t = types(cls);
  shell[0] = ++nshell;
  shell[1] = b1 == 0 ? shell[0] : ++nshell;
  shell[2] = b3 == 0 ? shell[0] : ++nshell;
  // With b1 = b2 = 1 and b3 = 0 the ket repeats the bra, giving shells 1, 2, 1, 2.
  shell[3] = b2 == 0 ? shell[2] : b3 == 0 ? shell[1] : ++nshell;
  type.assign(nshell, -1);
  for (int p = 0; p < 4; ++p) type[shell[p] - 1] = t[p];
  nbf = pad;
  for (int s = 0; s < nshell; ++s) {
    first.push_back(nbf + 1);
    nbf += kCount[type[s]];
    info.insert(info.end(), {type[s], 1, s + 1, 1, 0});
  }
  IA.assign(static_cast<size_t>(nbf) * nbf, 0);
  std::vector<int32_t> lists(static_cast<size_t>(nbf) * (nbf + 1));
  get1a_(nbf, nbf * (nbf + 1) / 2, IA.data(), lists.data());
  d1.assign(static_cast<size_t>(nbf) * nbf, 0.0);
  d2 = d1;
}

void Quartet::random_densities(uint64_t seed, bool open_shell) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  open = open_shell;
  // Density 2 is filled for a closed shell too, although gamma then ignores it.
  for (auto* d : {&d1, &d2})
    for (int j = 1; j <= nbf; ++j)
      for (int i = j; i <= nbf; ++i) {
        const double v = u(rng);
        (*d)[(i - 1) + static_cast<size_t>(nbf) * (j - 1)] = v;
        (*d)[(j - 1) + static_cast<size_t>(nbf) * (i - 1)] = v;
      }
}

FactorQuartet Quartet::factor_quartet(int irot, const double* trns) const {
  FactorQuartet q;
  q.open = open ? -1 : 0;
  q.iclass = cls;
  q.irot = irot;
  q.trns = trns;
  for (int p = 0; p < 4; ++p) q.shells[p] = {shell[p], &info[5 * (shell[p] - 1)], first[shell[p] - 1]};
  return q;
}

FactorDensities Quartet::densities() const { return {nbf, d1.data(), d2.data(), IA.data(), xfac}; }

double Quartet::gamma(int m, int n, int l, int s) const {
  if (!open) return P1(m, n) * P1(l, s) - xfac / 4.0 * (P1(m, l) * P1(n, s) + P1(m, s) * P1(n, l));
  // With Pa = Pb = P/2 each exchange product sums to P P/2 over the spins, so xfac/2 gives the
  // closed-shell xfac/4.
  return (P1(m, n) + P2(m, n)) * (P1(l, s) + P2(l, s)) -
         xfac / 2.0 * (P1(m, l) * P1(n, s) + P1(m, s) * P1(n, l) + P2(m, l) * P2(n, s) + P2(m, s) * P2(n, l));
}

double Quartet::expected(const std::array<int, 4>& c) const {
  const int m = function(0, c[0]), n = function(1, c[1]), l = function(2, c[2]), s = function(3, c[3]);
  const int* t = types(cls);
  double w = 4.0;
  for (int p = 0; p < 4; ++p) w *= norm(t[p], c[p]);
  const bool same_pair = std::minmax(m, n) == std::minmax(l, s);
  // Each coincidence halves the weight 4: (i j|i j) gets 2, (i i|k k) gets 1 and (i i|i i) gets
  // 1/2.
  w /= (m == n ? 2.0 : 1.0) * (l == s ? 2.0 : 1.0) * (same_pair ? 2.0 : 1.0);
  return gamma(m, n, l, s) * w;
}

double Quartet::scale(const std::array<int, 4>& c) const {
  const int m = function(0, c[0]), n = function(1, c[1]), l = function(2, c[2]), s = function(3, c[3]);
  // Dividing gamma out leaves the bare weight. The terms are summed by magnitude because they may
  // cancel in gamma while their rounding errors remain.
  const double w = std::fabs(expected(c) / (gamma(m, n, l, s) == 0.0 ? 1.0 : gamma(m, n, l, s)));
  auto a = [](double x) { return std::fabs(x); };
  double terms = a(P1(m, n) + (open ? P2(m, n) : 0.0)) * a(P1(l, s) + (open ? P2(l, s) : 0.0)) +
                 a(xfac) * (a(P1(m, l) * P1(n, s)) + a(P1(m, s) * P1(n, l)));
  if (open) terms += a(xfac) * (a(P2(m, l) * P2(n, s)) + a(P2(m, s) * P2(n, l)));
  return w * terms;
}

std::vector<std::array<int, 4>> Quartet::unique_quartets() const {
  std::set<std::array<int, 4>> seen;
  std::vector<std::array<int, 4>> out;
  const int* t = types(cls);
  std::array<int, 4> c;
  for (c[0] = 1; c[0] <= kCount[t[0]]; ++c[0])
    for (c[1] = 1; c[1] <= kCount[t[1]]; ++c[1])
      for (c[2] = 1; c[2] <= kCount[t[2]]; ++c[2])
        for (c[3] = 1; c[3] <= kCount[t[3]]; ++c[3]) {
          const int m = function(0, c[0]), n = function(1, c[1]), l = function(2, c[2]), s = function(3, c[3]);
          const auto [a, b] = std::minmax(m, n);
          const auto [e, f] = std::minmax(l, s);
          std::array<int, 4> key = {a, b, e, f};
          // Larger pair first, so all index permutations of one integral share a key; the first
          // components met represent it.
          if (std::make_pair(e, f) > std::make_pair(a, b)) key = {e, f, a, b};
          if (seen.insert(key).second) out.push_back(c);
        }
  return out;
}

}  // namespace ov::dderiv::testing
