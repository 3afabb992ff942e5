// The progress report of the searches.
#include "conformers/torsifind/progress.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "conformers/torsifind/services.h"
#include "libraries/bondrot/perception.h"
#include "libraries/bondrot/vecgeom.h"

namespace ov::torsifind {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// Compared with ==, so it matches only this exact mark and not an energy that is merely large.
constexpr double kNoEnergy = 1e38;

struct CodeRow {
  double below;  // the row holds angles from the previous bound up to this one
  const char* code;
};
// Bounds must rise, because torsionCode takes a row's lower bound from the row before it. The last
// one is 180.5 so that 180 itself still finds a row.
constexpr CodeRow kCodes[] = {{-165, "t "}, {-135, "t-"}, {-105, "l-"}, {-75, "p-"}, {-45, "g-"},
                              {-15, "c-"},  {15, "c "},   {45, "c+"},   {75, "g+"},  {105, "p+"},
                              {135, "l+"},  {165, "t+"},  {180.5, "t "}};

// Compares the middle atoms only, in either order; sharing an end atom does not make two rows the
// same bond.
bool holdsPair(const BondTable& table, int a, int b) {
  for (const BondRow& row : table)
    if ((row.atoms[1] == a && row.atoms[2] == b) || (row.atoms[1] == b && row.atoms[2] == a)) return true;
  return false;
}

// Looks at all four atoms of a row. An end of -1 does no harm, as no atom has that index.
bool inSomeRow(const BondTable& table, int atom) {
  for (const BondRow& row : table)
    for (int a : row.atoms)
      if (a == atom) return true;
  return false;
}

// The far atom of a rotatable bond's torsion at x: a neighbour already in
// the table, else the heaviest (the first among equals); -1 for none.
int endAtom(const BRMolecule& mol, const BondTable& table, int x, int other) {
  int best = -1;
  for (const BRNeighbour* n = mol.neighbours[x]; n != nullptr; n = n->next) {
    const int y = bondrot::partnerOf(*n->bond, x);
    if (y == other) continue;
    // Returning here lets a listed neighbour win even over a heavier one met earlier.
    if (inSomeRow(table, y)) return y;
    if (best < 0 || mol.atoms[y].atomicNumber > mol.atoms[best].atomicNumber) best = y;
  }
  return best;
}

const char* labelOf(const BRMolecule& mol, int atom) {
  const char* label = mol.atoms[atom].label;
  // A null pointer must not reach the %4s of the bond list.
  return label != nullptr ? label : "";
}

// Ring rows go in before the rotatable bonds, and that order matters: endAtom prefers atoms
// already listed, and holdsPair drops bonds already listed.
void buildTable(BRMolecule& mol, BondTable& table) {
  for (int c = 0; c < mol.cornerRingCount; ++c) {
    const BRRing& ring = *mol.cornerRings[c];
    const int n = ring.atomCount;
    const size_t first = table.size();
    for (int k = 0; k < n; ++k) {
      // Indices wrap round the ring. In a six-ring, k = 0 gives places 5, 0, 1, 2 and k = 5 gives
      // 4, 5, 0, 1; adding n before the modulo keeps k - 1 from going negative.
      const int a = ring.atoms[k], b = ring.atoms[(k + 1) % n];
      if (holdsPair(table, a, b)) continue;
      // Kind 1 goes to the first row this ring really adds, which need not be k = 0 when another
      // ring already listed that bond.
      table.push_back({table.size() == first ? 1 : 2,
                       {ring.atoms[(k + n - 1) % n], a, b, ring.atoms[(k + 2) % n]},
                       0});
    }
    // The guard keeps a ring that added nothing from changing the last row of an earlier one.
    if (table.size() > first) table.back().kind = 3;
  }
  for (int r = 0; r < mol.rotBondCount; ++r) {
    const BRBond& bond = *mol.rotBonds[r];
    const int b = bond.atom1, c = bond.atom2;
    if (holdsPair(table, b, c)) continue;
    const int eb = endAtom(mol, table, b, c), ec = endAtom(mol, table, c, b);
    table.push_back({0, {eb, b, c, ec}, bond.rotamers});
  }
}

const char* rowMarker(int kind) {
  switch (kind) {
    case 1: return "  [   ";
    case 2: return "  ... ";
    case 3: return "    ] ";
    default: return "      ";
  }
}

// The attribute lets the compiler check the arguments against the format string.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatText(format, args);
  va_end(args);
  return text;
}

std::string lowestLabel(double e) {
  double m = std::fabs(e);
  // A minus sign takes one column, so a negative value counts tenfold: -150 is treated as 1500 and
  // printed with two decimals.
  if (e < 0.0) m *= 10.0;
  if (m < 999) return formatted("(%8.3f) ", e);
  if (m < 9999) return formatted("(%8.2f) ", e);
  if (m < 99999) return formatted("(%9.2f)", e);
  return formatted("%11.1f ", e);
}

