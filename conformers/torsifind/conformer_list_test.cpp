/*
 * Exercises the conformer list through its calls for adding, pruning, sorting, statistics and
 * saving. Shapes come from turning the bond between atoms 1 and 2 of butane, so one angle and one
 * energy are enough to describe a test conformer. Tests that check the acceptance rules go through
 * add, which runs addConformer; tests that need an exact slot layout use push, which writes the
 * list's parallel vectors directly. The expected values fix the result codes, the printed messages
 * and the files left in the test's own directory.
 */
#include "conformers/torsifind/conformer_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "conformers/torsifind/test_fixtures.h"
#include "conformers/torsifind/moves.h"
#include "conformers/torsifind/services.h"
#include "conformers/torsifind/test_helpers.h"
#include "utils/cmdline.h"
#include "utils/test_support.h"

namespace ov::torsifind {
namespace {

using namespace testing;

double fixedClock() { return 1.0; }

// Butane with set energies, the job's files under a fresh folder T as b.*,
// and a clock that stands still (so only the first add saves).
class ListTest : public ::testing::Test {
 protected:
  // The path argument is set before the molecule and the list are made because the conformer files
  // take their base name from it: with "*PATH*" naming b, the fifth file is b.Conformer.5.
  void SetUp() override {
    ov::cmdline::set_args({"torsifind", "*PATH*" + dir.path("b")});
    setClockHook(fixedClock);
    mol = loadJob("testdata/butane");
    ASSERT_TRUE(mol);
    mol->energyWindow = 10.0;
    mol->maxConformers = 100;
    mol->cycles = 0;
    // Kept so that pose can go back to the same geometry before each turn.
    start = coordinates(*mol);
    list.reset(newConformerList(*mol));
  }
  // The clock hook and the command line belong to the whole process, so both are put back;
  // otherwise a later test would run with a stopped clock and a path into a removed directory.
  void TearDown() override {
    setClockHook(nullptr);
    ov::cmdline::set_args({"torsifind"});
  }

  // The start geometry with the central bond turned by `radians`.
  void pose(double radians) {
    // Going back to the start makes the angle absolute: pose(1.0) followed by pose(0.5) gives a
    // turn of 0.5, not 1.5.
    setCoordinates(*mol, start);
    rotateBond(*mol, *bondBetween(*mol, 1, 2), radians);
  }
  // addConformer takes the shape and the energy from the molecule record, so both are placed there
  // first. In these tests a positive result means kept, -3 a duplicate and -2 an energy above the
  // window.
  int add(double radians, double energy) {
    pose(radians);
    mol->bestEnergy = energy;
    return addConformer(*mol, *list);
  }
  // A slot filled directly, as the search's adds would leave it.
  void push(double radians, double energy) {
    pose(radians);
    list->geometries.push_back(coordinates(*mol));
    list->energies.push_back(energy);
    list->occupied.push_back(1);
    // The vectors must stay equally long, with count matching them. The lowest, highest and mean
    // values are not touched here, so a test that relies on them calls updateListStatistics after
    // its pushes.
    list->count = list->capacity = static_cast<int>(list->energies.size());
  }
  // Skips freed slots, so the result shows the survivors in slot order whether or not the list has
  // been compacted.
  std::vector<double> keptEnergies() const {
    std::vector<double> e;
    for (int i = 0; i < list->count; ++i)
      if (list->occupied[i]) e.push_back(list->energies[i]);
    return e;
  }

