// torsifind_io IN OUT: reads the job input of base IN as the conformer search
// does (with IN's archive when there is one), prints what was read, and writes
// it as the job input and conformer archive of base OUT.
#include <cstdio>

#include "conformers/torsifind/jobinput.h"
#include "utils/output.h"

namespace {

void printSummary(const BRMolecule* mol) {
  std::printf("atoms %d bonds %d constraints %d dyncon %d\n", mol->atomCount, mol->bondCount, mol->constraintCount,
              mol->dynamicConstraintCount);
  std::printf("rotatable bonds %d:", mol->rotBondCount);
  for (int i = 0; i < mol->rotBondCount; ++i)
    std::printf(" %d-%d x%d", mol->rotBonds[i]->atom1 + 1, mol->rotBonds[i]->atom2 + 1, mol->rotBonds[i]->rotamers);
  std::printf("\nring corners %d:", mol->cornerRingCount);
  for (int i = 0; i < mol->cornerRingCount; ++i)
    std::printf(" %d x%d", mol->cornerRings[i]->atoms[0] + 1, mol->cornerRings[i]->cornerCount);
  std::printf("\nmethod %d cycles %d maxconfs %d window %.4f starttemp %.1f seed %d printlev %d options %d\n",
              mol->method, mol->cycles, mol->maxConformers, mol->energyWindow, mol->startTemperature, mol->seed,
              mol->printLevel, mol->optionFlags);
  if (mol->bestEnergy < 1e37) std::printf("energy %.6f kcal/mol\n", mol->bestEnergy);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: torsifind_io IN OUT (job base names, without \".ovinput\")\n");
    return 2;
  }
  OVSetOutputCB(unixPrintOut);
  BRMolecule* mol = ov::torsifind::readJob(argv[1]);
  if (mol == nullptr) return 1;
  printSummary(mol);
  std::fflush(stdout);
  const int status = ov::torsifind::writeJobInput(mol, argv[2], nullptr);
  BR_freeMolecule(mol);
  std::fflush(stdout);
  return status == 1 ? 0 : 1;
}