void printHeading(const BRMolecule& mol, const ConformerList& list, int step, double T, const BondTable& table) {
  std::string line1 = " Conf     Energy   ", line3 = "-------------------";
  // The parentheses give way as the number grows, which keeps this field 8 wide up to six digits:
  // 10000 prints as "10000)".
  std::string line2 = mol.cycles < 9999    ? formatted("(%4d)  ", mol.cycles)
                      : mol.cycles < 99999 ? formatted("%5d)  ", mol.cycles)
                                           : formatted("%6d  ", mol.cycles);
  // Until a conformer is kept there is no lowest energy to show.
  line2 += step <= 5 || list.lowest == kNoEnergy ? std::string("(kcal/mol) ") : lowestLabel(list.lowest);
  // printStepLine adds its temperature columns under the same test; the two have to change
  // together, and the three heading lines must grow equally.
  if (T > 0.0) {
    line1 += "  Temp.         ";
    line2 += "   (K)  Local%  ";
    line3 += "----------------";
  }
  line1 += "           ";
  line2 += " Remark    ";
  line3 += "-----------";
  if (mol.printLevel >= 2) {
    line1 += "       Conformation";
    line2 += "    ";
    line3 += "----";
    for (size_t i = 0; i < table.size(); ++i) {
      const int j = static_cast<int>(i) + 1;
      // Each form is four characters wide for up to 99 rows, matching the "%3s " that
      // printStepLine writes per torsion.
      line2 += table[i].kind == 1 ? formatted("[%2d ", j) : table[i].kind == 3 ? formatted("%3d]", j) : formatted("%3d ", j);
      line1 += "    ";
      line3 += "----";
    }
  }
  printText("\n%s\n", line1.c_str());
  printText("%s\n", line2.c_str());
  printText("%s\n", line3.c_str());
}

}  // namespace

const char* torsionCode(double degrees) {
  if (degrees < -180.0) degrees += 360.0;
  if (degrees < kCodes[0].below) return kCodes[0].code;
  // The lower bound belongs to the row and the upper does not: 65.3 falls in 45 to 75 and gives
  // "g+", while 75 itself gives "p+".
  for (size_t i = 1; i < sizeof kCodes / sizeof kCodes[0]; ++i)
    if (degrees >= kCodes[i - 1].below && degrees < kCodes[i].below) return kCodes[i].code;
  return "??";
}

void printSearchHeader(BRMolecule& mol, BondTable& table, int localWindow) {
  // Cleared before the early return, so below print level 2 the caller is left with an empty
  // table, not an old one.
  table.clear();
  if (mol.printLevel < 2) return;
  printText("\n");
  printText("   Energy Window    :%10.3f\n", mol.energyWindow);
  printText("   Rotatable Bonds  : %5d\n", mol.rotBondCount);
  printText("   Zevev Wag Atoms  : %5d\n", mol.cornerRingCount);
  printText("   Syst. Conformers :%6d\n", getCycles(&mol, 1));
  if (localWindow > 0) {
    printText("   Max Steps        : %5d\n", mol.cycles);
    printText("   Local Window Size: %5d\n", localWindow);
  }
  printText("\n");
  // buildTable walks the neighbour lists, so they must exist first. If perception fails, the table
  // stays empty and no bond list is printed.
  if (mol.neighbours == nullptr && bondrot::ensurePerceived(mol) != BR_OK) return;
  buildTable(mol, table);
  printText("\n Bonds:\n");
  for (size_t i = 0; i < table.size(); ++i) {
    const BondRow& row = table[i];
    printText("%s", rowMarker(row.kind));
    printText("%3d : ", static_cast<int>(i) + 1);
    printText(" %4s - %4s ", labelOf(mol, row.atoms[1]), labelOf(mol, row.atoms[2]));
    // Ring rows carry 0 rotamers and so show no count.
    if (row.rotamers > 0) {
      printText(" %2d\n", row.rotamers);
    } else {
      printText("\n");
    }
  }
  printText("\n\n");
}

void printStepLine(BRMolecule& mol, const ConformerList& list, int step, double T, double localPercent, int code,
                   bool accepted, const BondTable& table) {
  if (step % 100 == 0) printHeading(mol, list, step, T, table);
  std::string line = step + 1 < 99999 ? formatted("%5d ", step + 1) : formatted("%6d", step + 1);
  const double e = mol.bestEnergy;
  // The last test keeps the 1e38 mark from being printed as a number. Duplicates (-3) and repeats
  // of the same minimum (-34) still show their energy.
  if (code == -4 || code == -5 || code == -33 || e == kNoEnergy) {
    line += formatted(" %10s  ", "Rejected  ");
  } else if (e > -99999.999 && e < 999999.999) {
    // -99999.999 just fills ten characters; larger magnitudes take the wider form below. All three
    // forms are 13 wide where the value fits.
    line += formatted(" %10.3f  ", e);
  } else {
    line += formatted("%12.3f ", e);
  }
  if (T > 0.0) line += formatted("%6.0f  %6.2f%c ", T, localPercent, accepted ? '*' : ' ');
  switch (code) {
    case -4: line += "Chirality Different"; break;
    case -5: line += formatted("%-10s", "Strained"); break;
    case -3: line += formatted("%-10s ", "Duplicate"); break;
    case -33: line += formatted("%-10s ", "No Minima"); break;
    case -34: line += formatted("%-10s ", "Same Min."); break;
    // Using <= also marks an energy that already stands in the list as its lowest.
    default: line += e <= list.lowest ? formatted("%-10s ", "!New Best!") : std::string(11, ' '); break;
  }
  if (mol.printLevel >= 2) {
    line += formatted(" %4s", "");
    for (const BondRow& row : table) {
      const bool known = row.atoms[0] >= 0 && row.atoms[3] >= 0;
      const double degrees =
          known ? bondrot::torsionAngle(mol.atoms[row.atoms[0]], mol.atoms[row.atoms[1]], mol.atoms[row.atoms[2]],
                                        mol.atoms[row.atoms[3]]) * kDegreesPerRadian
                : 1000.0;
      line += formatted("%3s ", torsionCode(degrees));
    }
  }
  line += "\n";
  emitText(line.c_str());
  // A null argument flushes all open output streams, so the line can be seen while the search is
  // still running.
  std::fflush(nullptr);
}

}  // namespace ov::torsifind
