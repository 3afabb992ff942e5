/*
 * Exercises the mechanics calls on small records, mostly butane, judging them by the energies and
 * geometries reached and by the text and keyword lines produced. A typical test builds a record,
 * lets setupMechanics choose the mode from its keyword line, calls runMechanics, then reads the
 * record together with sentKeywords or capturedText. The handle, the sent lines and the captured
 * text are kept outside the record, so the fixture frees the handle after each test. Where the
 * order of messages matters, output goes through a temporary file instead of the usual capture
 * object.
 */
#include "conformers/torsifind/mechanics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conformers/torsifind/archive.h"
#include "conformers/torsifind/lines.h"
#include "conformers/torsifind/moves.h"
#include "conformers/torsifind/test_fixtures.h"
#include "conformers/torsifind/test_helpers.h"

namespace ov::torsifind {
namespace {

using testing::MolPtr;

// Reference energies: Open Babel 3.1.1 MMFF94 (outside/raroz/testdata/reference.txt).
constexpr double kAnti = -5.07598;
constexpr double kGauche = -4.29380;

// The record owns its keyword line as a malloc block, so the old one is freed and the new one is
// made with strdup. The text passed in must not point into the old line, which is gone before the
// copy is made.
void setKeywords(BRMolecule& mol, const char* text) {
  std::free(mol.keywords);
  mol.keywords = strdup(text);
}

double degrees(const BRMolecule& mol, int a, int b, int c, int d) {
  return testing::torsion(mol, a, b, c, d) * 180.0 / M_PI;
}

// Butane of the fixture with the C1-C2-C3-C4 torsion set to `target` degrees.
MolPtr butane(double target, const char* keywords) {
  MolPtr mol = testing::loadJob("testdata/butane");
  const BRBond* bond = testing::bondBetween(*mol, 1, 2);
  // The target is absolute while rotateBond turns by a difference, so the present torsion is
  // measured first and the fixture may start in any conformation.
  const double now = testing::torsion(*mol, 0, 1, 2, 3);
  // rotateBond turns atom1's side, which raises a torsion that starts there.
  const double sign = bond->atom1 == 1 ? 1.0 : -1.0;
  rotateBond(*mol, *bond, sign * (target * M_PI / 180.0 - now));
  setKeywords(*mol, keywords);
  return mol;
}

// The output writer installed as the output call-back, into a temporary file.
class OutputFile {
 public:
  // The previous call-back is read while the members are initialised, before the body replaces it,
  // so the destructor can put it back.
  OutputFile() : m_file(std::tmpfile()), m_saved(OVGetOutputCB()) {
    setOutputFile(m_file);
    OVSetOutputCB(writeOutput);
  }
  // The call-back and the output file are detached before the stream is closed, so later output
  // cannot reach a closed stream.
  ~OutputFile() {
    OVSetOutputCB(m_saved);
    setOutputFile(nullptr);
    std::fclose(m_file);
  }
  // Flushes, rewinds and reads up to the end of the file. That leaves the stream at its end, where
  // it may switch back to writing, so a test can call this, produce more output and call it again.
  std::string text() {
    std::fflush(m_file);
    std::rewind(m_file);
    std::string all;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, m_file)) > 0;) all.append(buf, n);
    return all;
  }

 private:
  FILE* m_file;
  OVOutputFn m_saved;
};

class Mechanics : public ::testing::Test {
 protected:
  // Also runs after NoHandleFailsEveryRun, which has freed the handle itself, so freeMechanics has
  // to accept a second call.
  void TearDown() override { freeMechanics(); }
};

