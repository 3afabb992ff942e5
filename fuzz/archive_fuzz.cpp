// The conformer archive as the conformer search reads it after each back-end
// run: readArchive of the geometry and energy into a water record with a
// dummy atom between its atoms (dummies are neither written nor expected).
// Whatever the bytes, a read that says 1 leaves finite coordinates and a
// finite energy; one that says 0 leaves the energy at "none".
#include <cmath>
#include <cstdlib>
#include <string>

#include "conformers/torsifind/archive.h"
#include "fuzz/harness.h"
#include "libraries/bondrot/bondrot.h"

namespace {

void read_archive() {
  BRMolecule* mol = BR_createMolecule(0, 0, 0);
  if (mol == nullptr) return;
  const int z[4] = {8, 0, 1, 1};
  const double xyz[12] = {0.0, 0.0, -0.39, 0.0, 0.0, 0.0, 0.0, 0.76, 0.2, 0.0, -0.76, 0.2};
  for (int a = 0; a < 4; ++a) BR_setAtom(mol, a, z[a], 0, nullptr, xyz[3 * a], xyz[3 * a + 1], xyz[3 * a + 2]);
  const std::string path = ov::fuzz::folder() + "/job.ovarchive";
  const int read = ov::torsifind::readArchive(mol, path.c_str());
  bool finite = std::isfinite(mol->bestEnergy);
  for (int a = 0; a < 4; ++a) finite = finite && std::isfinite(mol->atoms[a].x) && std::isfinite(mol->atoms[a].y) &&
                                       std::isfinite(mol->atoms[a].z);
  // A damaged archive taken as good is a finding, as a crash is.
  if (!finite || (read == 0 && mol->bestEnergy != 1e38)) std::abort();
  BR_freeMolecule(mol);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::write_file("job.ovarchive", data, size);
  ov::fuzz::run_trapped(read_archive);
  return 0;
}
