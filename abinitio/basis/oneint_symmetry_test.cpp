// The symmetry skeleton of oneint_ and the per-shell pure marks.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "abinitio/basis/oneint.h"
#include "abinitio/basis/oneint_harness.h"
#include "abinitio/matrix/kernels.h"

namespace {

using ov::mat::packed_at;
using ov::oneint::harness::build_basis;
using ov::oneint::harness::first_functions;
using ov::oneint::harness::Result;
using ov::oneint::harness::run;

const std::vector<int32_t> kWaterZ = {8, 1, 1};
const std::vector<double> kWaterXyz = {0.0, 0.0, 0.2216648745, 0.0, 1.4309006222, -0.8866594981,
                                       0.0, -1.4309006222, -0.8866594981};

// Shell images (48 per shell) from the atom map of every operation: the
// i-th shell of an atom goes to the i-th shell of its image atom.
std::vector<int32_t> shell_images(const BasisArrays& b, const std::vector<std::vector<int32_t>>& atom_maps) {
  std::vector<int32_t> images(48 * static_cast<size_t>(b.nshell), 0);
  for (size_t g = 0; g < atom_maps.size(); ++g)
    for (int32_t k = 1; k <= b.nshell; ++k) {
      int32_t rank = 0;
      for (int32_t m = 1; m < k; ++m) rank += b.atom(m) == b.atom(k);
      const int32_t target = atom_maps[g][b.atom(k) - 1];
      for (int32_t m = 1, seen = 0; m <= b.nshell; ++m)
        if (b.atom(m) == target && seen++ == rank) images[48 * (k - 1) + g] = m;
    }
  return images;
}

// Shell of every basis function (1-based).
std::vector<int32_t> shell_of_function(const BasisArrays& b) {
  const std::vector<int32_t> first = first_functions(b.nshell, b.shell_info.data());
  std::vector<int32_t> shell(static_cast<size_t>(b.nbf) + 1);
  for (int32_t k = 1; k <= b.nshell; ++k) {
    const int32_t next = k < b.nshell ? first[k] : b.nbf + 1;
    for (int32_t f = first[k - 1]; f < next; ++f) shell[f] = k;
  }
  return shell;
}

TEST(OneIntSymmetry, OnlyTheLargestPairOfEachSetIsStoredWithItsWeight) {
  // C2v of water in the yz plane: E, C2(z) and sigma(xz) exchange the H
  // atoms, sigma(yz) keeps every atom.
  const std::vector<std::vector<int32_t>> maps = {{1, 2, 3}, {1, 3, 2}, {1, 3, 2}, {1, 2, 3}};
  for (int32_t pured : {0, 1}) {
    const BasisArrays b = build_basis("6-31G*", kWaterZ, pured);
    const std::vector<int32_t> images = shell_images(b, maps);
    const Result plain = run(kWaterZ, kWaterXyz, b);
    const Result sym = run(kWaterZ, kWaterXyz, b, 1, 4, images);
    const std::vector<int32_t> shell = shell_of_function(b);
    auto q = [&](int64_t k, int64_t l) { return std::min(k, l) + std::max(k, l) * b.nshell; };
    int weighted = 0, skipped = 0;
    for (int32_t i = 1; i <= b.nbf; ++i)
      for (int32_t j = 1; j <= i; ++j) {
        const int32_t si = shell[i], sj = shell[j];
        std::set<int64_t> set;
        for (int g = 0; g < 4; ++g) set.insert(q(images[48 * (si - 1) + g], images[48 * (sj - 1) + g]));
        const bool representative = q(si, sj) == *set.rbegin();
        const double w = representative ? static_cast<double>(set.size()) : 0.0;
        const int64_t k = packed_at(i, j);
        EXPECT_NEAR(sym.S[k], w * plain.S[k], 1e-13 * std::max(1.0, std::fabs(plain.S[k]))) << i << " " << j;
        EXPECT_NEAR(sym.H[k], w * plain.H[k], 1e-13 * std::max(1.0, std::fabs(plain.H[k]))) << i << " " << j;
        weighted += w == 2.0;
        skipped += w == 0.0;
      }
    EXPECT_GT(weighted, 0);  // both kinds of set occur
    EXPECT_GT(skipped, 0);
  }
}

TEST(OneIntSymmetry, IdentityAloneChangesNothing) {
  const BasisArrays b = build_basis("6-31G*", kWaterZ);
  const std::vector<int32_t> images = shell_images(b, {{1, 2, 3}});
  const Result plain = run(kWaterZ, kWaterXyz, b);
  for (int32_t flag : {1, 3}) {  // only bit 0 counts
    const Result sym = run(kWaterZ, kWaterXyz, b, flag, 1, images);
    EXPECT_EQ(sym.S, plain.S);
    EXPECT_EQ(sym.H, plain.H);
  }
  const Result off = run(kWaterZ, kWaterXyz, b, 2, 4, images);  // bit 0 clear: no skeleton
  EXPECT_EQ(off.S, plain.S);
}

TEST(OneIntPureMarks, MixedCartesianAndPureDShells) {
  // FeO in 3-21G* with PURED: the Fe d shells stay Cartesian, the O
  // polarisation d shell becomes pure.
  const std::vector<int32_t> z = {26, 8};
  const std::vector<double> xyz = {0.0, 0.0, 0.0, 0.4, -0.3, 3.06};
  const BasisArrays cart = build_basis("3-21G*", z, 0);
  const BasisArrays mixed = build_basis("3-21G*", z, 1);
  ASSERT_EQ(mixed.nbf, 43);
  ASSERT_EQ(cart.nshell, mixed.nshell);
  int pure_d = 0, cart_d = 0;
  for (int32_t k = 1; k <= mixed.nshell; ++k)
    if (mixed.type(k) == 2) (mixed.pure(k) ? pure_d : cart_d) += 1;
  ASSERT_EQ(pure_d, 1);
  ASSERT_GT(cart_d, 0);

  // X maps the Cartesian run's functions onto the mixed run's: identity but
  // for the pure d shell, whose functions are z2 - (x2 + y2)/2,
  // sqrt(3)/2 (x2 - y2), xy, xz, yz of the stored Cartesian functions (whose
  // mixed components already carry their sqrt(3)).
  const std::vector<int32_t> fc = first_functions(cart.nshell, cart.shell_info.data());
  const std::vector<int32_t> fm = first_functions(mixed.nshell, mixed.shell_info.data());
  const int nc = cart.nbf, nm = mixed.nbf;
  std::vector<double> X(static_cast<size_t>(nc) * nm, 0.0);
  auto x = [&](int c, int m) -> double& { return X[(c - 1) + static_cast<size_t>(m - 1) * nc]; };
  const double r3h = std::sqrt(3.0) / 2.0;
  const double pure_rows[5][6] = {{-0.5, -0.5, 1, 0, 0, 0}, {r3h, -r3h, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0},
                                  {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}};
  for (int32_t k = 1; k <= mixed.nshell; ++k) {
    const int32_t n = ov::basis::functions_per_shell(mixed.type(k), mixed.pure(k));
    for (int32_t f = 0; f < n; ++f) {
      if (mixed.type(k) == 2 && mixed.pure(k))
        for (int c = 0; c < 6; ++c) x(fc[k - 1] + c, fm[k - 1] + f) = pure_rows[f][c];
      else
        x(fc[k - 1] + f, fm[k - 1] + f) = 1.0;
    }
  }
  const Result rc = run(z, xyz, cart);
  const Result rm = run(z, xyz, mixed);
  for (int which = 0; which < 2; ++which) {
    const std::vector<double>& c = which == 0 ? rc.S : rc.H;
    const std::vector<double>& m = which == 0 ? rm.S : rm.H;
    for (int i = 1; i <= nm; ++i)
      for (int j = 1; j <= i; ++j) {
        double want = 0.0;
        for (int a = 1; a <= nc; ++a)
          for (int b = 1; b <= nc; ++b) want += x(a, i) * c[packed_at(a, b)] * x(b, j);
        EXPECT_NEAR(m[packed_at(i, j)], want, 1e-12 * std::max(1.0, std::fabs(want)))
            << (which ? "H " : "S ") << i << " " << j;
      }
  }
}

}  // namespace
