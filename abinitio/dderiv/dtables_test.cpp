// The component-quartet tables against the class table and the examples of
// the tables' definition, and against an enumeration written here from the
// component exponents alone.
#include "abinitio/dderiv/dtables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "abinitio/dderiv/test_components.h"

namespace {

using namespace ov::dderiv;
using namespace ov::dderiv::testing;

TEST(dtables, Cq4MatchesAnIndependentEnumeration) {
  const Cq4Table& q = tables().cq4;
  int e = 0;
  const int starts[15] = {0, 6, 30, 54, 150, 246, 630, 666, 810, 846, 990, 1566, 2142, 2358, 3222};
  for (int cls = 7; cls <= 21; ++cls) {
    EXPECT_EQ(e, starts[cls - 7]) << cls;
    EXPECT_EQ(cq4_start(cls), starts[cls - 7]) << cls;
    const int* t = types(cls);
    int c[4];
    for (c[0] = 1; c[0] <= kCount[t[0]]; ++c[0])
      for (c[1] = 1; c[1] <= kCount[t[1]]; ++c[1])
        for (c[2] = 1; c[2] <= kCount[t[2]]; ++c[2])
          for (c[3] = 1; c[3] <= kCount[t[3]]; ++c[3], ++e) {
            const Ref r = reference(cls, c);
            ASSERT_EQ(q.x[e], r.x) << cls << " entry " << e;
            ASSERT_EQ(q.y[e], r.y) << cls << " entry " << e;
            ASSERT_EQ(q.z[e], r.z) << cls << " entry " << e;
            ASSERT_EQ(q.sp[e], r.sp) << cls << " entry " << e;
            ASSERT_DOUBLE_EQ(q.weight[e], 4.0 * r.n) << cls << " entry " << e;
          }
  }
  EXPECT_EQ(e, 4518);
  EXPECT_EQ(kCq4Entries, 4518);
  EXPECT_EQ(*std::max_element(q.x.begin(), q.x.end()), 81);
  EXPECT_EQ(*std::max_element(q.y.begin(), q.y.end()), 486);
  EXPECT_EQ(*std::max_element(q.z.begin(), q.z.end()), 891);
}

TEST(dtables, Cq4ExamplesOfTheDefinition) {
  const Cq4Table& q = tables().cq4;
  // Class 7: the d shell's xx, yy, zz, xy, xz, yz.
  const int x7[6] = {3, 1, 1, 2, 2, 1}, y7[6] = {7, 9, 7, 8, 7, 8}, z7[6] = {13, 13, 15, 13, 14, 14};
  for (int e = 0; e < 6; ++e) {
    EXPECT_EQ(q.x[e], x7[e]);
    EXPECT_EQ(q.y[e], y7[e]);
    EXPECT_EQ(q.z[e], z7[e]);
    EXPECT_EQ(q.sp[e], 1);
    EXPECT_EQ(q.weight[e], e < 3 ? 4.0 : 4.0 * 1.73205080756888);
  }
  // Class 8 (s, s, px, xx): components (1, 1, 2, 1), entry 6 of the class.
  EXPECT_EQ(q.x[6 + 6], 6);
  EXPECT_EQ(q.y[6 + 6], 19);
  EXPECT_EQ(q.z[6 + 6], 37);
  EXPECT_EQ(q.sp[6 + 6], 3);
  // Class 21: (xx, xx, xx, xx) first, (yz, yz, yz, yz) last.
  EXPECT_EQ(q.x[3222], 81);
  EXPECT_EQ(q.y[3222], 406);
  EXPECT_EQ(q.z[3222], 811);
  EXPECT_EQ(q.x[4517], 1);
  EXPECT_EQ(q.y[4517], 446);
  EXPECT_EQ(q.z[4517], 851);
  EXPECT_NEAR(q.weight[4517], 36.0, 36.0 * 1e-14);  // 4 (sqrt 3)^4
}

// The generated blocks: class, q, starts in cqodd, cqeven, cqpar, sizes odd,
// even, all.
const int kBlocks[37][8] = {
    {7, 7, 1, 1, 1, 2, 4, 6},                {7, 8, 3, 5, 7, 2, 4, 6},
    {8, 7, 5, 9, 13, 10, 14, 24},            {8, 8, 15, 23, 37, 10, 14, 24},
    {9, 8, 25, 37, 61, 10, 14, 24},          {10, 8, 35, 51, 85, 44, 52, 96},
    {11, 7, 79, 103, 181, 26, 34, 60},       {11, 8, 105, 137, 241, 44, 52, 96},
    {12, 7, 149, 189, 337, 112, 128, 240},   {12, 8, 261, 317, 577, 184, 200, 384},
    {13, 5, 445, 517, 961, 8, 13, 21},       {13, 7, 453, 530, 982, 16, 20, 36},
    {13, 6, 469, 550, 1018, 8, 13, 21},      {13, 8, 477, 563, 1039, 16, 20, 36},
    {14, 6, 493, 583, 1075, 37, 47, 84},     {14, 8, 530, 630, 1159, 68, 76, 144},
    {15, 4, 598, 706, 1303, 8, 13, 21},      {15, 8, 606, 719, 1324, 16, 20, 36},
    {16, 8, 622, 739, 1360, 68, 76, 144},    {17, 5, 690, 815, 1504, 95, 115, 210},
    {17, 7, 785, 930, 1714, 172, 188, 360},  {17, 6, 957, 1118, 2074, 158, 178, 336},
    {17, 8, 1115, 1296, 2410, 280, 296, 576}, {18, 4, 1395, 1592, 2986, 140, 160, 300},
    {18, 8, 1535, 1752, 3286, 280, 296, 576}, {19, 6, 1815, 2048, 3862, 58, 68, 126},
    {19, 8, 1873, 2116, 3988, 104, 112, 216}, {20, 6, 1977, 2228, 4204, 242, 262, 504},
    {20, 8, 2219, 2490, 4708, 424, 440, 864}, {21, 1, 2643, 2930, 5572, 104, 127, 231},
    {21, 5, 2747, 3057, 5803, 208, 233, 441}, {21, 3, 2955, 3290, 6244, 223, 253, 476},
    {21, 7, 3178, 3543, 6720, 368, 388, 756}, {21, 2, 3546, 3931, 7476, 158, 178, 336},
    {21, 6, 3704, 4109, 7812, 368, 388, 756}, {21, 4, 4072, 4497, 8568, 320, 346, 666},
    {21, 8, 4392, 4843, 9234, 640, 656, 1296}};

TEST(dtables, PlanarBlocksMatchTheTable) {
  const PlanarTables& p = tables().planar;
  std::vector<bool> generated(kStartEntries, false);
  int odd = 0, even = 0, all = 0;
  for (const auto& b : kBlocks) {
    const int slot = start_slot(b[1], b[0]);
    generated[slot] = true;
    EXPECT_EQ(p.start_odd[slot], b[2]) << b[0] << "/" << b[1];
    EXPECT_EQ(p.start_even[slot], b[3]) << b[0] << "/" << b[1];
    EXPECT_EQ(p.start_all[slot], b[4]) << b[0] << "/" << b[1];
    // Blocks follow each other, so each size is the step to the next start.
    EXPECT_EQ(b[2], odd + 1);
    EXPECT_EQ(b[3], even + 1);
    EXPECT_EQ(b[4], all + 1);
    int n_odd = 0;
    for (int e = 0; e < b[7]; ++e) n_odd += p.par[b[4] - 1 + e];
    EXPECT_EQ(n_odd, b[5]) << b[0] << "/" << b[1];
    odd += b[5];
    even += b[6];
    all += b[7];
  }
  EXPECT_EQ(odd, 5031);
  EXPECT_EQ(even, 5498);
  EXPECT_EQ(all, 10529);
  for (int s = 0; s < kStartEntries; ++s)
    if (!generated[s]) {
      EXPECT_EQ(p.start_odd[s], 0) << s;
      EXPECT_EQ(p.start_even[s], 0) << s;
      EXPECT_EQ(p.start_all[s], 0) << s;
    }
  for (int e = 0; e < kParEntries; ++e) ASSERT_TRUE(p.par[e] == 0 || p.par[e] == 1) << e;
}

// Every entry of a block whose shell coincidences can occur is the entry of
// the next distinct component quartet in full order (c2 <= c1 for one shell
// in positions 1 and 2, c4 <= c3 for one in 3 and 4, (c3, c4) <= (c1, c2) for
// one pair in both places), and sits in cqodd exactly when its summed y
// exponent is odd, with weight N1 N2 N3 N4.  Pattern 2 (one shell in 3 and
// 4 and one pair in both, yet two shells in 1 and 2) cannot occur and is
// checked by its sizes alone.
TEST(dtables, PlanarEntriesAreTheDistinctQuartets) {
  const PlanarTables& p = tables().planar;
  for (const auto& b : kBlocks) {
    const int cls = b[0], q = b[1];
    if (q == 2) continue;
    const int b1 = (q - 1) & 1, b2 = ((q - 1) >> 1) & 1, b3 = ((q - 1) >> 2) & 1;
    const int* t = types(cls);
    int po = b[2] - 1, pe = b[3] - 1, pa = b[4] - 1;
    int c[4];
    for (c[0] = 1; c[0] <= kCount[t[0]]; ++c[0])
      for (c[1] = 1; c[1] <= kCount[t[1]]; ++c[1])
        for (c[2] = 1; c[2] <= kCount[t[2]]; ++c[2])
          for (c[3] = 1; c[3] <= kCount[t[3]]; ++c[3]) {
            if (b1 == 0 && c[1] > c[0]) continue;
            if (b2 == 0 && c[3] > c[2]) continue;
            if (b3 == 0 && (c[2] > c[0] || (c[2] == c[0] && c[3] > c[1]))) continue;
            const Ref r = reference(cls, c);
            const bool odd = r.sy % 2 == 1;
            ASSERT_EQ(p.par[pa++], odd ? 1 : 0) << cls << "/" << q;
            const int e = odd ? po++ : pe++;
            const int32_t* x = odd ? p.ox.data() : p.ex.data();
            const int32_t* y = odd ? p.oy.data() : p.ey.data();
            const int32_t* z = odd ? p.oz.data() : p.ez.data();
            const int32_t* sp = odd ? p.osp.data() : p.esp.data();
            const double* w = odd ? p.ow.data() : p.ew.data();
            ASSERT_EQ(x[e], r.x) << cls << "/" << q;
            ASSERT_EQ(y[e], r.y) << cls << "/" << q;
            ASSERT_EQ(z[e], r.z) << cls << "/" << q;
            ASSERT_EQ(sp[e], r.sp) << cls << "/" << q;
            ASSERT_DOUBLE_EQ(w[e], r.n) << cls << "/" << q;
          }
    EXPECT_EQ(pa, b[4] - 1 + b[7]) << cls << "/" << q;
  }
}

}  // namespace