// A force-field word gives the final mode even beside NOMECHPREOPT, NOMECHPREOPT alone gives none,
// and the remaining lines give pre-optimisation. NOMECHPREOPTX belongs to the last group because
// words are compared whole.
TEST_F(Mechanics, ModeFollowsTheKeywordLine) {
  const struct {
    const char* keywords;
    int mode;
  } cases[] = {
      {"MMFF94", kMechanicsFinal},         {"MMFF", kMechanicsFinal},
      {"NOMECHPREOPT SYBYL", kMechanicsFinal}, {"MERCK CONFANAL", kMechanicsFinal},
      {"NOMECHPREOPT", kMechanicsNone},    {"RHF 3-21G", kMechanicsPreopt},
      {"RHF NOMECHPREOPTX", kMechanicsPreopt},
  };
  testing::Capture out;
  for (const auto& c : cases) {
    MolPtr mol = butane(180, c.keywords);
    setupMechanics(mol.get());
    EXPECT_EQ(mol->searchState, c.mode) << c.keywords;
  }
  EXPECT_NE(out.text().find("Submitted to computational module(s):\t"), std::string::npos);
  // The time stamp is the 24-character date with its own line end, then the format's.
  const size_t tab = out.text().find('\t');
  // Counted from the tab at offset 0, the date fills offsets 1 to 24, so the two line ends stand
  // at 25 and 26.
  EXPECT_EQ(out.text().substr(tab + 25, 2), "\n\n");
}

// The pattern list ends with an empty string. In the first line MMF* fits two words and OPT stands
// twice, yet each pattern counts once, which gives 2. A star also matches nothing, so MMF fits
// MMF*, while a pattern without a star needs the whole word: neither SOPT nor OPTCYCLE=5 counts as
// OPT.
TEST_F(Mechanics, CountKeywordMatchesCountsEachPatternOnce) {
  const char* const patterns[] = {"SYBYL", "MMF*", "OPT", ""};
  EXPECT_EQ(countKeywordMatches("MMFF94 MMFF OPT OPT", patterns), 2);
  EXPECT_EQ(countKeywordMatches("  SYBYL\tOPTCYCLE=5\nMMFX", patterns), 2);
  EXPECT_EQ(countKeywordMatches("SOPT MMF", patterns), 1);
  EXPECT_EQ(countKeywordMatches("", patterns), 0);
  EXPECT_EQ(countKeywordMatches(nullptr, patterns), 0);
}

// A removed word is overwritten with blanks of its own length, so the rest of the line keeps its
// position. Here the separating blank and three for OPT leave four at the end.
TEST_F(Mechanics, KeywordEditsWorkOnWholeWords) {
  MolPtr mol = butane(180, "MMFF94 OPTCYCLE=60 OPT");
  const char* const opt[] = {"OPT"};
  removeKeywords(mol.get(), opt, 1);
  EXPECT_STREQ(mol->keywords, "MMFF94 OPTCYCLE=60    ");

  setKeywords(*mol, "SOPT FREQ OPTX");
  removeKeywords(mol.get(), opt, 1);
  EXPECT_STREQ(mol->keywords, "SOPT FREQ OPTX");

  // Only the first whole occurrence of each word goes.
  setKeywords(*mol, "OPT CONFANAL OPT");
  const char* const two[] = {"CONFANAL", "OPT"};
  removeKeywords(mol.get(), two, 2);
  // Three blanks for OPT, one separator, eight for CONFANAL and one more separator make the 13
  // before the OPT that stays.
  EXPECT_STREQ(mol->keywords, "             OPT");

  setKeywords(*mol, "MMFF94 CONFANAL   \n");
  const char* const add[] = {"THAW", "INITIALE=12.500000"};
  // Trailing blanks and the line end are dropped before the new words are joined on with single
  // blanks. The result is 1 for two words as well as for one, so it is not a count.
  EXPECT_EQ(addKeywords(mol.get(), add, 2), 1);
  EXPECT_STREQ(mol->keywords, "MMFF94 CONFANAL THAW INITIALE=12.500000");

  // A line far past the old 1023-character buffer is kept whole.
  const std::string longWord(1500, 'X');
  const char* const big[] = {longWord.c_str()};
  EXPECT_EQ(addKeywords(mol.get(), big, 1), 1);
  // The line so far has 15 + 5 + 19 = 39 characters, then come one blank and the long word.
  EXPECT_EQ(std::strlen(mol->keywords), 39 + 1 + 1500);
}

