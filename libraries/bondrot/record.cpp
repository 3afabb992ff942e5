// The molecule record: BR_createMolecule, the three set calls and
// BR_freeMolecule.
#include "libraries/bondrot/record.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ov::bondrot {

namespace {

// Allocations left before the test hook makes them fail; negative: never.
std::atomic<long> g_allocationsLeft{-1};

// Takes one unit from the budget for each allocation let through. With 2 left, two calls succeed
// and the third fails; zero is not decremented, so later calls keep failing until
// failAllocationsAfter stores a new value.
bool allocationAllowed() {
  long left = g_allocationsLeft.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return false;
    // A failed exchange reloads left with the current count, so the loop tests the fresh value
    // again before spending a unit.
    if (g_allocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
      return true;
  }
  return true;
}

void freeTextList(char** list, int count) {
  if (list == nullptr) return;
  for (int i = 0; i < count; ++i) free(list[i]);
  free(list);
}

// Grows an array of `count` elements of `size` bytes to `newCount`, clearing
// the new tail.  Null (the old block untouched) when memory runs out.
void* growCleared(void* block, int count, int newCount, size_t size) {
  // The caller may drop its old pointer only on success; after a failure that block is still valid
  // and still the caller's.
  void* grown = brRealloc(block, static_cast<size_t>(newCount) * size);
  if (grown == nullptr) return nullptr;
  // realloc leaves the added bytes undefined. BR_setAtom frees the old label of the slot it fills,
  // so a new slot must read as null there. Growing from 2 to 5 elements clears elements 2 to 4.
  memset(static_cast<char*>(grown) + static_cast<size_t>(count) * size, 0,
         static_cast<size_t>(newCount - count) * size);
  return grown;
}

}  // namespace

void* brMalloc(size_t bytes) { return allocationAllowed() ? malloc(bytes) : nullptr; }

void* brCalloc(size_t count, size_t bytes) {
  return allocationAllowed() ? calloc(count, bytes) : nullptr;
}

// A refused call looks like a real realloc failure: null comes back and block stays allocated.
void* brRealloc(void* block, size_t bytes) {
  return allocationAllowed() ? realloc(block, bytes) : nullptr;
}

char* brStrdup(const char* text) {
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(brMalloc(n));
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}

// n is the number of allocations that still succeed. BR_createMolecule(2, 1, 0) makes four
// (record, atom array, bond array, one bond), so n = 3 fails it at the bond, and n = 0 at the
// record itself.
void failAllocationsAfter(long n) { g_allocationsLeft.store(n, std::memory_order_relaxed); }

BRBond* newBond() {
  auto* bond = static_cast<BRBond*>(brCalloc(1, sizeof(BRBond)));
  if (bond != nullptr) bond->searchValue = -1;
  return bond;
}

// Walks atomCount heads, so atomCount must still be what it was when the lists were built. The
// pointer is reset because ensurePerceived takes a null neighbours as not yet built.
void freeNeighbours(BRMolecule* mol) {
  if (mol->neighbours == nullptr) return;
  for (int i = 0; i < mol->atomCount; ++i) {
    BRNeighbour* node = mol->neighbours[i];
    while (node != nullptr) {
      BRNeighbour* next = node->next;
      free(node);
      node = next;
    }
  }
  free(mol->neighbours);
  mol->neighbours = nullptr;
}

// perceiveRings raises ringCount as it stores each ring, so a call after a failure part way frees
// just the rings stored so far.
void freeRings(BRMolecule* mol) {
  if (mol->rings != nullptr) {
    for (int i = 0; i < mol->ringCount; ++i) {
      if (mol->rings[i] == nullptr) continue;
      free(mol->rings[i]->atoms);
      free(mol->rings[i]);
    }
    free(mol->rings);
  }
  mol->rings = nullptr;
  mol->ringCount = 0;
}

}  // namespace ov::bondrot

using namespace ov::bondrot;

