// The search rules over a scripted trial: which trials the searches make,
// at which temperatures, and when they stop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "conformers/torsifind/mechanics.h"
#include "conformers/torsifind/montecarlo.h"
#include "conformers/torsifind/random.h"
#include "conformers/torsifind/systematic.h"
#include "conformers/torsifind/test_fixtures.h"
#include "conformers/torsifind/test_helpers.h"
#include "conformers/torsifind/trial.h"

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
  void SetUp() override { seedRandom(12345); setEndTemperature(300.0); }
  void TearDown() override {
    freeMechanics();
    setEndTemperature(300.0);
  }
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