TEST_F(Mechanics, ForceFieldRunSendsTheLineAndTheCycleCap) {
  // 20 atoms: 10 + trunc(2.5 x 20) = 60 cycles.
  std::vector<testing::AtomSpec> atoms;
  for (int i = 0; i < 20; ++i) atoms.push_back({1, 3.0 * i, 0, 0});
  MolPtr mol = testing::makeRecord(atoms, {});
  setKeywords(*mol, "MMFF94 CONFANAL");
  testing::Capture out;
  setupMechanics(mol.get());
  runMechanics(mol.get(), false);
  // The result of the run is not tested, since only the lines sent matter here: the record's own
  // line first, then the cycle cap.
  ASSERT_GE(sentKeywords().size(), 2u);
  EXPECT_EQ(sentKeywords()[0], "MMFF94 CONFANAL");
  EXPECT_EQ(sentKeywords()[1], "OPTCYCLE=60");
}

TEST_F(Mechanics, ButaneMinimaMatchOpenBabel) {
  testing::Capture out;
  MolPtr anti = butane(180, "MMFF94 CONFANAL");
  setupMechanics(anti.get());
  ASSERT_EQ(runMechanics(anti.get(), false), kMinimum);
  EXPECT_NEAR(anti->bestEnergy, kAnti, 0.01);
  // A torsion near 180 degrees may be reported as about -180, hence the absolute value.
  EXPECT_NEAR(std::fabs(degrees(*anti, 0, 1, 2, 3)), 180.0, 1.0);

  MolPtr gauche = butane(60, "MMFF94 CONFANAL");
  setupMechanics(gauche.get());
  ASSERT_EQ(runMechanics(gauche.get(), false), kMinimum);
  EXPECT_NEAR(gauche->bestEnergy, kGauche, 0.01);
  EXPECT_NEAR(degrees(*gauche, 0, 1, 2, 3), 65.3, 1.0);
  // The reference difference is -4.29380 + 5.07598 = 0.78218.
  EXPECT_NEAR(gauche->bestEnergy - anti->bestEnergy, 0.782, 0.01);
}

TEST_F(Mechanics, OutOfCyclesIsNoMinimumWithThePointTaken) {
  testing::Capture out;
  // Two cycles are too few to converge from 60 degrees, yet the record must still receive the
  // energy and the coordinates of the last point.
  MolPtr mol = butane(60, "MMFF94 OPTCYCLE=2");
  const std::vector<double> start = testing::coordinates(*mol);
  setupMechanics(mol.get());
  EXPECT_EQ(runMechanics(mol.get(), false), kNoMinimum);
  EXPECT_LT(mol->bestEnergy, 1e37);
  EXPECT_GT(testing::largestShift(start, testing::coordinates(*mol)), 0.0);
}

// Pre-optimisation (mode 1): the trial's torsion constraint holds, a frozen atom stays.
TEST_F(Mechanics, PreoptimisationHoldsTheTorsionAndFrozenAtoms) {
  testing::Capture out;
  MolPtr mol = butane(60, "RHF STO-3G");
  // The start is at 60 degrees and the constraint at 90, so the run has to drive the torsion by 30
  // degrees and not merely keep it.
  BR_setConstraint(mol.get(), 0, 0, 1, 2, 3, 90.0, 0.0);
  mol->atoms[0].frozen = 1;
  const BRAtom first = mol->atoms[0];
  setupMechanics(mol.get());
  ASSERT_EQ(mol->searchState, kMechanicsPreopt);
  ASSERT_EQ(runMechanics(mol.get(), false), kMinimum);
  EXPECT_EQ(sentKeywords()[0], " OPT MMFF CONSTRAIN PARTIAL");
  EXPECT_NEAR(degrees(*mol, 0, 1, 2, 3), 90.0, 0.5);
  // Exact equality is intended: a frozen atom must not be touched at all, not even by rounding
  // from moving the whole molecule and back.
  EXPECT_EQ(mol->atoms[0].x, first.x);
  EXPECT_EQ(mol->atoms[0].y, first.y);
  EXPECT_EQ(mol->atoms[0].z, first.z);
}

