#include "conformers/torsifind/random.h"

#include <gtest/gtest.h>

#include "conformers/torsifind/montecarlo.h"
#include "conformers/torsifind/test_fixtures.h"

namespace ov::torsifind {
namespace {

TEST(Random, ClockSeed) {
  EXPECT_EQ(clockSeed(0), 0);
  EXPECT_EQ(clockSeed(1), 2146435071);
  // (256 mod 256) x 2^20 - 256 x 0x7FFFFFFF = 256 (mod 2^32).
  EXPECT_EQ(clockSeed(256), 256);
  for (long long t : {1735300000LL, 4102444800LL, 0x7FFFFFFFLL}) EXPECT_GE(clockSeed(t), 0) << t;
}

// The same linear congruence as the C run time of the Windows build: seeded
// with 1 it gives 41, 18467, 6334, 26500, 19169 (the published sequence).
TEST(Random, GeneratorSequence) {
  seedRandom(1);
  for (int expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(nextRandom15(), expected);
}

TEST(Random, ValuesAndMovesStayInRange) {
  seedRandom(12345);
  double low = 1, high = 0;
  for (int i = 0; i < 1000000; ++i) {
    const double r = randomUnit();
    low = std::min(low, r);
    high = std::max(high, r);
  }
  EXPECT_GE(low, 0.0);
  EXPECT_LT(high, 1.0);
  EXPECT_EQ(high, 32767.0 / 32768.0);

  // Methylcyclohexane's selection: the methyl bond and one ring corner, d = 2.
  testing::MolPtr mol = testing::loadJob("testdata/methylcyclohexane");
  ASSERT_TRUE(mol);
  const int d = mol->rotBondCount + mol->cornerRingCount;
  ASSERT_EQ(d, 2);
  for (int i = 0; i < 20000; ++i) {
    int index = -1;
    randomMove(*mol, i % 2 == 0, &index);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, d);
  }
}

TEST(Random, AnnealingAndMetropolis) {
  testing::MolPtr mol = testing::loadJob("testdata/butane");
  mol->cycles = 10;
  mol->startTemperature = 5000;
  setEndTemperature(300);
  EXPECT_DOUBLE_EQ(annealTemperature(*mol, 0), 5000);
  EXPECT_DOUBLE_EQ(annealTemperature(*mol, 5), 300 + 0.125 * 4700);
  EXPECT_DOUBLE_EQ(annealTemperature(*mol, 10), 300);
  EXPECT_EQ(metropolisAccept(-1.0, -2.0, 300), 1);
  // Uphill by 10 kcal/mol at 300 K: exp(-16.8), never drawn in a thousand tries.
  seedRandom(7);
  int accepted = 0;
  for (int i = 0; i < 1000; ++i) accepted += metropolisAccept(0.0, 10.0, 300);
  EXPECT_EQ(accepted, 0);
  // Uphill by R T ln 2: about half.
  accepted = 0;
  for (int i = 0; i < 10000; ++i) accepted += metropolisAccept(0.0, kGasConstant * 300 * std::log(2.0), 300);
  EXPECT_NEAR(accepted, 5000, 250);
}

}  // namespace
}  // namespace ov::torsifind