extern "C" {

BRMolecule* BR_createMolecule(int nAtoms, int nBonds, int nConstraints) {
  if (nAtoms < 0 || nBonds < 0 || nConstraints < 0) return nullptr;
  // Zeroed memory makes the pointers null and the counts 0, which lets BR_freeMolecule take the
  // record at any stage of the construction below.
  auto* mol = static_cast<BRMolecule*>(brCalloc(1, sizeof(BRMolecule)));
  if (mol == nullptr) return nullptr;
  mol->bestEnergy = 1e38;
  mol->maxConformers = 100;
  mol->energyWindow = 10.0;
  mol->startTemperature = 5000.0;
  mol->saveInterval = 200;

  bool ok = true;
  if (nAtoms > 0) {
    mol->atoms = static_cast<BRAtom*>(brCalloc(nAtoms, sizeof(BRAtom)));
    ok = mol->atoms != nullptr;
    // The count is set only once the array exists, since the clean-up loops rely on it.
    if (ok) mol->atomCount = nAtoms;
  }
  if (ok && nBonds > 0) {
    mol->bonds = static_cast<BRBond**>(brCalloc(nBonds, sizeof(BRBond*)));
    ok = mol->bonds != nullptr;
    // bondCount follows the records made, so a failure part way frees them all.
    for (int i = 0; ok && i < nBonds; ++i) {
      mol->bonds[i] = newBond();
      ok = mol->bonds[i] != nullptr;
      if (ok) mol->bondCount = i + 1;
    }
  }
  if (ok && nConstraints > 0) {
    mol->constraints = static_cast<BRConstraint*>(brCalloc(nConstraints, sizeof(BRConstraint)));
    ok = mol->constraints != nullptr;
    if (ok) mol->constraintCount = nConstraints;
  }
  if (!ok) {
    BR_freeMolecule(mol);
    return nullptr;
  }
  return mol;
}

void BR_freeMolecule(BRMolecule* mol) {
  if (mol == nullptr) return;
  free(mol->searchBuffer);
  free(mol->jobPath);
  free(mol->title);
  free(mol->chargeLine);
  freeTextList(mol->names, mol->nameCount);
  freeTextList(mol->comments, mol->commentCount);
  free(mol->keywords);
  freeNeighbours(mol);  // before the atoms: it walks atomCount heads
  if (mol->atoms != nullptr) {
    for (int i = 0; i < mol->atomCount; ++i) {
      free(mol->atoms[i].label);
      free(mol->atoms[i].text);
    }
    free(mol->atoms);
  }
  if (mol->bonds != nullptr) {
    for (int i = 0; i < mol->bondCount; ++i) {
      if (mol->bonds[i] == nullptr) continue;
      free(mol->bonds[i]->text);
      free(mol->bonds[i]);
    }
    free(mol->bonds);
  }
  freeRings(mol);
  free(mol->rotBonds);
  free(mol->cornerRings);
  free(mol->substructureAtoms);
  free(mol->substructureBonds);
  free(mol->constraints);
  free(mol->dynamicConstraints);
  free(mol->secondDerivatives);
  freeTextList(mol->subOptLines, mol->subOptLineCount);
  free(mol->searchText);
  freeTextList(mol->propInLines, mol->propInLineCount);
  free(mol);
}

int BR_setAtom(BRMolecule* mol, int index, int atomicNumber, int frozen, const char* label,
               double x, double y, double z) {
  // INT_MAX is refused because index + 1, the new count, would overflow.
  if (mol == nullptr || index < 0 || index == INT_MAX) return BR_FAILED;
  // The neighbour lists hold atomCount heads and are never rebuilt, so the
  // atom array cannot grow under them.
  if (index >= mol->atomCount && mol->neighbours != nullptr) return BR_FAILED;
  // The label is copied before anything in the record changes, so running out of memory leaves the
  // atom as it was. It also lets a caller pass the atom's own current label, which is freed only
  // further down.
  char* copy = nullptr;
  if (label != nullptr) {
    copy = brStrdup(label);
    if (copy == nullptr) return BR_FAILED;
  }
  // An index past the end also creates the atoms in between. With 2 atoms, index 4 gives 5, and
  // atoms 2 and 3 stay zeroed; proposeSelection passes over bonds to atoms of atomicNumber 0.
  if (index >= mol->atomCount) {
    void* grown = growCleared(mol->atoms, mol->atomCount, index + 1, sizeof(BRAtom));
    if (grown == nullptr) {
      free(copy);
      return BR_FAILED;
    }
    mol->atoms = static_cast<BRAtom*>(grown);
    mol->atomCount = index + 1;
  }
  // The reference is taken after the growth, because realloc may have moved the array.
  BRAtom& atom = mol->atoms[index];
  atom.atomicNumber = atomicNumber;
  atom.frozen = frozen;
  atom.x = x;
  atom.y = y;
  atom.z = z;
  free(atom.label);
  atom.label = copy;
  return BR_OK;
}

// Atom numbers are stored unchecked, so bonds may be set before their atoms exist; ensurePerceived
// checks the range later through bondAtomsValid.
int BR_setBond(BRMolecule* mol, int index, int atom1, int atom2, int order) {
  if (mol == nullptr || index < 0 || index == INT_MAX) return BR_FAILED;
  if (index >= mol->bondCount) {
    // Make every new record first, so that a failure leaves the record as it was.
    int added = index + 1 - mol->bondCount;
    auto** fresh = static_cast<BRBond**>(brCalloc(added, sizeof(BRBond*)));
    if (fresh == nullptr) return BR_FAILED;
    bool ok = true;
    // Stops at the first failure. The slots after it are still null from brCalloc, so the clean-up
    // can free the whole range.
    for (int i = 0; ok && i < added; ++i) ok = (fresh[i] = newBond()) != nullptr;
    // This is the last step that can fail. Until it succeeds mol->bonds and bondCount are
    // untouched, and the new bonds belong to fresh.
    void* grown = ok ? brRealloc(mol->bonds, static_cast<size_t>(index + 1) * sizeof(BRBond*))
                     : nullptr;
    if (grown == nullptr) {
      for (int i = 0; i < added; ++i) free(fresh[i]);
      free(fresh);
      return BR_FAILED;
    }
    mol->bonds = static_cast<BRBond**>(grown);
    // Moves ownership of the new bonds into the record, after which only the temporary pointer
    // array is freed. With 1 bond and index 3, three pointers land in slots 1 to 3.
    memcpy(mol->bonds + mol->bondCount, fresh, static_cast<size_t>(added) * sizeof(BRBond*));
    free(fresh);
    mol->bondCount = index + 1;
  }
  if (mol->bonds[index] == nullptr && (mol->bonds[index] = newBond()) == nullptr) return BR_FAILED;
  BRBond* bond = mol->bonds[index];
  bond->atom1 = atom1;
  bond->atom2 = atom2;
  bond->order = order;
  return BR_OK;
}

// Growth works as for atoms: skipped constraints stay zeroed, and a failed growth changes nothing.
// The atom numbers are not checked against atomCount here.
int BR_setConstraint(BRMolecule* mol, int index, int atom1, int atom2, int atom3, int atom4,
                     double value, double second) {
  if (mol == nullptr || index < 0 || index == INT_MAX) return BR_FAILED;
  if (index >= mol->constraintCount) {
    void* grown =
        growCleared(mol->constraints, mol->constraintCount, index + 1, sizeof(BRConstraint));
    if (grown == nullptr) return BR_FAILED;
    mol->constraints = static_cast<BRConstraint*>(grown);
    mol->constraintCount = index + 1;
  }
  BRConstraint& c = mol->constraints[index];
  c.atoms[0] = atom1;
  c.atoms[1] = atom2;
  c.atoms[2] = atom3;
  c.atoms[3] = atom4;
  c.value = value;
  c.second = second;
  return BR_OK;
}

}  // extern "C"
