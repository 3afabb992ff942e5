// The list of conformers a search keeps: one geometry and energy per slot,
// the duplicate test, the energy-window and count pruning, the sort by
// energy and the saves of the kept conformers as job inputs.
//
// A slot is empty or occupied by its own flag, so a conformer whose energy
// is exactly 0.0 is kept like any other.  A slot's geometry is the atoms'
// coordinates (3 atomCount doubles, Angstrom); the labels and texts of the
// atoms stay the record's own.
#pragma once

#include <string>
#include <vector>

#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind {

struct ConformerList {
  std::vector<std::vector<double>> geometries;  // per slot, x y z per atom
  std::vector<double> energies;                 // kcal/mol
  std::vector<char> occupied;                   // 1 for a kept conformer
  int count = 0;         // slots in use, empty ones included
  int filesWritten = 0;  // conformer files of the last save
  int capacity = 0;      // slots allocated
  double lowest = 1e38;  // statistics of the occupied slots
  double highest = -1e38;
  double mean = 0.0;
  std::vector<std::string> savedNames;  // names of the last save
  bool saved = false;                   // an intermediate save has happened
  double lastSave = 0.0;                // processor seconds after it
};

// An empty list; null when memory runs out.
ConformerList* newConformerList(const BRMolecule& mol);
void freeConformerList(ConformerList* list);

// Sameness of two geometries with their energies: never for an energy of
// 1e38; always within 1e-6 kcal/mol; within 0.25 kcal/mol when the largest
// torsion difference is below 0.087 rad.
bool isSameConformer(BRMolecule& mol, const double* g1, double e1, const double* g2, double e2);
// The largest difference of the bonds' torsions (heaviest other neighbours
// at both ends, wrapped at 2 pi) between two geometries, the smaller of the
// value for g1 and for g1's mirror image (x negated).
double maxTorsionDifference(BRMolecule& mol, const double* g1, const double* g2);

// Offers the record's geometry and bestEnergy (window energyWindow): -2
// outside the window, -3 a duplicate, else the prune limit
// 4 maxConformers + trunc(0.2 cycles) + 2.
int addConformer(BRMolecule& mol, ConformerList& list);

enum : int { kPruneWindow = 1, kPruneDuplicates = 2, kPruneCount = 4 };
// Applies the mode's rules, then moves the kept conformers to the front: 1.
// A pair table that cannot be had ends the process (exit code 8).
int pruneConformerList(BRMolecule& mol, ConformerList& list, int mode);
// Occupied slots in ascending energy (equal energies keep their order),
// empty slots after them: 1.
int sortConformerList(BRMolecule& mol, ConformerList& list);
void updateListStatistics(const BRMolecule& mol, ConformerList& list);

// Writes each slot as the job input base + ".Conformer." + (i + 1) (base:
// the job's "*PATH*" argument when empty) and deletes the inputs left from
// a larger earlier save.  Nothing for a single-conformer run.
void saveConformerFiles(BRMolecule& mol, ConformerList& list, const std::string& base = "");

// Test hook: makes the pair table of the count pruning fail to allocate.
void failPairTable(bool fail);

}  // namespace ov::torsifind