// Force-field trial (mode 0): THAW=n releases the trial's constraint for the final minimisation.
TEST_F(Mechanics, ForceFieldTrialThawsItsConstraints) {
  testing::Capture out;
  MolPtr mol = butane(90, "MMFF94 THAW");
  BR_setConstraint(mol.get(), 0, 4, 0, 1, 2, 180.0, 0.0);  // the job's own constraint
  BR_setConstraint(mol.get(), 1, 0, 1, 2, 3, 90.0, 0.0);   // the trial's
  // One of the two constraints is the job's own, so 2 - 1 = 1 is left to thaw, which is the number
  // in the THAW line. The torsion can then relax from 90 to 65.3 degrees.
  mol->savedConstraintCount = 1;
  setupMechanics(mol.get());
  ASSERT_EQ(runMechanics(mol.get(), false), kMinimum);
  ASSERT_EQ(sentKeywords().size(), 3u);
  EXPECT_EQ(sentKeywords()[2], "THAW=1");
  EXPECT_NEAR(degrees(*mol, 0, 1, 2, 3), 65.3, 1.0);
  EXPECT_NEAR(mol->bestEnergy, kGauche, 0.01);
}

TEST_F(Mechanics, FrequencyRunFillsTheRecordAndTheArchive) {
  testing::Capture out;
  MolPtr mol = butane(180, "MMFF94");
  setupMechanics(mol.get());
  ASSERT_EQ(runMechanics(mol.get(), false), kMinimum);
  // The second derivatives are taken at the minimum that the first call left in the record. The
  // sent lines start afresh with this run, so index 0 is now the FREQ line.
  ASSERT_EQ(runMechanics(mol.get(), true), kMinimum);
  EXPECT_EQ(sentKeywords()[0], " FREQ MMFF");
  EXPECT_EQ(sentKeywords().back(), " SOPT FREQ");
  ASSERT_NE(mol->secondDerivatives, nullptr);
  const int n = 3 * mol->atomCount;
  EXPECT_EQ(mol->secondDerivativeCount, n * n);
  const double* h = mol->secondDerivatives;
  double big = 0;
  for (int i = 0; i < n * n; ++i) big = std::fmax(big, std::fabs(h[i]));
  EXPECT_GT(big, 100.0);  // C-H stretches are several hundred kcal/(mol A^2)
  // Symmetry is tested against the largest element, because an absolute tolerance would have no
  // fixed relation to the size of the values.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_NEAR(h[i * n + j], h[j * n + i], 1e-4 * big);

  // The archive holds the lower triangle row by row, in hartree per square bohr.
  FILE* f = std::tmpfile();
  ASSERT_EQ(writeMechanicsArchive(mol.get(), nullptr, f, 1), 0);
  std::rewind(f);
  std::string line;
  for (int i = 0; i < 3; ++i) readLine(line, f);
  EXPECT_NE(line.find("FREQ"), std::string::npos) << line;  // the job line
  ASSERT_EQ(findSection(f, line, "HESSIAN"), 1);
  readLine(line, f);  // the dimension
  EXPECT_EQ(std::atoi(line.c_str()), n);
  std::vector<double> values;
  // Reading goes on to the end of the file and may collect numbers beyond the triangle, so the
  // size is tested as a minimum of n(n + 1) / 2.
  while (readLine(line, f)) {
    const char* p = line.c_str();
    for (double v; scanDouble(p, v);) values.push_back(v);
  }
  std::fclose(f);
  ASSERT_GE(values.size(), static_cast<size_t>(n * (n + 1) / 2));
  // k runs through the triangle in file order: row i starts at i(i + 1) / 2, so row 2 starts at
  // value 3. The element is read as h[j * n + i] since this tolerance is far tighter than the 1e-4
  // allowed for symmetry above.
  size_t k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j, ++k)
      EXPECT_NEAR(values[k], h[j * n + i] * kHessianToAtomic, 1e-9 * big) << i << " " << j;
}

