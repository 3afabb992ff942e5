/*
 * Takes the geometry that a search has set through one trial. runTrial goes from the mechanics
 * pre-optimisation through the collapse and chirality checks and the back-end run to addConformer;
 * searchState decides which minimisers take part, and a non-zero code from either ends the trial.
 * evaluateTrial runs this or the test hook and keeps the tally. The counter, tally, hook and
 * back-end base outlive a trial, and resetTrials clears all of them but the hook.
 */
#include "conformers/torsifind/trial.h"

#include <cstdio>
#include <string>

#include "conformers/torsifind/jobdriver.h"
#include "conformers/torsifind/jobinput.h"
#include "conformers/torsifind/lines.h"
#include "conformers/torsifind/mechanics.h"
#include "conformers/torsifind/moves.h"
#include "conformers/torsifind/services.h"
#include "libraries/bondrot/perception.h"
#include "libraries/bondrot/vecgeom.h"

namespace ov::torsifind {
namespace {

constexpr double kDegrees = 57.29577951308238;
// Raised at the start of runTrial, so it is 1 during the first trial, where errors are treated as
// fatal. Unlike g_tally.trials it does not count hooked trials.
int g_trials = 0;
TrialTally g_tally;
TrialHook g_hook;
std::string g_backEndBase;

// The target is the torsion the geometry has now, in degrees, so the constraint refers to the
// angle the search has just set. It goes in after the existing constraints.
void appendTorsion(BRMolecule& mol, int a, int b, int c, int d) {
  const double t = ov::bondrot::torsionAngle(mol.atoms[a], mol.atoms[b], mol.atoms[c], mol.atoms[d]) * kDegrees;
  BR_setConstraint(&mol, mol.constraintCount, a, b, c, d, t, 0.0);
}

// The neighbour of `atom` with the highest atomic number, not through `bond`; -1 for none.
int heaviestOtherNeighbour(const BRMolecule& mol, int atom, const BRBond& bond) {
  int best = -1;
  for (const BRNeighbour* n = mol.neighbours[atom]; n != nullptr; n = n->next) {
    if (n->bond == &bond) continue;
    const int other = ov::bondrot::partnerOf(*n->bond, atom);
    // The strict comparison lets the first neighbour in the list win a tie.
    if (best < 0 || mol.atoms[other].atomicNumber > mol.atoms[best].atomicNumber) best = other;
  }
  return best;
}

bool atomsCollapsed(const BRMolecule& mol) {
  for (int i = 0; i < mol.atomCount; ++i)
    for (int j = i + 1; j < mol.atomCount; ++j) {
      const double dx = mol.atoms[i].x - mol.atoms[j].x, dy = mol.atoms[i].y - mol.atoms[j].y,
                   dz = mol.atoms[i].z - mol.atoms[j].z;
      // Squared distances are compared, so the limit is 0.1 in coordinate units; a pair 0.05 apart
      // gives 0.0025 and counts as collapsed.
      if (dx * dx + dy * dy + dz * dz < 0.01) return true;
    }
  return false;
}

bool chiralityChanged(BRMolecule& mol) {
  if ((mol.valueFlags & 4) == 0) computeChiralities(mol, 4);
  // Atoms with a stored value of 0 are skipped, so only centres with a recorded chirality can
  // reject a trial.
  for (int i = 0; i < mol.atomCount; ++i)
    if (mol.atoms[i].value != 0 && chiralityOf(mol, i, 4) != mol.atoms[i].value) return true;
  return false;
}

// The mechanics pre-optimisation of step 2: 0 to go on, else the trial's code.
int preoptimise(BRMolecule& mol, ConformerList& list, int moveIndex, const char* searchWord) {
  const std::string mode = mol.searchState == kMechanicsPreopt ? "CONSTRAIN" : "THAW";
  std::string initial;
  updateListStatistics(mol, list);
  bool anyKept = false;
  for (int i = 0; i < list.count; ++i) anyKept = anyKept || list.occupied[i];
  if (anyKept && mol.method != BR_SYSTEMATIC) {
    char text[64];
    // With a window of 10 and a lowest energy of 25 the word is INITIALE=38.000000. It needs a
    // kept conformer, since the lowest energy is taken from the list.
    std::snprintf(text, sizeof text, "INITIALE=%f", mol.energyWindow + list.lowest + 3.0);
    initial = text;
  }
  // With three bonds and two corner rings, moves 0 to 2 constrain a bond, 3 and 4 a ring, and
  // higher ones add nothing.
  if (moveIndex < 0) {
    for (int i = 0; i < mol.rotBondCount; ++i) addBondConstraint(mol, *mol.rotBonds[i]);
    for (int i = 0; i < mol.cornerRingCount; ++i) addCornerConstraints(mol, *mol.cornerRings[i]);
  } else if (moveIndex < mol.rotBondCount) {
    addBondConstraint(mol, *mol.rotBonds[moveIndex]);
  } else if (moveIndex - mol.rotBondCount < mol.cornerRingCount) {
    addCornerConstraints(mol, *mol.cornerRings[moveIndex - mol.rotBondCount]);
  }
  const char* const search[] = {searchWord};
  const char* const words[] = {mode.c_str(), initial.c_str()};
  const int n = initial.empty() ? 1 : 2;
  removeKeywords(&mol, search, 1);
  if (addKeywords(&mol, words, n) != 1) return kFailed;
  // Mode 1 runs as a pre-optimisation (the search's mode -1), mode 0 as the final one.
  const int result = runMechanics(&mol, false);
  removeKeywords(&mol, words, n);
  // Drops the torsions appended above by going back to the count that runTrial saved. This comes
  // before the result is examined, so each outcome below leaves without them.
  mol.constraintCount = mol.savedConstraintCount;
  if (result == kNoMinimum) return kNoMinimum;
  if (result != kMinimum) {
    if (g_trials == 1 || mol.printLevel == 2) {
      printText("!!! Error inside mechanics run:\n");
      printText("%s", capturedText().c_str());
    }
    // In a later trial the same error gives 0, and the trial goes on to the geometry checks.
    if (g_trials == 1) return kFailed;
  }
  return 0;
}

// The back-end minimisation of step 5: 0 to go on, else the trial's code.
int backEnd(BRMolecule& mol, const char* searchWord) {
  const char* const search[] = {searchWord};
  removeKeywords(&mol, search, 1);
  // Set once and then reused: the path /jobs/mol gives /jobs/mol-temp, which keeps the trial's
  // input and output apart from the job's own files.
  if (g_backEndBase.empty()) g_backEndBase = readPathArgument() + "-temp";
  static const char* const kNoProparc[] = {"NO_PROPARC"};
  if (addKeywords(&mol, kNoProparc, 1) != 1) return kFailed;
  writeJobInput(&mol, g_backEndBase.c_str(), nullptr);
  const int result = runJobStep(&mol, g_backEndBase, 0);
  removeKeywords(&mol, kNoProparc, 1);
  const std::string out = derivedFileName(g_backEndBase, "OUT");
  if (result == kFailed && g_trials == 1) {
    printText("!!! Error inside backend run:\n");
    printFileOr(out, "  ...No error text returned\n\n");
    return kFailed;
  }
  if (mol.printLevel >= 3) {
    printText("   Main minimzation\n");
    printFileOr(out, "  ...No text returned from minimization\n\n");
  }
  // Negative codes reach the caller unchanged; anything else becomes 0, the signal to go on.
  return result < 0 ? result : 0;
}

}  // namespace

void setTrialHook(TrialHook hook) { g_hook = std::move(hook); }

const TrialTally& trialTally() { return g_tally; }

void resetTrials() {
  g_trials = 0;
  g_tally = TrialTally{};
  g_backEndBase.clear();
}

void addBondConstraint(BRMolecule& mol, const BRBond& bond) {
  // The neighbour lists read below come from perception, so it has to succeed first.
  if (ov::bondrot::ensurePerceived(mol) != BR_OK) return;
  const int a = heaviestOtherNeighbour(mol, bond.atom1, bond);
  const int d = heaviestOtherNeighbour(mol, bond.atom2, bond);
  if (a < 0 || d < 0) return;
  appendTorsion(mol, a, bond.atom1, bond.atom2, d);
}

void addCornerConstraints(BRMolecule& mol, const BRRing& ring) {
  const int n = ring.atomCount;
  if (n < 4) return;
  const int* r = ring.atoms;
  appendTorsion(mol, r[0], r[1], r[2], r[3]);
  // Runs the other way round from the same corner atom: in a six-membered ring this is r0, r5, r4,
  // r3.
  appendTorsion(mol, r[0], r[n - 1], r[n - 2], r[n - 3]);
}

namespace {

int runTrial(BRMolecule& mol, ConformerList& list, int moveIndex) {
  // Must precede preoptimise, which appends constraints and then returns to this count.
  mol.savedConstraintCount = mol.constraintCount;
  const char* searchWord = mol.searchFlag ? "SCONFANAL" : "CONFANAL";
  ++g_trials;
  if (mol.searchState >= 0) {
    const int code = preoptimise(mol, list, moveIndex, searchWord);
    if (code != 0) return code;
  }
  if (atomsCollapsed(mol)) return kTrialChirality;
  if (chiralityChanged(mol)) {
    mol.bestEnergy = 1e38;
    return kTrialChirality;
  }
  if (mol.searchState != kMechanicsFinal) {
    const int code = backEnd(mol, searchWord);
    if (code != 0) return code;
  }
  const int offered = addConformer(mol, list);
  return offered < 0 ? offered : kTrialKept;
}

}  // namespace

int evaluateTrial(BRMolecule& mol, ConformerList& list, int moveIndex) {
  const int code = g_hook ? g_hook(mol, list, moveIndex) : runTrial(mol, list, moveIndex);
  // Counted after the call and for hooked trials too, whatever the code.
  ++g_tally.trials;
  if (code == kNoMinimum) ++g_tally.noMinimum;
  return code;
}

}  // namespace ov::torsifind
