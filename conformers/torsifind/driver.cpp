/*
 * Runs a conformer search from reading the job to the program's exit code. The molecule record is
 * filled in stages, with seed, selection, method and cycle count each completed only where the
 * input left it unset, and then the chosen search fills the conformer list. Pruning, sorting and
 * the statistics must come before the property pass, which works on the final list. Ordinary
 * failures return a code, while the endings that go through conformerExit do not return.
 */
#include "conformers/torsifind/driver.h"

#include <ctime>
#include <memory>
#include <vector>

#include "conformers/torsifind/conformer_list.h"
#include "conformers/torsifind/exit.h"
#include "conformers/torsifind/jobdriver.h"
#include "conformers/torsifind/jobinput.h"
#include "conformers/torsifind/montecarlo.h"
#include "conformers/torsifind/moves.h"
#include "conformers/torsifind/random.h"
#include "conformers/torsifind/services.h"
#include "conformers/torsifind/systematic.h"
#include "conformers/torsifind/trial.h"

namespace ov::torsifind {
namespace {

long long (*g_clock)() = nullptr;

long long now() { return g_clock != nullptr ? g_clock() : static_cast<long long>(std::time(nullptr)); }

struct FreeRecord {
  void operator()(BRMolecule* mol) const { BR_freeMolecule(mol); }
};
struct FreeList {
  void operator()(ConformerList* list) const { freeConformerList(list); }
};

// Bondrot's proposal for an input that names no bond or corner: 1, or -10.
int proposeSelection(BRMolecule* mol) {
  // The extra element keeps data() a usable pointer even for a molecule without bonds.
  std::vector<int> bonds(static_cast<size_t>(mol->bondCount) + 1, 0), atoms(static_cast<size_t>(mol->atomCount) + 1, 0);
  if (molToBR(mol, bonds.data(), atoms.data()) == BR_FAILED) return BR_FAILED;
  if (BRToMol(mol, bonds.data(), atoms.data()) == BR_FAILED) return BR_FAILED;
  return BR_OK;
}

// A search that kept nothing has no lowest energy and nothing to compute
// properties of: it fails, saying why.
[[noreturn]] void endWithoutConformers() {
  const TrialTally& t = trialTally();
  if (t.noMinimum == t.trials) {
    printText("  No conformation kept: no trial reached a minimum (%d trials)\n", t.trials);
    conformerExit(kExitNoConformer, "No trial reached a minimum", -1);
  }
  // With 10 trials of which 4 found no minimum, the line reports 6 rejected: those reached a
  // minimum but were not kept.
  printText("  No conformation kept: %d trials, %d without a minimum, %d rejected\n", t.trials, t.noMinimum,
            t.trials - t.noMinimum);
  conformerExit(kExitNoConformer, "No conformation kept", -1);
}

}  // namespace

void setSeedClock(long long (*clock)()) { g_clock = clock; }

int runConformerSearch(const std::string& base) {
  std::unique_ptr<BRMolecule, FreeRecord> mol(readJob(base.c_str()));
  if (!mol) return kExitBadInput;
  // Both 0 and -1 ask for a seed from the clock; any other seed is used as given, which makes a
  // run repeatable.
  if (mol->seed == 0 || mol->seed == -1) mol->seed = clockSeed(now());
  seedRandom(static_cast<uint32_t>(mol->seed));
  if (mol->rotBondCount == 0 && mol->cornerRingCount == 0 && proposeSelection(mol.get()) != BR_OK)
    return kExitBadInput;
  // The method is settled first because the proposed cycle count depends on it.
  if (mol->method == 0) mol->method = getMethodBR(mol.get());
  if (mol->cycles == 0) mol->cycles = getCyclesBR(mol.get(), mol->method);
  if (mol->cycles <= 1) {
    printError("No conformational run done because there is only 1 possible conformer\n");
    // conformerExit does not return, so the destructor of mol would not run; the record is
    // released by hand first.
    mol.reset();
    conformerExit(1, "No flexible bonds in molecule.", -1);
  }
  if (mol->cycles > BR_MAX_CYCLES) {
    printError("# expected conformers (%d) exceeds maximum allowed files (%d).\n.  Unable to run conformational search",
               mol->cycles, BR_MAX_CYCLES);
    return kExitInvalidOption;
  }
  computeChiralities(*mol, 4);
  std::unique_ptr<ConformerList, FreeList> list(newConformerList(*mol));
  if (!list) {
    mol.reset();
    conformerExit(12, "Unable to create scratch memory for list", -1);
  }
  int result = 0;
  if (mol->method == BR_SYSTEMATIC) {
    result = systematicSearch(*mol, *list);
  } else if (mol->method == BR_MONTECARLO) {
    result = monteCarloSearch(*mol, *list);
  } else {
    printError("Unknown conformation method\n");
    return kExitInvalidOption;
  }
  if (result == -10) return kExitBadInput;
  // A failed prune skips the sort. Either failure only prints a message, and the run goes on with
  // the list as it stands.
  if (pruneConformerList(*mol, *list, kPruneWindow | kPruneCount) != 1 || sortConformerList(*mol, *list) != 1)
    printError("Problem in final pass throught list\n");
  updateListStatistics(*mol, *list);
  if (list->count == 0) endWithoutConformers();  // the final pass compacted the list
  printText("  Lowest energy conformation %12.4f\n", list->lowest);
  runPropertyPass(mol.get(), list.get());
  return 0;
}

}  // namespace ov::torsifind
