/*
 * Checks the job input code from three sides: options parsed from a keyword line, records read
 * from job files, and the files written back from a record. The reader tests build a job as text,
 * often by changing the butane job, store it in a temporary directory and pass readJob the path
 * without its extension. Record frees what the reader returns, and Capture collects printed
 * messages so that they can be compared word for word. Paths under testdata are relative, so the
 * tests must run from the directory that holds it.
 */
#include "conformers/torsifind/jobinput.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "conformers/torsifind/record_compare.h"
#include "conformers/torsifind/test_helpers.h"

namespace ov::torsifind {
namespace {

using testing::Capture;
using testing::TempDir;

// Owns one molecule and frees it at the end of the scope, also when an ASSERT leaves the test
// early. A copy would hold the same pointer and free it twice, so pass the mol member on, not the
// Record.
struct Record {
  BRMolecule* mol;
  explicit Record(BRMolecule* m) : mol(m) {}
  ~Record() { BR_freeMolecule(mol); }
};

// Read once during static initialization, before a test body runs. The tests work on copies and
// must leave this text as it is.
const std::string kButane = testing::read_file("testdata/butane.ovinput");

// The butane job with `extra` after its HESSIAN block and `keywords` in place
// of its keyword line.
std::string butane(const std::string& extra, const std::string& keywords = "  RHF STO-3G") {
  // Replaces the text up to, but not including, the first newline, so `keywords` needs no newline
  // at its end but may hold several lines. `extra` is appended as it stands, so its block keyword
  // starts a line only because the butane text ends with a newline.
  std::string text = kButane;
  text.replace(0, text.find('\n'), keywords);
  return text + extra;
}

// Each case gives a line, the same line after parsing and the text printed. Blanking keeps the
// length: METHOD=MC becomes nine blanks, and so later words keep their columns. A PRINTLEV of 5
// becomes 3 in the line, while 12 and 2 lie outside 3 to 9 and stay. An unknown method prints an
// error, yet its word is blanked too.
TEST(JobInputKeywords, Table) {
  const struct {
    const char* line;
    const char* after;
    const char* printed;
  } cases[] = {
      {"PRINTLEV=5", "PRINTLEV=3", ""},
      {"PRINTLEV=12 PRINTLEV=2", "PRINTLEV=12 PRINTLEV=2", ""},
      {"METHOD=MC", "         ", ""},
      {"CMETHOD=SYST", "            ", ""},
      {"SEARCHMETHOD=MONTECARLO", "                       ", ""},
      {"METHOD=GRID", "           ", "ERROR\nUnknown conformational method 'GRID'.\n\n"},
      {"SCONFANAL OPT", "SCONFANAL OPT", ""},
      {"MAXCONFS=7 MAXITR=50 WINDOW=2.5 STARTTEMP=800 CONFSEED=12345",
       "                                                            ", ""},
      {"SAVETEMP=30 CONSTRAIN PARTIAL", "            CONSTRAIN PARTIAL", ""},
      // The word is blanked where it stands, not where its text first occurs.
      {"XMAXITR=5Y MAXITR=5", "XMAXITR=5Y         ", ""},
  };
  for (const auto& c : cases) {
    // A fresh record for each case keeps the options of one line from reaching the next.
    Record r(BR_createMolecule(0, 0, 0));
    std::string line = c.line;
    Capture out;
    parseKeywordLine(r.mol, line);
    EXPECT_EQ(line, c.after) << c.line;
    EXPECT_EQ(out.text(), c.printed) << c.line;
  }
  // From here one record takes three lines in turn, so a value that a later line does not set must
  // survive from an earlier one.
  Record r(BR_createMolecule(0, 0, 0));
  std::string line = "PRINTLEV=5 METHOD=MC";
  parseKeywordLine(r.mol, line);
  // The record keeps the 5 as given; only the text passed on is lowered to 3.
  EXPECT_EQ(r.mol->printLevel, 5);
  EXPECT_EQ(r.mol->method, 2);
  line = "CMETHOD=SYST METHOD=GRID SCONFANAL";
  {
    Capture quiet;
    parseKeywordLine(r.mol, line);
  }
  EXPECT_EQ(r.mol->method, 1);  // GRID leaves it
  // No WINDOW word has been parsed yet, so 1.5 comes from the other words; WINDOW=2.5 in the next
  // line replaces it.
  EXPECT_EQ(r.mol->energyWindow, 1.5);
  EXPECT_EQ(r.mol->searchFlag, 1);
  line = "MAXCONFS=7 MAXITR=50 WINDOW=2.5 STARTTEMP=800 CONFSEED=12345 SAVETEMP=30 CONSTRAIN PARTIAL";
  parseKeywordLine(r.mol, line);
  EXPECT_EQ(r.mol->maxConformers, 7);
  EXPECT_EQ(r.mol->cycles, 50);
  EXPECT_EQ(r.mol->energyWindow, 2.5);
  EXPECT_EQ(r.mol->startTemperature, 800.0);
  EXPECT_EQ(r.mol->seed, 12345);
  EXPECT_EQ(r.mol->saveInterval, 30);
  // The bits add up to 63, and the test for equality also fails on an extra bit.
  EXPECT_EQ(r.mol->optionFlags, 15 | 16 | 32);
}

TEST(JobInputReader, Butane) {
  TempDir t;
  Record r(readJob("testdata/butane"));
  ASSERT_NE(r.mol, nullptr);
  EXPECT_EQ(std::string(r.mol->jobPath), std::filesystem::absolute("testdata/butane.ovinput").string());
  // The keyword text keeps its newline, while the title and charge line are stored without theirs.
  EXPECT_STREQ(r.mol->keywords, "  RHF STO-3G\n");
  EXPECT_STREQ(r.mol->title, "Butane");
  EXPECT_STREQ(r.mol->chargeLine, "0 1");
  EXPECT_EQ(r.mol->atomCount, 14);
  EXPECT_EQ(r.mol->bondCount, 13);
  EXPECT_EQ(r.mol->topologySet, 1);
  EXPECT_EQ(r.mol->atoms[13].atomType, 5);
  // Indexes 3 and 13 are atoms 4 and 14 of the file; 13 is the last index in a molecule of 14
  // atoms.
  EXPECT_EQ(r.mol->bonds[12]->atom1, 3);
  EXPECT_EQ(r.mol->bonds[12]->atom2, 13);
  EXPECT_DOUBLE_EQ(r.mol->atoms[3].x, 4.6126);
  EXPECT_EQ(r.mol->bestEnergy, 1e38);  // no archive beside it
}

TEST(JobInputReader, BlocksNeedTheirKeywords) {
  TempDir t;
  // The same two blocks go into both files, so only the keyword line can make the difference:
  // CONSTRAIN lets the constraints in and PARTIAL the frozen atoms.
  const std::string blocks = "CONSTRAINT\n 1 2 3 4 60.0\nENDCON\nFROZEN\n 1 2\nENDFROZEN\n";
  testing::write_file(t.path("a.ovinput"), butane(blocks));
  Record plain(readJob(t.path("a").c_str()));
  ASSERT_NE(plain.mol, nullptr);
  EXPECT_EQ(plain.mol->constraintCount, 0);
  EXPECT_EQ(plain.mol->atoms[0].frozen, 0);

  testing::write_file(t.path("b.ovinput"), butane(blocks, "  RHF CONSTRAIN PARTIAL"));
  Record both(readJob(t.path("b").c_str()));
  ASSERT_NE(both.mol, nullptr);
  ASSERT_EQ(both.mol->constraintCount, 1);
  EXPECT_EQ(both.mol->constraints[0].atoms[3], 3);
  EXPECT_EQ(both.mol->atoms[1].frozen, 1);
  // The block names atoms 1 and 2, which are indexes 0 and 1. Index 2 would be frozen if the
  // file's numbers were used without subtracting one.
  EXPECT_EQ(both.mol->atoms[2].frozen, 0);
}

TEST(JobInputReader, WindowsLineEndsReadTheSame) {
  TempDir t;
  std::string text = butane("NAMES\n\"butane\"\nENDNAMES\nBEGINPROPIN\nDIPOLE\nENDPROPIN\n", "C MAXITR=4\n  RHF");
  std::string crlf;
  // Both arms build a std::string because the conditional operator needs a common type.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  testing::write_file(t.path("lf.ovinput"), text);
  testing::write_file(t.path("crlf.ovinput"), crlf);
  Record lf(readJob(t.path("lf").c_str()));
  Record dos(readJob(t.path("crlf").c_str()));
  ASSERT_NE(lf.mol, nullptr);
  ASSERT_NE(dos.mol, nullptr);
  testing::expectSameRecord(lf.mol, dos.mol, 0.0, true);
  EXPECT_STREQ(dos.mol->propInLines[0], "DIPOLE\n");
  // In the second file the 4 stands directly before a carriage return, so this also shows that the
  // return does not spoil an option's value.
  EXPECT_EQ(dos.mol->cycles, 4);
}

TEST(JobInputReader, ContinuationLines) {
  TempDir t;
  testing::write_file(t.path("c.ovinput"), butane("", "C OPT\nC\n  RHF"));
  Record r(readJob(t.path("c").c_str()));
  ASSERT_NE(r.mol, nullptr);
  // A line starting with "C" and a blank, or holding "C" alone, announces another keyword line,
  // and its C is stored as a blank. Here the third line has no C and ends the block, which makes
  // the next line the title.
  EXPECT_STREQ(r.mol->keywords, "  OPT\n \n  RHF\n");
  EXPECT_STREQ(r.mol->title, "Butane");
  // "C" and a tab ends the block with that line.
  testing::write_file(t.path("d.ovinput"), "C\tOPT\nTitle\n0 1\n1 0 0 0\nENDCART\n");
  Record d(readJob(t.path("d").c_str()));
  ASSERT_NE(d.mol, nullptr);
  EXPECT_STREQ(d.mol->keywords, " \tOPT\n");
  EXPECT_STREQ(d.mol->title, "Title");
}

TEST(JobInputReader, Errors) {
  TempDir t;
  // Four 3s and ten 5s give one type for each of butane's 14 atoms. The type list is therefore
  // complete, and the error must come from the bond line that follows it, which names atom 15.
  const std::string hessian14 = "HESSIAN\n3 3 3 3 5 5 5 5 5 5 5 5\n5 5\n";
  // Each text is meant to fail with exactly one message. A CONFORMER line with two numbers is
  // taken as a ring corner, one with three as a bond and its rotamer count, hence the different
  // errors. In a CONSTRAINT line a 0 may stand for an absent third or fourth atom, but not for the
  // first. The value 1e999 is refused like inf because it exceeds the range of a double.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"  RHF\n", "EOF reached before any atoms were defined"},
      {"  RHF\nTitle\n", "EOF reached before any atoms were defined"},
      {"  RHF\nTitle\n0 1\n1 0 0 0\n", "Unexpected end of file"},
      {"  RHF\nTitle\n0 1\nENDCART\n", "No atoms in input file"},
      {"  RHF\nTitle\n0 1\n1 0 0\nENDCART\n", "Invalid coordinate entry"},
      {"  RHF\nTitle\n0 1\nH 0 0 0\nENDCART\n", "Invalid coordinate entry"},
      {"  RHF\nTitle\n0 1\n104 0 0 0\nENDCART\n", "Atomic number 104 is not supported"},
      {"  RHF\nTitle\n0 1\n-1 0 0 0\nENDCART\n", "Atomic number -1 is not supported"},
      {kButane.substr(0, kButane.find("5 5\n") + 1), "Hessian is truncated"},
      {"  RHF\nT\n0 1\n1 0 0 0\n1 0 0 1\nENDCART\nHESSIAN\n5 5 5\nENDHESS\n", "Hessian is truncated"},
      {"  RHF\nT\n0 1\n1 0 0 0\nENDCART\nHESSIAN\n5\n1 1 1\n", "Unexpected end of file"},
      {butane("FROZEN\n 0\nENDFROZEN\n", "  PARTIAL"), "Invalid frozen atom 0"},
      {butane("FROZEN\n 3 15\nENDFROZEN\n", "  PARTIAL"), "Invalid frozen atom 15"},
      {butane("CONFORMER\n  99   3\nENDCONFORMER\n"), "Invalid atom 99 in CONFORMER block"},
      {butane("CONFORMER\n  2  99   3\nENDCONFORMER\n"), "Invalid atom 99 in CONFORMER block"},
      {butane("CONFORMER\n   2    3\nENDCONFORMER\n"), "Invalid ring corner in CONFORMER block"},
      {kButane.substr(0, kButane.find("HESSIAN")) + hessian14 + "1 15 1\nENDHESS\n", "Invalid atom 15 in HESSIAN block"},
      {butane("CONSTRAINT\n 1 2 3 0 60.0\n 0 2 3 4 1.0\nENDCON\n", "  CONSTRAIN"), "Invalid atom 0 in CONSTRAINT block"},
      {butane("DYNCON\n 1 2 3 44 1.0 2.0 3.0 1\nENDDYNCON\n"), "Invalid atom 44 in DYNCON block"},
      // Numbers that are no numbers, and fields the end of the file cuts off.
      {"  RHF\nTitle\n0 1\n1 0 inf 0\nENDCART\n", "Invalid coordinate entry"},
      {"  RHF\nTitle\n0 1\n1 0 0 nan\nENDCART\n", "Invalid coordinate entry"},
      {"  RHF\nTitle\n0 1\n1 0 0 1e999\nENDCART\n", "Invalid coordinate entry"},
      {butane("CONSTRAINT\n 1 2 0 0 nan\nENDCON\n", "  CONSTRAIN"), "Invalid number in CONSTRAINT block"},
      {butane("CONSTRAINT\n 1 2 3 0 60.0 -inf\nENDCON\n", "  CONSTRAIN"), "Invalid number in CONSTRAINT block"},
      {butane("DYNCON\n 1 2 3 4 1.0 inf 3.0 1\nENDDYNCON\n"), "Invalid number in DYNCON block"},
      {butane("", "  RHF WINDOW=inf"), "Invalid number in the keyword line"},
      {butane("CONFOPT\nSTARTTEMP=nan\nENDCONFOPT\n"), "Invalid number in CONFOPT block"},
      {butane("FROZEN\n 3 1", "  PARTIAL"), "Unexpected end of file"},  // "1" of "12"?
      {butane("CONSTRAINT\n 1 2 0 0 1.5", "  CONSTRAIN"), "Unexpected end of file"},
      {butane("CONFORMER\n   2    3    3"), "Unexpected end of file"},
      {butane("SUBSTRUCTURE\n 2 3 inner#bo"), "Unexpected end of file"},
      {butane("NAMES\n\"fir"), "Unexpected end of file"},
      {butane("ATOMLABELS\n\"C1\"\n\"C"), "Unexpected end of file"},
  };
  for (const auto& c : cases) {
    // The same file is overwritten for each case, so the reader must be done with it when it
    // returns.
    testing::write_file(t.path("e.ovinput"), c.text);
    Capture out;
    EXPECT_EQ(readJob(t.path("e").c_str()), nullptr) << c.message;
    // Comparing the whole output also proves that a failure is reported once and that nothing else
    // is printed.
    EXPECT_EQ(out.text(), "ERROR\n" + c.message + "\n") << c.text;
  }
  Capture out;
  EXPECT_EQ(readJob(t.path("missing").c_str()), nullptr);
  EXPECT_EQ(out.text(), "ERROR\nInput molecule '" + t.path("missing") + "' does not exist (" + t.path("missing") +
                            ".ovinput)\n");
}

TEST(JobInputReader, AtomNumbersOutsideTheMoleculeNameNoBond) {
  // testdata/substructure-int-min.ovinput: ethane with SUBSTRUCTURE bond
  // lines naming atom -2147483648, which once was counted down to an index
  // (a signed overflow); they are skipped as bonds that do not exist.
  Record r(readJob("testdata/substructure-int-min"));
  ASSERT_NE(r.mol, nullptr);
  ASSERT_EQ(r.mol->substructureBondCount, 1);
  EXPECT_STREQ(r.mol->substructureBonds[0]->text, "carbons");
  // A bond line that is skipped must not be taken for an atom line instead.
  EXPECT_EQ(r.mol->substructureAtomCount, 0);
}

TEST(JobInputReader, BlocksWithoutTheirEndLineStillRead) {
  // A whole last line is no damage: the block ends with the file.
  TempDir t;
  // The newline after 12 marks the last number as whole. Without it the reader could not tell 12
  // from the start of a longer number and would report an unexpected end of file.
  testing::write_file(t.path("f.ovinput"), butane("FROZEN\n 3 12\n", "  PARTIAL"));
  Record r(readJob(t.path("f").c_str()));
  ASSERT_NE(r.mol, nullptr);
  EXPECT_EQ(r.mol->atoms[2].frozen, 1);
  EXPECT_EQ(r.mol->atoms[11].frozen, 1);
  EXPECT_EQ(r.mol->atoms[0].frozen, 0);
}

TEST(JobInputReader, BlockDetails) {
  TempDir t;
  const std::string extra =
      "ATOMLABELS\n\"Ca\"\n\"Cb\"\n\"Cc\"\n\"Cd\"\n\"H1\"\n\"H2\"\n\"H3\"\n\"H4\"\n\"H5\"\n\"H6\"\n\"H7\"\n\"H8\"\n\"H9\"\n"
      "\"H10\"\nENDATOMLABELS\n"
      "CONSTRAINT\n 1 2 0 0 1.5\n 1 2 3 4 60.0 5.0\nENDCON\n"
      "DYNCON\n 1 2 3 4 1.0 2.0 3.0 7\nGROUP\n 4 3 2 1 10.0 20.0 30.0 8\nENDGROUP\n 1 1 1 1 0 0 0 0\nENDDYNCON\n"
      "SUBSTRUCTURE\n 2 3 inner#bond\n 1 methyl\n 1 4 nobond\n 20 far\nENDSUBSTRUCTURE\n"
      "SUBOPT\nMINATOMS = 3\nMAXATOMS=9\n maxhits 2\nkeep me\nENDSUBOPT\n"
      "NAMES\n\"first\"\nsecond\"\nENDNAMES\nCOMMENTS\n\"c\"\nENDCOMMENTS\n"
      "CONFORMER MONTECARLO\n   2    3    3\n   1    4    3\nENDCONFORMER\n"
      "CONFOPT\nMAXCONFS=12\nmaxitr=5\nWINDOW = 3\nENDCONFOPT\n"
      "NAMES\n\"ignored\"\nENDNAMES\n";
  // CONSTRAIN must be in the keyword line or the CONSTRAINT block would be skipped; the other
  // blocks in this text need no keyword.
  testing::write_file(t.path("b.ovinput"), butane(extra, "  CONSTRAIN"));
  Record r(readJob(t.path("b").c_str()));
  ASSERT_NE(r.mol, nullptr);
  EXPECT_STREQ(r.mol->atoms[2].label, "Cc");
  ASSERT_EQ(r.mol->constraintCount, 2);
  EXPECT_EQ(r.mol->constraints[0].atoms[2], -1);  // a distance: no third atom
  EXPECT_EQ(r.mol->constraints[1].second, 5.0);
  ASSERT_EQ(r.mol->dynamicConstraintCount, 1);  // the GROUP's record only
  EXPECT_EQ(r.mol->dynamicConstraints[0].atoms[0], 3);
  EXPECT_EQ(r.mol->dynamicConstraints[0].kind, 8);
  // The file gives 10, 20, 30 and the record holds 10, 30, 20: the second and third values change
  // places.
  EXPECT_EQ(r.mol->dynamicConstraints[0].values[0], 10.0);
  EXPECT_EQ(r.mol->dynamicConstraints[0].values[1], 30.0);
  EXPECT_EQ(r.mol->dynamicConstraints[0].values[2], 20.0);
  // Of the four lines, "1 4 nobond" names two atoms without a bond and "20 far" an atom beyond 14,
  // and both are dropped without an error. In the text that is kept, # stands for a blank.
  ASSERT_EQ(r.mol->substructureBondCount, 1);
  EXPECT_STREQ(r.mol->substructureBonds[0]->text, "inner bond");
  ASSERT_EQ(r.mol->substructureAtomCount, 1);
  // The list points into the record's own atom array, so the text is found on the atom itself.
  EXPECT_EQ(r.mol->substructureAtoms[0], &r.mol->atoms[0]);
  EXPECT_STREQ(r.mol->atoms[0].text, "methyl");
  EXPECT_EQ(r.mol->minAtoms, 3);
  EXPECT_EQ(r.mol->maxAtoms, 9);
  EXPECT_EQ(r.mol->maxHits, 2);
  // "MINATOMS = 3" both sets minAtoms and is kept as a line, whereas "MAXATOMS=9" and "maxhits 2"
  // set their values and are not kept. A line that sets nothing is kept too.
  ASSERT_EQ(r.mol->subOptLineCount, 2);
  EXPECT_STREQ(r.mol->subOptLines[0], "MINATOMS = 3");
  EXPECT_STREQ(r.mol->subOptLines[1], "keep me");
  // The first NAMES block counts and the later one adds nothing. A missing opening quote does no
  // harm: second" is read as second.
  ASSERT_EQ(r.mol->nameCount, 2);
  EXPECT_STREQ(r.mol->names[1], "second");
  // MONTECARLO behind the CONFORMER keyword selects the same method, 2, as METHOD=MC in a keyword
  // line.
  EXPECT_EQ(r.mol->method, 2);
  // The line "2 3 3" gives the bond between atoms 2 and 3 three rotamers; "1 4 3" names no bond
  // and is skipped. The entry is the record's own bond, not a copy.
  ASSERT_EQ(r.mol->rotBondCount, 1);
  EXPECT_EQ(r.mol->rotBonds[0]->rotamers, 3);
  EXPECT_EQ(r.mol->rotBonds[0], r.mol->bonds[4]);
  EXPECT_EQ(r.mol->cornerRingCount, 0);
  EXPECT_EQ(r.mol->maxConformers, 12);  // capitals without blanks only
  EXPECT_EQ(r.mol->cycles, 0);
  EXPECT_EQ(r.mol->energyWindow, 10.0);
}

TEST(JobInputReader, ShortLabelBlockKeepsTheNextBlock) {
  TempDir t;
  std::string text = kButane;
  // Two labels are given for 14 atoms, so the reader has to stop at ENDATOMLABELS. If it went on
  // to read a line per atom, it would swallow the HESSIAN block, and the bond count below would be
  // wrong.
  text.insert(text.find("HESSIAN"), "ATOMLABELS\n\"Ca\"\n\"Cb\"\nENDATOMLABELS\n");
  testing::write_file(t.path("s.ovinput"), text);
  Record r(readJob(t.path("s").c_str()));
  ASSERT_NE(r.mol, nullptr);
  EXPECT_STREQ(r.mol->atoms[1].label, "Cb");
  EXPECT_EQ(r.mol->atoms[2].label, nullptr);
  EXPECT_EQ(r.mol->bondCount, 13);
  EXPECT_EQ(r.mol->topologySet, 1);
}

TEST(JobInputWriter, LabelsAndEmptyRecord) {
  TempDir t;
  Record r(BR_createMolecule(0, 0, 0));
  // Two atoms of number 0 and two carbons, one of them labelled, show how missing labels are
  // numbered. Counting runs per element and includes labelled atoms: Cx is the first carbon, so
  // the next becomes C2, and the atoms of number 0 become *1 and *2.
  BR_setAtom(r.mol, 0, 0, 0, nullptr, 0.0, 0.0, 0.0);
  BR_setAtom(r.mol, 1, 6, 0, "Cx", 1.0, 0.0, 0.0);
  BR_setAtom(r.mol, 2, 6, 0, nullptr, 2.0, 0.0, 0.0);
  BR_setAtom(r.mol, 3, 0, 0, nullptr, 3.0, 0.0, 0.0);
  Capture out;
  ASSERT_EQ(writeJobInput(r.mol, t.path("w").c_str(), nullptr), 1);
  // The message does not stop the writer: it still returns 1 and writes four zeros as the types.
  EXPECT_EQ(out.text(), "ERROR\nSybyl types not set correctly\n\n");
  EXPECT_STREQ(r.mol->atoms[0].label, "*1");
  EXPECT_STREQ(r.mol->atoms[2].label, "C2");
  EXPECT_STREQ(r.mol->atoms[3].label, "*2");
  EXPECT_EQ(testing::read_file(t.path("w.ovinput")),
            "  \n Conformer \n 0 1\n"
            " 0\t 0.000000000\t 0.000000000\t 0.000000000\n"
            " 6\t 1.000000000\t 0.000000000\t 0.000000000\n"
            " 6\t 2.000000000\t 0.000000000\t 0.000000000\n"
            " 0\t 3.000000000\t 0.000000000\t 0.000000000\n"
            "ENDCART\nATOMLABELS\n\"*1\"\n\"Cx\"\n\"C2\"\n\"*2\"\nENDATOMLABELS\n"
            "HESSIAN\n   0    0    0    0 \nENDHESS\n");
  // The archive holds the two carbons only.
  EXPECT_NE(testing::read_file(t.path("w.ovarchive")).find("\n   2   0   0"), std::string::npos);
}

TEST(JobInputWriter, GeometryGivenAndOldFilesRemoved) {
  TempDir t;
  Record r(readJob("testdata/butane"));
  ASSERT_NE(r.mol, nullptr);
  testing::write_file(t.path("g.txt"), "old output");
  // This name only begins with the job's name, so it must survive; deletion goes by the whole base
  // name, not by a prefix.
  testing::write_file(t.path("gx.txt"), "other job");
  std::vector<double> geometry(3 * 14, 0.0);
  // The array is flat, x, y, z for each atom, and only x is set. The fourth atom lies at 4.5 here
  // but at 4.6126 in the record, so writing the record's own atoms by mistake would show.
  for (int i = 0; i < 14; ++i) geometry[3 * i] = 1.5 * i;
  ASSERT_EQ(writeJobInput(r.mol, t.path("g").c_str(), geometry.data()), 1);
  EXPECT_FALSE(std::filesystem::exists(t.path("g.txt")));
  EXPECT_TRUE(std::filesystem::exists(t.path("gx.txt")));
  Record back(readJob(t.path("g").c_str()));
  ASSERT_NE(back.mol, nullptr);
  // Through the archive: the write and read factors multiply to 0.99999953.
  for (int i = 0; i < 14; ++i) EXPECT_NEAR(back.mol->atoms[i].x, 1.5 * i, 4.8e-7 * 1.5 * i + 1e-7);

  Capture out;
  // The writer does not create directories, so a missing one makes it fail.
  EXPECT_EQ(writeJobInput(r.mol, t.path("no/such/dir/g").c_str(), nullptr), -10);
  EXPECT_EQ(out.text(), "ERROR\nUnable to write molecule " + t.path("no/such/dir/g") + "\n");
}

}  // namespace
}  // namespace ov::torsifind