  TempDir dir;
  // Members are destroyed in reverse order: the list goes before the molecule it was made from,
  // and the directory goes last.
  MolPtr mol{nullptr, &BR_freeMolecule};
  std::vector<double> start;
  std::unique_ptr<ConformerList, decltype(&freeConformerList)> list{nullptr, &freeConformerList};
};

// The extremes start at opposite ends so that the first real energy replaces both, and the mean of
// no conformers is 0.0 instead of a division by zero.
TEST_F(ListTest, EmptyListStatistics) {
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->lowest, 1e38);
  EXPECT_EQ(list->highest, -1e38);
  EXPECT_EQ(list->mean, 0.0);
}

TEST_F(ListTest, DuplicateRules) {
  EXPECT_EQ(add(0.0, -5.0), 402);  // the first is always kept
  EXPECT_EQ(add(0.05, -4.8), -3);  // 0.2 apart, torsions within 0.08 rad
  EXPECT_EQ(add(0.05, -4.7), 402);  // 0.3 apart
  EXPECT_EQ(add(1.0, -5.0 + 5e-7), -3);  // same energy, whatever the shape
  // The window is 10.0 and counts from the lowest energy, so from -5.0 it ends at 5.0 and 5.5
  // falls outside.
  EXPECT_EQ(add(0.5, 5.5), -2);  // above the window
  EXPECT_EQ(keptEnergies(), (std::vector<double>{-5.0, -4.7}));
  EXPECT_EQ(list->lowest, -5.0);
  EXPECT_EQ(list->highest, -4.7);
  EXPECT_NEAR(list->mean, -4.85, 1e-12);
}

TEST_F(ListTest, MirrorImageIsTheSameConformer) {
  pose(2.0 * M_PI / 3.0);  // gauche: its mirror has the opposite torsion
  std::vector<double> g = coordinates(*mol), m = g;
  // Changing the sign of x alone reflects the molecule: distances stay the same while each torsion
  // changes its sign.
  for (size_t i = 0; i < m.size(); i += 3) m[i] = -m[i];
  EXPECT_LT(maxTorsionDifference(*mol, g.data(), m.data()), 1e-9);
  // Guards the premise of the test. A flat torsion of 0 or pi is its own mirror image, and
  // doubling it gives 0 after wrapping, so a doubled value above 1.0 proves that the two shapes
  // really differ.
  EXPECT_GT(std::fabs(wrapped(torsion(*mol, 0, 1, 2, 3) * 2)), 1.0);
  mol->bestEnergy = 1.0;
  EXPECT_GT(addConformer(*mol, *list), 0);
  setCoordinates(*mol, m);
  mol->bestEnergy = 1.1;
  EXPECT_EQ(addConformer(*mol, *list), -3);
  // The shapes match, but 1e38 on both sides stands for a missing energy, and two missing energies
  // do not make the pair equal.
  EXPECT_FALSE(isSameConformer(*mol, g.data(), 1e38, m.data(), 1e38));
}

TEST_F(ListTest, NewLowestEmptiesBeforeTheDuplicateTest) {
  mol->energyWindow = 0.1;
  EXPECT_GT(add(0.0, 0.15), 0);
  // The same shape 0.15 lower: the old slot leaves the window first, so the
  // new one is no duplicate.  Its energy of exactly 0.0 is kept.
  EXPECT_GT(add(0.0, 0.0), 0);
  EXPECT_EQ(list->count, 1);
  EXPECT_EQ(keptEnergies(), (std::vector<double>{0.0}));
  EXPECT_EQ(list->lowest, 0.0);
  // 0.05 lies inside the window of 0.1 above 0.0, so this add gets as far as the duplicate test
  // and is refused there.
  EXPECT_EQ(add(0.0, 0.05), -3);
}

// The shape never changes, but the energies lie 1.0 apart, too far for duplicates, and the window
// of 1000 admits them all. The 41 adds pass 25 and then 40 slots, so the capacity is seen to grow
// twice.
TEST_F(ListTest, PruneLimitAndCapacity) {
  mol->cycles = 1000;
  mol->energyWindow = 1000.0;
  EXPECT_EQ(add(0.0, 0.0), 602);
  std::vector<int> capacities{list->capacity};
  for (int i = 1; i < 41; ++i) {
    add(0.0, i * 1.0);
    if (list->capacity != capacities.back()) capacities.push_back(list->capacity);
  }
  EXPECT_EQ(list->count, 41);
  EXPECT_EQ(capacities, (std::vector<int>{25, 40, 58}));
}

TEST_F(ListTest, WindowPruneMessage) {
  for (double e : {0.0, 1.0, 2.0}) push(e, e);
  // push leaves the lowest energy at 1e38, so it is computed before the window is measured from
  // it: 0.0 + 1.5 keeps 1.0 and drops 2.0.
  updateListStatistics(*mol, *list);
  mol->energyWindow = 1.5;
  Capture out;
  EXPECT_EQ(pruneConformerList(*mol, *list, kPruneWindow), 1);
  EXPECT_EQ(out.text(), "  Removed 1 molecules outside of energy window.\n  Keeping 2 conformations.\n");
  EXPECT_EQ(list->count, 2);
  EXPECT_EQ(list->highest, 1.0);
}

// The second slot is 0.02 rad and 0.1 in energy from the first, a duplicate. The third is just as
// close in energy to the second but about 1 rad away, so it stays.
TEST_F(ListTest, DuplicatePruneMessage) {
  push(0.0, 1.0);
  push(0.02, 1.1);
  push(1.0, 1.2);
  Capture out;
  pruneConformerList(*mol, *list, kPruneDuplicates);
  EXPECT_EQ(out.text(), "  Removed 1 duplicate molecules.\n  Keeping 2 conformations.\n");
  EXPECT_EQ(keptEnergies(), (std::vector<double>{1.0, 1.2}));
}

TEST_F(ListTest, CountPruneDropsTheHigherOfTheClosestPairs) {
  const std::vector<double> offsets{0.0, 0.1, 0.3, 1.0, 2.0};
  for (size_t i = 0; i < offsets.size(); ++i) push(offsets[i], static_cast<double>(i));
  // The assumption behind the expected result: (0,1) is the closest pair,
  // then (1,2), then (0,2), then any pair with slot 3 or 4.
  auto d = [&](int a, int b) {
    return maxTorsionDifference(*mol, list->geometries[a].data(), list->geometries[b].data());
  };
  EXPECT_LT(d(0, 1), d(1, 2));
  EXPECT_LT(d(1, 2), d(0, 2));
  for (int k : {3, 4})
    for (int j = 0; j < 5; ++j)
      if (j != k) {
        EXPECT_GT(d(j, k), d(0, 2));
      }
  mol->maxConformers = 3;
  // Copied before the prune to show that a survivor's geometry still belongs to its energy after
  // the list is compacted.
  const std::vector<double> kept0 = list->geometries[0];
  Capture out;
  EXPECT_EQ(pruneConformerList(*mol, *list, kPruneCount), 1);
  EXPECT_EQ(out.text(), "  Removing 2 of 5 similar molecules.\n  Keeping 3 conformations.\n");
  // (0,1) drops 1; (1,2) names a dropped slot; (0,2) drops 2.
  EXPECT_EQ(keptEnergies(), (std::vector<double>{0.0, 3.0, 4.0}));
  EXPECT_EQ(list->geometries[0], kept0);
}

// The window of 1.5 reaches from -3.0 to -1.5 and so holds all four energies; -2.5 and -2.0 go
// because of the limit of 1. Two slots remain because their energies differ by only 5e-7, and in
// this mode neither a message nor a file is produced.
TEST_F(ListTest, SingleConformerRunKeepsTheLowestOnly) {
  mol->searchFlag = 1;
  mol->energyWindow = 1.5;
  mol->maxConformers = 1;
  for (double e : {-3.0, -3.0 + 5e-7, -2.5, -2.0}) push(e, e);
  updateListStatistics(*mol, *list);
  Capture out;
  pruneConformerList(*mol, *list, kPruneWindow | kPruneCount);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(keptEnergies(), (std::vector<double>{-3.0, -3.0 + 5e-7}));
  saveConformerFiles(*mol, *list);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ListTest, PairTableFailureEndsWithCode8) {
  for (int i = 0; i < 5; ++i) push(i * 0.5, i);
  mol->maxConformers = 3;
  ov::testing::ExitTrap trap;
  Capture out;
  failPairTable(true);
  try {
    pruneConformerList(*mol, *list, kPruneCount);
    // ADD_FAILURE lets the test run on, where FAIL would return at once and leave the forced table
    // failure switched on for later tests.
    ADD_FAILURE() << "returned";
  } catch (const ov::testing::ProcessEnd& end) {
    EXPECT_EQ(end.status, 0xA7000008u);
  }
  failPairTable(false);
  EXPECT_NE(out.text().find("  Removing 2 of 5 similar molecules.\n"
                            "\n !!Warning:  Running out of memory\n"
                            "     Requested 0.00 Mb\n"
                            "     Most likely too many intermediate results are being saved.\n"
                            "     Rerun with lower MAXITR and/or MAXCONFS\n"
                            "\n  Reason for exit: Out of memory\n"),
            std::string::npos)
      << out.text();
}

TEST_F(ListTest, SortKeepsEqualEnergiesInSlotOrder) {
  for (double e : {3.0, 1.0, 2.0, 1.0}) push(e, e);
  // The freed slot holds 2.0, between the kept energies, to show that a freed slot sorts behind
  // the kept ones whatever energy it still carries.
  list->occupied[2] = 0;
  sortConformerList(*mol, *list);
  EXPECT_EQ(list->energies[0], 1.0);
  EXPECT_EQ(list->geometries[0], [&] { pose(1.0); return coordinates(*mol); }());
  EXPECT_EQ(list->energies[1], 1.0);
  EXPECT_EQ(list->energies[2], 3.0);
  EXPECT_FALSE(list->occupied[3]);
}

TEST_F(ListTest, SavesAndDeletesLeftoverInputs) {
  for (int i = 0; i < 5; ++i) push(i * 0.7, -10.0 + i);
  saveConformerFiles(*mol, *list);
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(std::filesystem::exists(dir.path("b.Conformer." + std::to_string(i) + ".ovinput")));
  EXPECT_EQ(list->filesWritten, 5);
  ASSERT_EQ(list->savedNames.size(), 5u);
  EXPECT_EQ(list->savedNames[4], dir.path("b.Conformer.5"));

  // Frees slots 3 and 4, which were saved as files 4 and 5 because file numbers start at 1. The
  // second save has to delete those two and write the first three again.
  for (int i = 0; i < 2; ++i) list->occupied[3 + i] = 0;
  Capture quiet;
  pruneConformerList(*mol, *list, 0);
  saveConformerFiles(*mol, *list);
  for (int i = 1; i <= 3; ++i) {
    const std::string name = dir.path("b.Conformer." + std::to_string(i));
    EXPECT_TRUE(std::filesystem::exists(name + ".ovinput"));
    MolPtr back(readJob(name.c_str()), &BR_freeMolecule);
    ASSERT_TRUE(back);
    EXPECT_LT(largestShift(coordinates(*back), list->geometries[i - 1]), 5e-6);
    EXPECT_NEAR(back->bestEnergy, list->energies[i - 1], 1e-6);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path("b.Conformer.4.ovinput")));
  EXPECT_FALSE(std::filesystem::exists(dir.path("b.Conformer.5.ovinput")));
  EXPECT_EQ(mol->bestEnergy, 1e38);  // the record's own energy comes back
}

