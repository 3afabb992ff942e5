// The search's report: the header with the search parameters and the bonds
// being varied, and one line per step with its energy, temperature, remark
// and, at print level 2 and above, a code for every varied torsion.
#pragma once

#include <string>
#include <vector>

#include "conformers/torsifind/conformer_list.h"
#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind {

// One varied torsion a1-a2-a3-a4 about the bond a2-a3.
struct BondRow {
  int kind;  // 0 a rotatable bond; 1, 2, 3 first, middle and last bond of a corner ring
  int atoms[4];
  int rotamers;  // 0 for ring rows
};
using BondTable = std::vector<BondRow>;

// The two-letter code of a torsion in degrees ("t-" .. "t+"); "??" outside
// -180 to 180.5.
const char* torsionCode(double degrees);

// Prints the parameter block and the bond list and fills the table (left
// empty below print level 2).  localWindow is 0 for the systematic search.
void printSearchHeader(BRMolecule& mol, BondTable& table, int localWindow);

// One step line (with the three-line heading every 100 steps).  T is -1.0
// for the systematic search; code is the trial's code.
void printStepLine(BRMolecule& mol, const ConformerList& list, int step, double T, double localPercent, int code,
                   bool accepted, const BondTable& table);

}  // namespace ov::torsifind
