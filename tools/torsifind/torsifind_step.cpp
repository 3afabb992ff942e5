// torsifind_step: runs one job-driver road of the conformer search, for tests
// from an installation folder that holds a jobwright beside it.
//   torsifind_step step MODE NAME JOBARG   runJobStep on NAME in MODE (0-3)
//   torsifind_step props COUNT JOBARG      the property pass over COUNT copies
//                                          of the "*PATH*" job's geometry
// JOBARG is the job command line ("*PATH*...?NAME?...?PROD?..."), read as the
// conformer search reads its own.  Prints "result %d" and, when there is one,
// "energy %.7f" (kcal/mol); a step also "code 0x%08X", the child's whole code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "conformers/torsifind/jobdriver.h"
#include "conformers/torsifind/jobinput.h"
#include "conformers/torsifind/mechanics.h"
#include "conformers/torsifind/services.h"
#include "jobs/monitor/monitor.h"
#include "utils/cmdline.h"
#include "utils/output.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: torsifind_step step MODE NAME JOBARG | props COUNT JOBARG\n");
  return 2;
}

void report(int result, const BRMolecule* mol) {
  std::printf("result %d\n", result);
  if (mol != nullptr && mol->bestEnergy < 1e37) std::printf("energy %.7f\n", mol->bestEnergy);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ov::torsifind;
  ov::cmdline::set_args(argc, argv);
  OVSetOutputCB(writeOutput);
  ov::monitor::OpenMonitor();
  if (argc == 5 && std::strcmp(argv[1], "step") == 0) {
    BRMolecule* mol = BR_createMolecule(0, 0, 0);
    if (mol == nullptr) return 1;
    const int result = runJobStep(mol, argv[3], std::atoi(argv[2]));
    flushOutput();
    report(result, mol);
    std::printf("code 0x%08X\n", lastJobDriverCode());
    BR_freeMolecule(mol);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "props") == 0) {
    const int count = std::atoi(argv[2]);
    BRMolecule* mol = readJob(readPathArgument().c_str());
    if (mol == nullptr) return 1;
    setupMechanics(mol);
    ConformerList* list = newConformerList(*mol);
    for (int i = 0; i < count; ++i) {
      std::vector<double> g;
      for (int a = 0; a < mol->atomCount; ++a) g.insert(g.end(), {mol->atoms[a].x, mol->atoms[a].y, mol->atoms[a].z});
      list->geometries.push_back(g);
      list->energies.push_back(-1.0 - i);
      list->occupied.push_back(1);
    }
    list->count = list->capacity = count;
    const int result = runPropertyPass(mol, list);
    flushOutput();
    report(result, nullptr);
    freeConformerList(list);
    freeMechanics();
    BR_freeMolecule(mol);
    return 0;
  }
  return usage();
}