// Read as a wildcard, the star would also match "my bX", and a base cut at the star would match
// "my b". Both neighbours must keep their contents while the list's own second file is removed.
TEST_F(ListTest, BaseWithBlankAndStarTouchesOnlyItsOwnFiles) {
  const std::string base = dir.path("my b*");
  write_file(dir.path("my bX.Conformer.2.ovinput"), "other\n");
  write_file(dir.path("my b.Conformer.2.ovinput"), "other\n");
  push(0.0, 1.0);
  push(1.0, 2.0);
  saveConformerFiles(*mol, *list, base);
  EXPECT_TRUE(std::filesystem::exists(base + ".Conformer.2.ovinput"));
  list->occupied[1] = 0;
  saveConformerFiles(*mol, *list, base);
  EXPECT_TRUE(std::filesystem::exists(base + ".Conformer.1.ovinput"));
  EXPECT_FALSE(std::filesystem::exists(base + ".Conformer.2.ovinput"));
  EXPECT_EQ(read_file(dir.path("my bX.Conformer.2.ovinput")), "other\n");
  EXPECT_EQ(read_file(dir.path("my b.Conformer.2.ovinput")), "other\n");
}

// Steps of 0.0021 rad spread 3000 shapes over about one full turn, which gives 4,498,500 pairs to
// compare. Only the count rule is requested, so energies up to 899.7 are not cut by the window of
// 10 and the limit of 100 alone decides.
TEST_F(ListTest, ThreeThousandConformersPruneToTheLimit) {
  for (int i = 0; i < 3000; ++i) push(i * 0.0021, i * 0.3);
  Capture out;
  EXPECT_EQ(pruneConformerList(*mol, *list, kPruneCount), 1);
  EXPECT_EQ(list->count, 100);
  EXPECT_EQ(out.text(), "  Removing 2900 of 3000 similar molecules.\n  Keeping 100 conformations.\n");
  EXPECT_EQ(list->lowest, 0.0);
}

}  // namespace
}  // namespace ov::torsifind
