/*
 * Captures the text the search report prints and checks it character by character, with no search
 * or energy evaluation behind it. Most tests load a small job, set the record's print settings by
 * hand and pass scripted energies and trial codes to printStepLine. The energy travels in the
 * record's bestEnergy and the lowest one in the list, so both must be set before a step is
 * printed. Long reports are compared with committed files, short ones with literals in the test.
 */
#include "conformers/torsifind/progress.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "conformers/torsifind/test_fixtures.h"
#include "conformers/torsifind/test_helpers.h"

namespace ov::torsifind {
namespace {

using namespace testing;

// Compares with a committed text; ORVANE_WRITE_GOLDEN=1 rewrites it.
void expectGolden(const std::string& text, const std::string& file) {
  const std::string path = "testdata/" + file;
  // Only the variable's presence is tested, so any value turns rewriting on. The write precedes
  // the read, so such a run compares the text with what it has just written.
  if (std::getenv("ORVANE_WRITE_GOLDEN") != nullptr) write_file(path, text);
  EXPECT_EQ(text, read_file(path)) << text;
}

TEST(TorsionCodes, Table) {
  const struct {
    double degrees;
    const char* code;
  } cases[] = {{-180.0, "t "}, {-165.0001, "t "}, {-165.0, "t-"}, {-135.0, "l-"}, {-105.0, "p-"},
               {-75.0, "g-"},  {-45.0, "c-"},     {-15.0, "c "},  {0.0, "c "},    {15.0, "c+"},
               {45.0, "g+"},   {75.0, "p+"},      {105.0, "l+"},  {135.0, "t+"},  {165.0, "t "},
               {180.0, "t "},  {180.4999, "t "},  {180.5, "??"},  {-190.0, "t "}, {-200.0, "t+"}};
  for (const auto& c : cases) EXPECT_STREQ(torsionCode(c.degrees), c.code) << c.degrees;
}

// Methylcyclohexane with its selection: the methyl bond (3 rotamers) and
// the corner at ring atom 5.
MolPtr methylcyclohexane(int printLevel) {
  MolPtr mol = loadJob("testdata/methylcyclohexane");
  // The row numbers and rotamer count checked at print level 2 depend on exactly this selection of
  // one bond and one corner.
  EXPECT_EQ(mol->rotBondCount, 1);
  EXPECT_EQ(mol->cornerRingCount, 1);
  mol->printLevel = printLevel;
  mol->cycles = 250;
  mol->energyWindow = 2.5;
  return mol;
}

struct Step {
  double energy;
  int code;
  bool accepted;
};

TEST(ProgressTable, ScriptedSearchAtPrintLevel2) {
  MolPtr mol = methylcyclohexane(2);
  ConformerList list;
  BondTable table;
  Capture out;
  printSearchHeader(*mol, table, 6);
  // Six rows for the bonds of the corner ring come first, then one for the methyl bond, which is
  // why index 6 has kind 0.
  ASSERT_EQ(table.size(), 7u);
  EXPECT_EQ(table[0].kind, 1);
  EXPECT_EQ(table[5].kind, 3);
  EXPECT_EQ(table[6].kind, 0);
  EXPECT_EQ(table[6].rotamers, 3);
  const Step steps[] = {{-20.5, 1, true},   {-20.1, -3, false}, {-12.0, -2, false}, {1e38, -4, false},
                        {-19.0, -5, false}, {-18.0, -33, false}, {-20.5, -34, false}, {-19.75, 1, true}};
  list.lowest = -20.5;
  for (int k = 0; k < 8; ++k) {
    // printStepLine has no energy argument; it takes the step's energy from the record.
    mol->bestEnergy = steps[k].energy;
    printStepLine(*mol, list, k, 1000.0 - k, 12.5 * k, steps[k].code, steps[k].accepted, table);
  }
  expectGolden(out.text(), "progress-level2.txt");
}

TEST(ProgressTable, SystematicAtPrintLevel0) {
  MolPtr mol = methylcyclohexane(0);
  ConformerList list;
  list.lowest = -12.345;
  BondTable table;
  Capture out;
  printSearchHeader(*mol, table, 0);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(out.text(), "");
  mol->bestEnergy = -1.5;
  // Steps count from 0 and print from 1. Steps 0 and 100 bring a heading, and the first shows the
  // unit even though the list already holds a lowest energy.
  for (int k : {0, 1, 99, 100}) printStepLine(*mol, list, k, -1.0, 0.0, 1, false, table);
  EXPECT_EQ(out.text(),
            "\n Conf     Energy              \n"
            "( 250)  (kcal/mol)  Remark    \n"
            "------------------------------\n"
            "    1      -1.500             \n"
            "    2      -1.500             \n"
            "  100      -1.500             \n"
            "\n Conf     Energy              \n"
            "( 250)  ( -12.345)  Remark    \n"
            "------------------------------\n"
            "  101      -1.500             \n");
}

// Step 1 is no multiple of 100, so the output is the bare line. Codes -4, -5 and -33 hide a valid
// energy behind "Rejected", an energy of 1e38 does so even with code 1, and -5.0 counts as a new
// best because it equals the list's lowest.
TEST(ProgressTable, RemarksAndEnergyForms) {
  MolPtr mol = methylcyclohexane(0);
  ConformerList list;
  list.lowest = -5.0;
  BondTable table;
  const struct {
    double energy;
    int code;
    const char* line;
  } cases[] = {
      {-1.0, -4, "    2  Rejected    Chirality Different\n"},
      {-1.0, -5, "    2  Rejected    Strained  \n"},
      {-1.0, -33, "    2  Rejected    No Minima  \n"},
      {1e38, 1, "    2  Rejected               \n"},
      {-1.0, -3, "    2      -1.000  Duplicate  \n"},
      {-1.0, -34, "    2      -1.000  Same Min.  \n"},
      {-5.0, 1, "    2      -5.000  !New Best! \n"},
      {-1.0, -2, "    2      -1.000             \n"},
      {1234567.0, -2, "    2  1234567.000            \n"},
  };
  for (const auto& c : cases) {
    Capture out;
    mol->bestEnergy = c.energy;
    printStepLine(*mol, list, 1, -1.0, 0.0, c.code, false, table);
    EXPECT_EQ(out.text(), c.line) << c.code;
  }
}

TEST(ProgressTable, LowestEnergyLabelBySize) {
  MolPtr mol = methylcyclohexane(0);
  ConformerList list;
  BondTable table;
  const struct {
    double lowest;
    const char* label;
  } cases[] = {{-12.345, "( -12.345) "}, {-123.456, "( -123.46) "}, {-1234.5, "( -1234.50)"},
               {-12345.6, "   -12345.6 "}, {998.0, "( 998.000) "}, {5000.0, "( 5000.00) "},
               // Nothing kept yet: no lowest energy to show, only the unit.
               {1e38, "(kcal/mol) "}};
  for (const auto& c : cases) {
    Capture out;
    list.lowest = c.lowest;
    mol->bestEnergy = 0.0;
    printStepLine(*mol, list, 200, -1.0, 0.0, -2, false, table);
    // The heading's first line takes 32 characters with its two line breaks, so the label's line
    // must start at offset 32.
    EXPECT_EQ(out.text().substr(0, 70).find(std::string("( 250)  ") + c.label), 32u) << out.text();
    // Printed in fixed notation, 1e38 starts with a run of nines; this catches it leaking into the
    // heading.
    EXPECT_EQ(out.text().find("99999"), std::string::npos) << out.text();
  }
}

TEST(ProgressTable, SharedRingBondsAreListedOnce) {
  MolPtr mol = loadJob("testdata/cyclohexane");
  std::vector<int> atomValues(mol->atomCount, 0);
  atomValues[0] = atomValues[1] = 3;
  ASSERT_EQ(BRToMol(mol.get(), nullptr, atomValues.data()), BR_OK);
  ASSERT_EQ(mol->cornerRingCount, 2);
  mol->printLevel = 2;
  BondTable table;
  Capture out;
  printSearchHeader(*mol, table, 0);
  // Both corners lie in the same six-membered ring, so listing the bonds per corner would give 12
  // rows. The order follows the first corner's atoms.
  ASSERT_EQ(table.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(table[i].atoms[1], mol->cornerRings[0]->atoms[i]);
  expectGolden(out.text(), "progress-two-corners.txt");
}

}  // namespace
}  // namespace ov::torsifind
