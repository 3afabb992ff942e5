// One trial of a conformer search: the geometry a search has just set is
// minimised (mechanics, a back-end run through the job driver, or both),
// checked for collapsed atoms and inverted stereocentres and offered to the
// conformer list.
#pragma once

#include <functional>

#include "conformers/torsifind/conformer_list.h"
#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind {

// Trial codes (with the list's -2 and -3 and the minimiser's -33 and -10).
enum : int { kTrialKept = 1, kTrialChirality = -4, kTrialStrained = -5, kTrialSameMinimum = -34 };

// moveIndex: the last move (a rotatable bond, then the corner rings), or -1
// for every selected bond and corner.
int evaluateTrial(BRMolecule& mol, ConformerList& list, int moveIndex);

// Appends the torsion constraint of a rotatable bond (its ends' heaviest
// other neighbours), or nothing when an end has no other neighbour.
void addBondConstraint(BRMolecule& mol, const BRBond& bond);
// Appends (r0, r1, r2, r3) and (r0, r(n-1), r(n-2), r(n-3)) for a ring of
// four atoms or more.
void addCornerConstraints(BRMolecule& mol, const BRRing& ring);

// What the trials of the run came to: how many were evaluated and how many
// of those found no minimum (-33).
struct TrialTally {
  int trials = 0;
  int noMinimum = 0;
};
const TrialTally& trialTally();

// Starts the trial count and tally (and the back-end base) anew, for tests.
void resetTrials();

// Tests: a scripted trial in place of evaluateTrial (null puts it back).
using TrialHook = std::function<int(BRMolecule& mol, ConformerList& list, int moveIndex)>;
void setTrialHook(TrialHook hook);

}  // namespace ov::torsifind