TEST_F(Mechanics, RefusedForceFieldEndsTheRun) {
  for (int level : {0, 3}) {
    OutputFile out;
    MolPtr mol = butane(180, "SYBYL CONFANAL");
    mol->printLevel = level;
    setupMechanics(mol.get());
    // Setup picks the mode from the word alone; the refusal comes with the run.
    ASSERT_EQ(mol->searchState, kMechanicsFinal);
    EXPECT_EQ(runMechanics(mol.get(), false), kFailed);
    const std::string text = out.text();
    const size_t refusal = text.find("  Force field SYBYL is not available in this build\n");
    const size_t error = text.find("!!! Error inside mechanics run reading kewords:\n");
    ASSERT_NE(refusal, std::string::npos) << level;
    ASSERT_NE(error, std::string::npos) << level;
    // At level 3 the minimiser writes straight to the output, so its refusal precedes the error
    // message. At level 0 it is held back and printed after that message.
    if (level == 3) {
      EXPECT_LT(refusal, error);
    } else {
      // The captured text follows the message, framed.
      EXPECT_LT(error, refusal);
      EXPECT_NE(text.find("------- internal mechanics run "), std::string::npos);
      EXPECT_NE(text.find("------\n", refusal), std::string::npos);
    }
  }
}

TEST_F(Mechanics, MinimiserTextIsCapturedBelowLevelThree) {
  {
    OutputFile out;
    MolPtr mol = butane(180, "MMFF94");
    mol->printLevel = 2;
    setupMechanics(mol.get());
    ASSERT_EQ(runMechanics(mol.get(), false), kMinimum);
    // rfind with position 0 tests for a prefix. The second run must again have its heading at the
    // very start, so each run replaces the captured text while the run number goes on.
    EXPECT_EQ(capturedText().rfind("------- internal mechanics run 1 -----\n", 0), 0u);
    EXPECT_NE(capturedText().find("MMFF94 energy"), std::string::npos);
    EXPECT_EQ(out.text().find("MMFF94 energy"), std::string::npos);
    ASSERT_EQ(runMechanics(mol.get(), false), kMinimum);
    EXPECT_EQ(capturedText().rfind("------- internal mechanics run 2 -----\n", 0), 0u);
  }
  {
    OutputFile out;
    MolPtr mol = butane(180, "MMFF94");
    mol->printLevel = 3;
    setupMechanics(mol.get());
    ASSERT_EQ(runMechanics(mol.get(), false), kMinimum);
    const std::string text = out.text();
    const size_t begin = text.find("\n------ Begin Mechanics Run -----\n");
    const size_t energy = text.find("MMFF94 energy");
    const size_t end = text.find("------ End Mechanics Run -----\n");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(begin, energy);
    // A missing energy line would make the position npos, the largest value, and fail here, so it
    // needs no assertion of its own.
    EXPECT_LT(energy, end);
  }
}

TEST_F(Mechanics, CaptureKeepsLongTextsWhole) {
  OutputFile out;
  startCapture();
  // The heading written by startCapture is taken as the beginning of the expected text. Each piece
  // has at least 33 characters, so 300 of them exceed 9900, well past the 4096 asserted below.
  std::string expected = capturedText();
  for (int i = 0; i < 300; ++i) {
    const std::string piece = "line " + std::to_string(i) + " of the minimiser's report\n";
    writeOutput(piece.c_str());
    expected += piece;
  }
  ASSERT_GT(expected.size(), 4096u);
  EXPECT_EQ(capturedText(), expected);
  EXPECT_EQ(out.text(), "");
  // Flushing sends the held text to the output, adds the closing rule and ends the capture.
  flushCapture();
  EXPECT_FALSE(capturing());
  EXPECT_EQ(out.text(), expected + "------\n");
}

TEST_F(Mechanics, NoHandleFailsEveryRun) {
  testing::Capture out;
  MolPtr mol = butane(180, "MMFF94");
  freeMechanics();
  EXPECT_EQ(runMechanics(mol.get(), false), kFailed);
}

}  // namespace
}  // namespace ov::torsifind
