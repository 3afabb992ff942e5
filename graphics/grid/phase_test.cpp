#include "graphics/grid/phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ov::graphics {
namespace {

TEST(ExpTable, EndsAndSamples) {
  init_exp_table();
  ASSERT_TRUE(exp_table_ready());
  EXPECT_EQ(exp_table[0], 1.0f);
  // e^-1 = 0.36787944117..., rounded to single precision.
  EXPECT_EQ(exp_table[10000], 0.36787945f);
  EXPECT_EQ(exp_table[10000], static_cast<float>(std::exp(-1.0L * static_cast<long double>(0.0001f) * 10000)));
  // The step is the single-precision 0.0001 (0.000099999997), so entry
  // 149999 is exp(-14.99989963...), 3.7e-7 relatively above exp(-14.9999).
  EXPECT_EQ(exp_table[149999], static_cast<float>(std::exp(-149999.0L * static_cast<long double>(0.0001f))));
  EXPECT_NEAR(exp_table[149999] / std::exp(-14.9999), 1.0, 5e-7);
  EXPECT_EQ(exp_table[150000], 0.0f);
  for (int i = 1; i < kExpTableSize; ++i) ASSERT_LE(exp_table[i], exp_table[i - 1]);
}

// Two heavy atoms (Z 8, 6) and a hydrogen: atom 1 has two s shells and an L
// shell, atom 2 one s shell, atom 3 (H) one s shell.  Functions: 1, 2,
// 3-6, 7, 8.
struct Fixture {
  std::vector<int32_t> z{8, 6, 1};
  std::vector<int32_t> shells{0, 3, 1, 1, 0,  0, 3, 4, 1, 0,  1, 3, 7, 1, 0,
                              0, 3, 10, 2, 0, 0, 3, 13, 3, 0};
  int nshell = 5, nbf = 8;
  std::vector<float> run(std::vector<float> c) {
    const int norb = static_cast<int>(c.size()) / nbf;
    fix_mo_phase(nullptr, &nshell, &norb, &nbf, z.data(), shells.data(), c.data());
    return c;
  }
};

std::vector<float> negated(std::vector<float> c) {
  for (float& v : c) v = -v;
  return c;
}

TEST(FixMoPhase, HeavyAtomSRule) {
  Fixture f;
  struct Case {
    std::vector<float> c;
    bool negate;
  };
  const Case cases[] = {
      {{-0.3f, 0, 0, 0, 0, 0, 0.9f, 0.9f}, true},
      {{0.00003f, 0, 0, 0, 0, 0, -0.9f, -0.9f}, false},
      // Negligible on atom 1: its second s shell (-0.8) is passed over and
      // atom 2 decides.
      {{0.000005f, -0.8f, 0, 0, 0, 0, 0.2f, -0.9f}, false},
      {{0.000005f, 0.8f, 0, 0, 0, 0, -0.2f, 0.9f}, true},
      // Nothing decides under the first rule: the largest magnitude does;
      // 0.69 lies within 0.01 of 0.695 and comes first.
      {{0, 0, 0.69f, 0, -0.695f, 0, 0, 0.1f}, false},
      {{0, 0, -0.5f, 0, 0.2f, 0, 0, 0.3f}, true},
      // Hydrogen s never decides under the first rule.
      {{0, 0, 0.1f, 0, 0, 0, 0, -0.9f}, true},
  };
  for (const Case& c : cases) {
    const std::vector<float> once = f.run(c.c);
    EXPECT_EQ(once, c.negate ? negated(c.c) : c.c);
    EXPECT_EQ(f.run(once), once) << "a second call changes nothing";
  }
}

TEST(FixMoPhase, CountZeroChangesNothing) {
  Fixture f;
  std::vector<float> c{-0.3f, 0, 0, 0, 0, 0, 0, 0};
  const int zero = 0;
  fix_mo_phase(nullptr, &f.nshell, &zero, &f.nbf, f.z.data(), f.shells.data(), c.data());
  EXPECT_EQ(c[0], -0.3f);
}

TEST(FixMoPhase, FShellsCountTenOrSevenFunctions) {
  // Atom 1 (Z 9) has only an f shell (10 or 7 functions), atom 2 (Z 8) an
  // s shell.  The
  // s coefficient sits after the f functions; reading it at the wrong place
  // would see a zero and fall to the second rule.
  for (int pure : {0, 1}) {
    const int nf = pure ? 7 : 10;
    std::vector<int32_t> z{9, 8};
    std::vector<int32_t> shells{3, 1, 1, 1, pure, 0, 1, 2, 2, 0};
    int nshell = 2, nbf = nf + 1, norb = 1;
    std::vector<float> c(static_cast<size_t>(nbf), 0.0f);
    c[0] = 0.9f;                             // largest, positive
    c[static_cast<size_t>(nf)] = -0.2f;      // the s function of atom 2
    fix_mo_phase(nullptr, &nshell, &norb, &nbf, z.data(), shells.data(), c.data());
    EXPECT_EQ(c[0], -0.9f) << "pure " << pure;
    EXPECT_EQ(c[static_cast<size_t>(nf)], 0.2f);
  }
}

}  // namespace
}  // namespace ov::graphics
