// The search rules over a scripted trial: which trials the searches make,
// at which temperatures, and when they stop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "conformers/torsifind/mechanics.h"
#include "conformers/torsifind/montecarlo.h"
#include "conformers/torsifind/moves.h"
#include "conformers/torsifind/random.h"
#include "conformers/torsifind/systematic.h"
#include "conformers/torsifind/test_fixtures.h"
#include "conformers/torsifind/test_helpers.h"
#include "conformers/torsifind/trial.h"
#include "utils/cmdline.h"

namespace ov::torsifind {
namespace {

using testing::MolPtr;

struct ScriptedTrial {
  std::vector<int> moves;
  std::vector<double> windows;  // energyWindow during each trial
  std::function<int(BRMolecule&, ConformerList&, int)> body;
  ScriptedTrial() {
    setTrialHook([this](BRMolecule& mol, ConformerList& list, int move) {
      moves.push_back(move);
      windows.push_back(mol.energyWindow);
      return body ? body(mol, list, move) : -2;
    });
  }
  ~ScriptedTrial() { setTrialHook(nullptr); }
};

class Searches : public ::testing::Test {
 protected:
  // The job base lies in a fresh folder, where the list's saves go.
  void SetUp() override {
    ov::cmdline::set_args({"torsifind", "*PATH*" + dir.path("job")});
    seedRandom(12345);
    setEndTemperature(300.0);
  }
  void TearDown() override {
    freeMechanics();
    setEndTemperature(300.0);
    ov::cmdline::set_args({"torsifind"});
  }
  testing::TempDir dir;
  // Butane with its one bond of three rotamers selected, MMFF94 trials.
  MolPtr butane() {
    MolPtr mol = testing::loadJob("testdata/butane");
    std::free(mol->keywords);
    mol->keywords = strdup("MMFF94 CONFANAL");
    std::vector<int> bonds(mol->bondCount, 0), atoms(mol->atomCount, 0);
    EXPECT_EQ(molToBR(mol.get(), bonds.data(), atoms.data()), BR_OK);
    EXPECT_EQ(BRToMol(mol.get(), bonds.data(), atoms.data()), BR_OK);
    EXPECT_EQ(mol->rotBondCount, 1);
    mol->bestEnergy = 0.0;
    return mol;
  }
};

TEST_F(Searches, SystematicDepthLimitAndLeafCount) {
  testing::Capture out;
  MolPtr mol = testing::loadJob("testdata/methylcyclohexane");
  ASSERT_EQ(mol->rotBondCount, 1);
  ASSERT_EQ(mol->cornerRingCount, 1);
  ConformerList list;
  {
    ScriptedTrial trial;
    mol->cycles = 2;  // two levels, so the leaf at depth 2 is never reached
    EXPECT_EQ(systematicSearch(*mol, list), 1);
    EXPECT_TRUE(trial.moves.empty());
  }
  ScriptedTrial trial;
  mol->cycles = 50;
  EXPECT_EQ(systematicSearch(*mol, list), 1);
  const BRRing& ring = *mol->cornerRings[0];
  const int corners = ring.partner != nullptr ? 2 : ring.cornerCount;
  // Strained leaves make no trial but are reported.
  EXPECT_LE(static_cast<int>(trial.moves.size()), mol->rotBonds[0]->rotamers * corners);
  EXPECT_EQ(testing::countOf(out.text(), "Strained") + static_cast<int>(trial.moves.size()),
            mol->rotBonds[0]->rotamers * corners);
  for (int m : trial.moves) EXPECT_EQ(m, -1);
}

// The methyl bond (3 rotamers) and the ring corner C1 partnered with C4
// opposite: every rotamer in each chair, 3 x 2 leaves, none strained.
TEST_F(Searches, PartneredCornerGivesTwoLeavesPerRotamer) {
  testing::Capture out;
  MolPtr mol = testing::loadJob("testdata/methylcyclohexane-pair");
  ASSERT_TRUE(mol);
  ASSERT_EQ(mol->rotBondCount, 1);
  ASSERT_EQ(mol->rotBonds[0]->rotamers, 3);
  ASSERT_EQ(mol->cornerRingCount, 1);
  const BRRing& ring = *mol->cornerRings[0];
  ASSERT_NE(ring.partner, nullptr);
  EXPECT_EQ(ring.atoms[0], 1);
  EXPECT_EQ(ring.partner->atoms[0], 4);
  EXPECT_EQ(getCycles(mol.get(), BR_SYSTEMATIC), 6);
  mol->cycles = 50;
  ConformerList list;
  ScriptedTrial trial;
  std::vector<std::vector<double>> leaves;
  trial.body = [&leaves](BRMolecule& m, ConformerList&, int) {
    leaves.push_back(testing::coordinates(m));
    return -2;
  };
  const std::vector<double> start = testing::coordinates(*mol);
  const double flap = flapTorsion(*mol, ring), partnerFlap = flapTorsion(*mol, *ring.partner);
  EXPECT_EQ(systematicSearch(*mol, list), 1);
  EXPECT_EQ(testing::countOf(out.text(), "Strained"), 0);
  ASSERT_EQ(leaves.size(), 6u);
  for (int m : trial.moves) EXPECT_EQ(m, -1);
  EXPECT_LT(testing::largestShift(testing::coordinates(*mol), start), 1e-9);  // put back

  // Leaves come rotamer by rotamer, each as found and then with both corners
  // flipped; the methyl torsion H-Cm-C1-C2 steps by 120 degrees.
  for (size_t i = 0; i < leaves.size(); ++i)
    for (size_t j = i + 1; j < leaves.size(); ++j)
      EXPECT_GT(testing::largestShift(leaves[i], leaves[j]), 0.3) << i << " " << j;
  std::vector<double> methyl(leaves.size());
  for (size_t i = 0; i < leaves.size(); ++i) {
    testing::setCoordinates(*mol, leaves[i]);
    const double sign = i % 2 == 0 ? 1.0 : -1.0;
    EXPECT_GT(sign * flapTorsion(*mol, ring) * flap, 0.0) << i;
    EXPECT_GT(sign * flapTorsion(*mol, *ring.partner) * partnerFlap, 0.0) << i;
    methyl[i] = testing::torsion(*mol, 7, 0, 1, 2);
  }
  for (size_t chair = 0; chair < 2; ++chair)
    for (size_t r = 1; r < 3; ++r)
      EXPECT_NEAR(testing::wrapped(methyl[2 * r + chair] - methyl[chair]), testing::wrapped(r * kTwoPi / 3), 1e-6)
          << chair << " " << r;
}

TEST_F(Searches, MonteCarloWithOneCycleMinimisesTheStartOnly) {
  testing::Capture out;
  MolPtr mol = butane();
  mol->cycles = 1;
  ConformerList list;
  ScriptedTrial trial;
  EXPECT_EQ(monteCarloSearch(*mol, list), 1);
  EXPECT_EQ(trial.moves, std::vector<int>{-1});
}

TEST_F(Searches, LowStartTemperatureHoldsForEveryStep) {
  testing::Capture out;
  MolPtr mol = butane();
  mol->cycles = 12;
  mol->startTemperature = 200;
  const double W = mol->energyWindow;
  ConformerList list;
  ScriptedTrial trial;
  EXPECT_EQ(monteCarloSearch(*mol, list), 1);
  ASSERT_FALSE(trial.windows.empty());
  for (double w : trial.windows) EXPECT_NEAR((w - W) / 0.0039742, 200.0, 1e-6);
  EXPECT_EQ(mol->energyWindow, W);  // restored at the end
}

TEST_F(Searches, StartTemperatureIsRaisedAtMostOnce) {
  testing::Capture out;
  MolPtr mol = butane();
  mol->cycles = 40;
  mol->startTemperature = 300;
  ConformerList list;
  ScriptedTrial trial;
  int n = 0;
  // Every step 30 kcal/mol away from the one before: far too cold a start.
  trial.body = [&n](BRMolecule& m, ConformerList&, int) {
    m.bestEnergy = (n++ % 2) ? 30.0 : 0.0;
    return 1;
  };
  EXPECT_EQ(monteCarloSearch(*mol, list), 1);
  EXPECT_EQ(testing::countOf(out.text(), "  Increasing initial temperature\n"), 1);
  EXPECT_GT(mol->startTemperature, 300.0);
}

// A step back to the minimum it started from (0.1 kcal/mol away, torsions
// unchanged) is "Same Min." and stays out of the energy changes.  Steps 1,
// 4, 7, ... find a new minimum 2 kcal/mol lower; so the buffer of L = 4
// changes first fills at step 13 (printed as 14), the fifth real change,
// with 2 in every entry, and the start temperature is raised from those
// changes alone.
TEST_F(Searches, SameMinimumStaysOutOfTheEnergyStatistics) {
  testing::Capture out;
  MolPtr mol = butane();
  mol->cycles = 20;
  mol->startTemperature = 300;
  ConformerList list;
  ScriptedTrial trial;
  std::vector<double> last = testing::coordinates(*mol);
  int k = 0;
  trial.body = [&](BRMolecule& m, ConformerList&, int) {
    if (k > 0 && (k - 1) % 3 == 0) {
      m.bestEnergy -= 2.0;
    } else if (k > 0) {
      testing::setCoordinates(m, last);
      m.bestEnergy -= 0.1;
    }
    last = testing::coordinates(m);  // every step is accepted: the next one's start
    ++k;
    return 1;
  };
  EXPECT_EQ(monteCarloSearch(*mol, list), 1);
  ASSERT_EQ(k, 20);
  EXPECT_EQ(testing::countOf(out.text(), "Same Min."), 12);
  EXPECT_EQ(testing::countOf(out.text(), "  Increasing initial temperature\n"), 1);
  EXPECT_NE(out.text().find("  Increasing initial temperature\n   14 "), std::string::npos);
  // mu = 2 and s2 = 4 over the four entries.
  EXPECT_NEAR(mol->startTemperature, (2.0 + 2.0) / std::log(0.95) * -251.62296814453225, 1e-6);
}

// d = 1: L = 4, Rmax = 3, M = 1.  Every step lands on the one conformer, so
// the walk stalls; the fifth stall period ends it after four restarts.
TEST_F(Searches, StalledWalkRestartsFourTimesThenEnds) {
  testing::Capture out;
  MolPtr mol = butane();
  mol->cycles = 1000;
  mol->printLevel = 2;
  ConformerList list;
  ScriptedTrial trial;
  trial.body = [](BRMolecule& m, ConformerList& l, int) {
    m.bestEnergy = -5.0;
    return addConformer(m, l) < 0 ? -3 : 1;
  };
  EXPECT_EQ(monteCarloSearch(*mol, list), 1);
  EXPECT_NE(out.text().find("   Local Window Size:     4\n"), std::string::npos);
  EXPECT_EQ(testing::countOf(out.text(), "Restarting from a new minima -5.000\n"), 4);
  EXPECT_NE(out.text().find(" \nNo improvements found, exiting search early\n"), std::string::npos);
  EXPECT_LT(trial.moves.size(), 100u);
  for (size_t i = 1; i < trial.moves.size(); ++i) EXPECT_EQ(trial.moves[i], 0);
}

// NOMECHPREOPT: no mechanics call; collapsed atoms are rejected before any back-end run.
TEST_F(Searches, CollapsedAtomsAreRejectedBeforeTheBackEnd) {
  testing::Capture out;
  MolPtr mol = butane();
  std::free(mol->keywords);
  mol->keywords = strdup("RHF STO-3G NOMECHPREOPT CONFANAL");
  freeMechanics();  // no run's keywords left over
  setupMechanics(mol.get());
  ASSERT_EQ(mol->searchState, kMechanicsNone);
  mol->atoms[5].x = mol->atoms[4].x + 0.05;
  mol->atoms[5].y = mol->atoms[4].y;
  mol->atoms[5].z = mol->atoms[4].z;
  ConformerList list;
  resetTrials();
  EXPECT_EQ(evaluateTrial(*mol, list, -1), kTrialChirality);
  EXPECT_TRUE(sentKeywords().empty());
  EXPECT_EQ(out.text().find("Unable to start"), std::string::npos);
}

}  // namespace
}  // namespace ov::torsifind
