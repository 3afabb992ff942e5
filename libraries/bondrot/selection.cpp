// BRToMol, getCycles, getCyclesBR, getMethodBR and BR_selectBR.
#include "libraries/bondrot/selection.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "libraries/bondrot/perception.h"
#include "libraries/bondrot/record.h"

namespace ov::bondrot {

namespace {

void clearSelection(BRMolecule& mol) {
  free(mol.rotBonds);
  mol.rotBonds = nullptr;
  mol.rotBondCount = 0;
  free(mol.cornerRings);
  mol.cornerRings = nullptr;
  mol.cornerRingCount = 0;
  for (int r = 0; r < mol.ringCount; ++r) {
    mol.rings[r]->cornerCount = 0;
    mol.rings[r]->partner = nullptr;
  }
}

int countNonZero(const int* values, int n) {
  int count = 0;
  for (int i = 0; i < n; ++i) count += values[i] != 0;
  return count;
}

}  // namespace

int storeSelection(BRMolecule& mol, const int* bondValue, const int* atomValue) {
  clearSelection(mol);
  if (bondValue != nullptr) {
    int n = countNonZero(bondValue, mol.bondCount);
    if (n > 0) {
      mol.rotBonds = static_cast<BRBond**>(brCalloc(n, sizeof(BRBond*)));
      if (mol.rotBonds == nullptr) return BR_FAILED;
      for (int i = 0; i < mol.bondCount; ++i) {
        if (bondValue[i] == 0) continue;
        mol.bonds[i]->rotamers = bondValue[i];
        mol.rotBonds[mol.rotBondCount++] = mol.bonds[i];
      }
    }
  }
  if (atomValue == nullptr) return BR_OK;
  int n = countNonZero(atomValue, mol.atomCount);
  if (n == 0) return BR_OK;
  mol.cornerRings = static_cast<BRRing**>(brCalloc(n, sizeof(BRRing*)));
  if (mol.cornerRings == nullptr) return BR_FAILED;
  std::vector<int> starts = ringStarts(mol);
  // The opposite corner of a six-ring taken as a pair.  Kept here rather
  // than by negating the caller's value, so the caller's array is only read.
  std::vector<char> taken(mol.atomCount, 0);
  for (int i = 0; i < mol.atomCount; ++i) {
    int value = atomValue[i];
    if (value == 0) continue;
    if (starts[i] < 0) return BR_FAILED;
    if (value < 0 || taken[i]) continue;
    BRRing* ring = mol.rings[starts[i]];
    ring->cornerCount = value;
    mol.cornerRings[mol.cornerRingCount++] = ring;
    if (ring->atomCount != 6) continue;
    const int* a = ring->atoms;
    int opposite = a[3];
    if (atomValue[opposite] != 0 && atomValue[a[1]] == 0 && atomValue[a[2]] == 0 &&
        atomValue[a[4]] == 0 && atomValue[a[5]] == 0 && starts[opposite] >= 0) {
      ring->partner = mol.rings[starts[opposite]];
      taken[opposite] = 1;
    }
  }
  return BR_OK;
}

}  // namespace ov::bondrot

using namespace ov::bondrot;

extern "C" {

int BRToMol(BRMolecule* mol, const int* bondValue, const int* atomValue) {
  if (mol == nullptr) return BR_FAILED;
  try {
    if (ensurePerceived(*mol) != BR_OK) return BR_FAILED;
    return storeSelection(*mol, bondValue, atomValue);
  } catch (...) {  // no memory: nothing may cross the C interface
    return BR_FAILED;
  }
}

int getCycles(BRMolecule* mol, int mode) {
  if (mol == nullptr) return 0;
  std::vector<int> factors;
  factors.reserve(static_cast<size_t>(mol->cornerRingCount) + mol->rotBondCount);
  for (int i = 0; i < mol->cornerRingCount; ++i)
    factors.push_back(mol->cornerRings[i]->partner != nullptr ? 2 : mol->cornerRings[i]->cornerCount);
  for (int i = 0; i < mol->rotBondCount; ++i) factors.push_back(mol->rotBonds[i]->rotamers);

  if (mode == 1) {
    // The division guard keeps the product at or below the cap.  A factor
    // below 1 (only a caller's negative rotamer count) caps at once.
    int product = 1;
    for (int f : factors) {
      if (f <= 0 || BR_MAX_CYCLES / f < product) return BR_MAX_CYCLES;
      product *= f;
    }
    return product;
  }
  // 64-bit, since a negative rotamer count from the caller would otherwise
  // carry the sum (and its square) out of range.
  int64_t sum = 0;
  for (int f : factors) {
    if (BR_MAX_CYCLES - static_cast<int64_t>(f) < sum) return BR_MAX_CYCLES;
    sum += f;
  }
  if (sum > 1000 || sum < -1000) return BR_MAX_CYCLES;
  return static_cast<int>(sum * sum);
}

int getCyclesBR(BRMolecule* mol, int method) {
  if (mol == nullptr) return 0;
  if (method != BR_SYSTEMATIC && mol->cycles != 0) return mol->cycles;
  return getCycles(mol, method);
}

int getMethodBR(BRMolecule* mol) {
  if (mol == nullptr) return 0;
  return getCycles(mol, 2) < getCycles(mol, 1) ? BR_MONTECARLO : BR_SYSTEMATIC;
}

int BR_selectBR(BRMolecule* mol, int* bondValue, int* atomValue, int* method) {
  if (molToBR(mol, bondValue, atomValue) != BR_OK) return 0;
  if (BRToMol(mol, bondValue, atomValue) != BR_OK) return 0;
  if (method != nullptr) *method = getMethodBR(mol);
  return 1;
}

}  // extern "C"

