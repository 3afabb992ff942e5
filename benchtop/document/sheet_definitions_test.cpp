// The sheet view's four edits of the document: column and summary-row
// headers, molecule cells and summary cells.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/app/testing/benchtop_test_support.h"

namespace bt = ov::benchtop;

namespace {

// The definition as lines: columns "name=rule", summary rows "row name=rule",
// summary cells "(column,row)=rule", then each molecule's own cells
// "i:column=rule".
std::string sheet_text(const bt::CArborDoc& doc) {
  std::ostringstream out;
  const auto& s = doc.m_sheet;
  // A rule carries its own leading "=", so name and rule are written one after the other with no
  // separator; a column whose rule is a bare "=" comes out as "Column 0=".
  for (const auto& e : s.m_titles.GetEntries()) out << e.name << e.rule << "\n";
  for (const auto& e : s.m_labels.GetEntries()) out << "row " << e.name << e.rule << "\n";
  // In a summary cell's entry, name holds the column and row the summary row, the same order in
  // which SetSummaryCell passes them to the calculator's SetRule.
  for (const auto& e : s.m_calculator.GetEntries()) out << "(" << e.name << "," << e.row << ")" << e.rule << "\n";
  for (size_t i = 0; i < doc.m_molecules.size(); ++i)
    for (const auto& e : doc.m_molecules[i]->GetCells().GetEntries()) out << i << ":" << e.name << e.rule << "\n";
  return out.str();
}

class SheetDefinitions : public benchtop_test::Application {};

TEST_F(SheetDefinitions, EntriesChangeTheListsAsTheSheetViewTypesThem) {
  // Three molecules, column E with the rule =@energy, summary rows Totals
  // and Mean; the case's edits; then the sheet and the modified flag.
  struct Case {
    const char* what;
    // Runs before the modified flag is cleared, so what it changes shows in the sheet text but
    // does not count towards `modified`.
    std::function<void(bt::CArborDoc&)> setup;
    std::function<void(bt::CArborDoc&)> edit;
    std::string sheet;
    // Cases leave this out when the edit must mark the document; the ones that must change nothing
    // give false as the last initializer.
    bool modified = true;
  };
  const auto none = [](bt::CArborDoc&) {};
  // Cell edits take the molecule or summary row first and the column second, from 0. In the
  // free-name case "column 0" already blocks "Column 0", since the name lookup ignores case, so
  // the search goes on to "Column 1". The X typed there does not become the header: a name only
  // has to be present for the column to be made.
  const Case cases[] = {
      {"a value typed into molecule 1's cell of E", none, [](bt::CArborDoc& d) { d.SetCellEntry(1, 0, "3.5"); },
       "E=@energy\nrow Totals=@sum\nrow Mean=@average\n1:E=3.5\n"},
      {"a formula typed into a cell, then the cell emptied", none,
       [](bt::CArborDoc& d) {
         // An entry with a rule is stored as that rule. The blanks around 7 do not reach the
         // stored "=7", and the empty entry gives an empty rule, which takes molecule 0's cell out
         // of the list.
         d.SetCellEntry(0, 0, "=@weight*2");
         d.SetCellEntry(2, 0, " 7 ");
         d.SetCellEntry(0, 0, "");
       },
       "E=@energy\nrow Totals=@sum\nrow Mean=@average\n2:E=7\n"},
      {"7 typed right of the last column", none, [](bt::CArborDoc& d) { d.SetCellEntry(0, 1, "7"); },
       "E=@energy\nColumn 0=\nrow Totals=@sum\nrow Mean=@average\n0:Column 0=7\n"},
      {"the next free column name, and a rule typed there",
       [](bt::CArborDoc& d) { d.m_sheet.m_titles.Add("column 0", "=1"); },
       [](bt::CArborDoc& d) { d.SetCellEntry(2, 5, "X=@charge"); },
       "E=@energy\ncolumn 0=1\nColumn 1=\nrow Totals=@sum\nrow Mean=@average\n2:Column 1=@charge\n"},
      {"a rule without a name right of the last column does nothing", none,
       [](bt::CArborDoc& d) { d.SetCellEntry(0, 1, "=5"); }, "E=@energy\nrow Totals=@sum\nrow Mean=@average\n",
       false},
      {"renaming E keeps every cell under Energy, and the old rules stay",
       [](bt::CArborDoc& d) {
         // Molecule 1 gets no cell, so the rename must not invent one for it. The copied summary
         // rules still read @sum(E) and @average(E): the rename copies rule texts and does not
         // rewrite the column names inside them.
         d.SetCellEntry(0, 0, "1");
         d.SetCellEntry(2, 0, "3");
         d.SetSummaryCell(0, 0, "=@sum(E)");
         d.SetSummaryCell(1, 0, "=@average(E)");
       },
       [](bt::CArborDoc& d) { d.SetColumnDefinition(0, "Energy"); },
       "Energy=@energy\nrow Totals=@sum\nrow Mean=@average\n(E,Totals)=@sum(E)\n(E,Mean)=@average(E)\n"
       "(Energy,Totals)=@sum(E)\n(Energy,Mean)=@average(E)\n0:E=1\n0:Energy=1\n2:E=3\n2:Energy=3\n"},
      {"an empty header entry removes the column", none, [](bt::CArborDoc& d) { d.SetColumnDefinition(0, ""); },
       "row Totals=@sum\nrow Mean=@average\n"},
      {"=x*2 in a header changes only its rule", none, [](bt::CArborDoc& d) { d.SetColumnDefinition(0, "=x*2"); },
       "E=x*2\nrow Totals=@sum\nrow Mean=@average\n"},
      {"name and rule replace both", none, [](bt::CArborDoc& d) { d.SetColumnDefinition(0, "W=@weight"); },
       "W=@weight\nrow Totals=@sum\nrow Mean=@average\n"},
      {"a header past the last column appends one", none,
       [](bt::CArborDoc& d) { d.SetColumnDefinition(1, "X=@weight"); },
       "E=@energy\nX=@weight\nrow Totals=@sum\nrow Mean=@average\n"},
      {"a rule past the last column does nothing", none, [](bt::CArborDoc& d) { d.SetColumnDefinition(1, "=1"); },
       "E=@energy\nrow Totals=@sum\nrow Mean=@average\n", false},
      {"a summary row rename copies its cells for every column",
       [](bt::CArborDoc& d) {
         // Index 1 is past the single column E, so this appends D and gives the rename two columns
         // to walk through.
         d.SetColumnDefinition(1, "D=@dipole");
         d.SetSummaryCell(0, 0, "=@sum(E)");
         d.SetSummaryCell(0, 1, "2");
         // This cell belongs to Mean, row 1. Renaming row 0 must leave it with a single entry,
         // while the two Totals cells each gain a copy under Sum.
         d.SetSummaryCell(1, 1, "=@average(D)");
       },
       [](bt::CArborDoc& d) { d.SetSummaryDefinition(0, "Sum"); },
       "E=@energy\nD=@dipole\nrow Sum=@sum\nrow Mean=@average\n(E,Totals)=@sum(E)\n(D,Totals)=2\n"
       "(D,Mean)=@average(D)\n(E,Sum)=@sum(E)\n(D,Sum)=2\n"},
      {"summary headers: remove, rule, append", none,
       [](bt::CArborDoc& d) {
         // The three edits depend on their order. Removing Totals moves Mean to index 0, so the
         // next rule lands on Mean; one row is then left, which makes index 1 the end of the list,
         // and Max is appended.
         d.SetSummaryDefinition(0, "");
         d.SetSummaryDefinition(0, "=@median");
         d.SetSummaryDefinition(1, "Max=@max");
       },
       "E=@energy\nrow Mean=@median\nrow Max=@max\n"},
      {"a summary cell of an existing row and column", none, [](bt::CArborDoc& d) { d.SetSummaryCell(1, 0, "0"); },
       "E=@energy\nrow Totals=@sum\nrow Mean=@average\n(E,Mean)=0\n"},
      {"a summary cell for a missing row or column changes nothing", none,
       [](bt::CArborDoc& d) {
         // Each index is just outside its range or further: rows are 0 and 1, the one column is 0,
         // the molecules are 0 to 2. The last edit has a rule but no name, so it cannot append a
         // row.
         d.SetSummaryCell(2, 0, "1");
         d.SetSummaryCell(0, 1, "1");
         d.SetSummaryCell(-1, 0, "1");
         d.SetCellEntry(3, 0, "1");
         d.SetSummaryDefinition(5, "=1");
       },
       "E=@energy\nrow Totals=@sum\nrow Mean=@average\n", false},
  };
  for (const Case& c : cases) {
    bt::CArborDoc* doc = NewDoc();
    // Together with the molecule a new document starts with, these make the three that the cases
    // index as 0, 1 and 2.
    doc->AddNewMolecule(-1);
    doc->AddNewMolecule(-1);
    // Each index equals the length of its list at that moment, so these three calls append rather
    // than replace.
    doc->SetColumnDefinition(0, "E=@energy");
    doc->SetSummaryDefinition(0, "Totals=@sum");
    doc->SetSummaryDefinition(1, "Mean=@average");
    c.setup(*doc);
    // The headers above and the setup have set the flag; without clearing it here, the cases that
    // expect false would fail and the others would prove nothing.
    doc->SetModifiedFlag(false);
    c.edit(*doc);
    EXPECT_EQ(sheet_text(*doc), c.sheet) << c.what;
    EXPECT_EQ(doc->IsModified(), c.modified) << c.what;
    doc->OnCloseDocument();
  }
}

}  // namespace
