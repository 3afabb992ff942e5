/*
 * Tests the archive writer, its labels, the numbered copies and the readers of a previous archive,
 * using a hand-built water job. WaterJob owns the arrays and passes them to wrarc_; the Archive
 * fixture gives each test a temporary folder and a work base in it. The failure tests take a good
 * archive, damage one place in its text, save it as the previous archive and check the exit code,
 * the message and that the caller's values are untouched. ExitTrap lets them catch the end of the
 * process as a ProcessEnd exception.
 */
#include "abinitio/frame/archive.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/options.h"
#include "abinitio/frame/prevarc.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/test_support.h"

namespace fs = std::filesystem;
using ov::testing::CapturedOutput;
using ov::testing::ExitTrap;
using ov::testing::ProcessEnd;

namespace {
// Binary mode keeps line ends as they are, so comparisons are byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A final newline adds no empty last element, so the size equals the number of lines and back() is
// the last written one.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Water in STO-3G, built by hand: O 1s and 2sp, one s shell per H, three
// primitives each; the same numbers as testdata/water_sto3g_archive.f90.
struct WaterJob {
  int32_t ian[3] = {8, 1, 1};
  double xyz[9] = {0, 0, 0.2216648745, 0, 1.4309006222, -0.8866594981, 0, -1.4309006222, -0.8866594981};
  // Five words per shell: type, number of primitives, first primitive, atom and pure mark. The
  // second shell is the sp one and uses primitives 4 to 6; the counts 1 + 4 + 1 + 1 give the 7
  // functions.
  int32_t shells[20] = {0, 3, 1, 1, 0, 1, 3, 4, 1, 0, 0, 3, 7, 2, 0, 0, 3, 10, 3, 0};
  double exx[12] = {130.70932, 23.808861, 6.4436083, 5.0331513, 1.1695961, 0.380389,
                    3.42525091, 0.62391373, 0.16885540, 3.42525091, 0.62391373, 0.16885540};
  double cxx[48] = {};
  double energies[2] = {-74.96294665, 0.0};
  double ev[7] = {-20.2433, -1.2682, -0.6178, -0.4530, -0.3913, 0.6054, 0.7422};
  double c[49];
  // Zeroed option words mean a restricted HF job without MP2 or frequencies; tests switch on just
  // the words they need.
  int32_t iopt[kNumOptionWords] = {};
  char group[3] = {'C', 'N', 'V'};
  int32_t nhess = 0;
  std::vector<double> hess;
  int32_t status = 0, cycle = 0, mp2flag = 0, uhf = 0, runtype = 1;
  std::vector<double> p2a, p2b, evb, cb;

  // Fills four coefficient slots per primitive, with s in slot 0 and p in slot 1. Just primitives
  // 4 to 6 get a p value; both hydrogens reuse the oxygen 1s contraction.
  WaterJob() {
    const double s1[3] = {0.15432897, 0.53532814, 0.44463454};
    const double s2[3] = {-0.09996723, 0.39951283, 0.70011547};
    const double p2[3] = {0.15591627, 0.60768372, 0.39195739};
    for (int k = 0; k < 3; ++k) {
      cxx[4 * k] = s1[k];
      cxx[4 * (3 + k)] = s2[k];
      cxx[4 * (3 + k) + 1] = p2[k];
      cxx[4 * (6 + k)] = s1[k];
      cxx[4 * (9 + k)] = s1[k];
    }
    cxx[2] = 1e-7;  // square below 1e-12: written as 0, kept in the array
    // Orbitals are stored column by column, with j the orbital and i the function. The first value
    // is 11 / 100 - 0.37 = -0.26.
    for (int j = 1; j <= 7; ++j)
      for (int i = 1; i <= 7; ++i) c[(i - 1) + 7 * (j - 1)] = (i * 10 + j) / 100.0 - 0.37 * j;
    c[2 + 7 * 1] = 5e-9;  // below 1e-8: zeroed in the file and in the array
    c[3 + 7 * 1] = 1e-7;  // kept
    iopt[kOptPrint] = 1;
  }
  // Writes with the current settings. A test that turns on both uhf and mp2flag must fill p2b to
  // the length of p2a, since nmp2 comes from p2a alone; one that sets nhess must give hess nhess
  // squared values.
  void write(const char* title2 = "Water") {
    // The beta arrays are filled on each call, so setting uhf is enough to get a BETA section.
    evb.assign(7, -0.5);
    cb.assign(49, 0.25);
    wrarc_({.unrestricted = uhf,
            .title1 = "ORVANE test archive",
            .title2 = title2,
            .runtype = runtype,
            .ncentres = 3,
            .ian = ian,
            .xyz = xyz,
            .basis = "STO-3G",
            .nbf = 7,
            .nshell = 4,
            .shells = shells,
            .nprim = 12,
            .exx = exx,
            .cxx = cxx,
            .iopt = iopt,
            .charge = 0,
            .mult = 1,
            .status = status,
            .nmo = 7,
            .energies = energies,
            .eva = ev,
            .ca = c,
            .evb = evb.data(),
            .cb = cb.data(),
            .mp2flag = mp2flag,
            .nmp2 = static_cast<int32_t>(p2a.size()),
            .p2a = p2a.data(),
            .p2b = p2b.data(),
            .nhess = nhess,
            .hess = hess.data(),
            .group = group,
            .order = 2,
            .cycle = cycle,
            .cycle_r1 = 1.5,
            .cycle_r2 = -0.25});
  }
};

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this has to be a modifiable array and
    // not a string literal.
    char tmpl[] = "/tmp/ovarcXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    // The work base is the folder plus "job", which puts the archive at job.ovarchive and the
    // previous one at job.ovprevarc.
    ov::cmdline::set_args({"orbitalis", "*PATH*" + T + "/job"});
    OVSetExitCB(AbInitioExit);
  }
  void TearDown() override {
    // The line limit and the arguments are process-wide; left set, they would carry over into the
    // next test.
    ov::archive::fail_after_lines(-1);
    ov::cmdline::set_args({});
    fs::remove_all(T);
  }
  std::string archive() { return slurp(T + "/job.ovarchive"); }
  // Section labels in file order (labels stand in columns 1-8).
  std::vector<std::string> sections() {
    static const std::vector<std::string> kLabels = {"GEOMETRY", "BASIS", "ENERGY", "WAVEFUNC",
                                                     "BETA", "MP2DENS", "HESSIAN", "OPTCYC"};
    std::vector<std::string> out;
    for (const auto& l : lines_of(archive())) {
      // Labels are padded to 8 columns in the file, so the blanks are trimmed before the lookup.
      // Number lines and titles do not match any label and drop out.
      const std::string label = ov::fmt::rtrim(l.substr(0, 8));
      if (std::find(kLabels.begin(), kLabels.end(), label) != kLabels.end()) out.push_back(label);
    }
    return out;
  }
  std::string T;
};
}  // namespace

TEST_F(Archive, WaterEnergyArchiveMatchesGfortranLayout) {
  WaterJob job;
  CapturedOutput out;
  job.write();
  // Expected file: testdata/water_sto3g_archive.f90 run once by hand (gfortran 12.2).
  EXPECT_EQ(archive(), slurp("testdata/water_sto3g.ovarchive"));
  // Index 2 is the job line, after the two titles. Checking it apart from the whole-file
  // comparison makes a wrong field easy to spot.
  const auto l = lines_of(archive());
  EXPECT_EQ(l[2], "   3   7   4  12   0   1   7   0 RHF      STO-3G          NOOPT         C2V");
  EXPECT_EQ(sections(), (std::vector<std::string>{"GEOMETRY", "BASIS", "ENERGY", "WAVEFUNC"}));
  EXPECT_EQ(std::string(job.group, 3), "C2V");  // fixed up in place
  // Zeroing: the MO coefficient in the caller's array, not the basis array.
  EXPECT_EQ(job.c[2 + 7], 0.0);
  // 1e-7 lies above the 1e-8 limit for orbitals, so it stays. The same value in the basis array is
  // dropped from the file by the squared limit but kept in memory.
  EXPECT_EQ(job.c[3 + 7], 1e-7);
  EXPECT_EQ(job.cxx[2], 1e-7);
  EXPECT_EQ(out.text(), "");  // print level 1: no notice
  // The archive must be the only file in the folder, which shows that the temporary one was
  // renamed and not left behind.
  for (auto& e : fs::directory_iterator(T)) EXPECT_EQ(e.path().filename(), "job.ovarchive");
}

// Each job below overwrites the same archive, so the lines have to be read again after each write.
TEST_F(Archive, OptionalSections) {
  WaterJob job;
  job.uhf = 1;
  job.write();
  EXPECT_EQ(sections(), (std::vector<std::string>{"GEOMETRY", "BASIS", "ENERGY", "WAVEFUNC", "BETA"}));

  WaterJob mp2;
  mp2.iopt[kOptMp2] = 3;
  mp2.mp2flag = 1;
  // The writer takes the length from this vector: 28 values, the size of a 7 by 7 triangle.
  mp2.p2a.assign(28, 0.5);
  mp2.write();
  auto l = lines_of(archive());
  auto at = std::find(l.begin(), l.end(), "MP2DENS ");
  ASSERT_NE(at, l.end());
  EXPECT_EQ(l.end() - at - 1, 7);  // 28 values, four to a line
  // Offset 33 is column 34, where the method label starts after eight integers and a blank.
  EXPECT_EQ(l[2].substr(33, 8), "RMP2(FC)");

  WaterJob hes;
  hes.nhess = 6;
  hes.hess.assign(36, 2.0);
  hes.hess[1] = 1e-9;  // H(2,1): lower triangle, zeroed with status 0
  hes.write();
  l = lines_of(archive());
  at = std::find(l.begin(), l.end(), "HESSIAN   STO-3G         ");
  ASSERT_NE(at, l.end());
  EXPECT_EQ(*(at + 1), "   6");
  EXPECT_EQ(l.end() - at - 2, 8);  // rows of 1..6 values
  // Counted from the label, the order is at +1, row 1 at +2 and row 2 at +3. Row 2 of the triangle
  // holds two values, the first being the zeroed one.
  EXPECT_EQ(l[at - l.begin() + 3], "   0.0000000000D+00   2.0000000000D+00");  // row 2: H(2,1) written as 0
  EXPECT_EQ(hes.hess[1], 1e-9);  // and kept in the caller's matrix

  WaterJob full;
  full.nhess = 6;
  // Status 1 selects the full square matrix in place of the triangle and switches off the zeroing
  // of small elements.
  full.status = 1;
  full.hess.assign(36, 2.0);
  full.hess[1] = 1e-9;
  full.cycle = 3;
  full.runtype = 3;
  full.write();
  l = lines_of(archive());
  at = std::find(l.begin(), l.end(), "HESSIAN   STO-3G         ");
  ASSERT_NE(at, l.end());
  // The label and the order take two lines and the rows twelve, so the next section begins at +14.
  EXPECT_EQ(*(at + 2 + 12), "OPTCYC  ");  // six rows of 6 values on 12 lines
  // One blank, the cycle in 5 columns, then two reals of 10 columns with 6 decimals.
  EXPECT_EQ(l.back(), "     3  1.500000 -0.250000");
  EXPECT_EQ(full.hess[1], 1e-9);
  EXPECT_EQ(l[2].substr(58, 8), "OPT     ");
  // Offset 28 is the eighth integer of the job line, the status.
  EXPECT_EQ(l[2].substr(28, 4), "   1");
}

// The notice needs a print level of at least 2; the water job's default of 1 stays silent.
TEST_F(Archive, NoticeAtPrintLevelTwo) {
  WaterJob job;
  job.iopt[kOptPrint] = 2;
  CapturedOutput out;
  job.write();
  EXPECT_EQ(out.text(), "\n    ** Archive file written **\n\n");
}

// These functions need no files, so the test runs without the fixture.
TEST(ArchiveLabels, MethodJobAndFrequency) {
  struct Case {
    int32_t runtype;
    std::vector<std::pair<IoptWord, int>> words;
    const char *method, *job, *freq;
  };
  // The expected strings include their padding, because the job line depends on 8, 8 and 4
  // characters. The last two cases differ in the model word alone and show that it decides whether
  // FREQ appears with MP2.
  const Case cases[] = {
      {1, {}, "RHF     ", "NOOPT   ", "    "},
      {1, {{kOptUhf, 1}}, "UHF     ", "NOOPT   ", "    "},
      {1, {{kOptUhf, 1}, {kOptMp2, 3}, {kOptMp2Window, 1}}, "UMP2(FU)", "NOOPT   ", "    "},
      {2, {{kOptMp2, 3}}, "RMP2(FC)", "NOOPT   ", "    "},
      {3, {{kOptConstrain, 1}}, "RHF     ", "XOPT    ", "    "},
      {3, {{kOptTsopt, 1}}, "RHF     ", "TSOPT   ", "    "},
      {3, {{kOptTsopt, 1}, {kOptConstrain, 1}}, "RHF     ", "XTSOPT  ", "    "},
      {3, {{kOptFreq, 1}}, "RHF     ", "OPT     ", "FREQ"},
      // MP2 with the direct model.
      {3, {{kOptFreq, 1}, {kOptMp2, 3}, {kOptModel, 1}}, "RMP2(FC)", "OPT     ", "    "},
      {3, {{kOptFreq, 1}, {kOptMp2, 3}, {kOptModel, 3}}, "RMP2(FC)", "OPT     ", "FREQ"},
  };
  for (const Case& c : cases) {
    // Fresh zeroed words for each case keep one case's options from leaking into the next.
    int32_t iopt[kNumOptionWords] = {};
    for (auto [w, v] : c.words) iopt[w] = v;
    std::string m, j, f;
    getjob_(c.runtype, iopt, m, j, f);
    EXPECT_EQ(m, c.method);
    EXPECT_EQ(j, c.job);
    EXPECT_EQ(f, c.freq);
  }
  struct G { const char* in; int order; const char* out; };
  // TD with order 3 and CIV with order 1 are kept labels, so their order is ignored; SN with order
  // 1 goes through S1 to C1.
  const G groups[] = {{"CNV", 1, "C1 "}, {"CNV", 2, "C2V"}, {"DNH", 6, "D6H"}, {"TD ", 3, "TD "},
                      {"CS ", 1, "CS "}, {"CIV", 1, "CIV"}, {"SN ", 1, "C1 "}, {"   ", 4, "   "}};
  for (const G& g : groups) {
    // Three characters without a terminator, the form the function edits in place.
    char label[3] = {g.in[0], g.in[1], g.in[2]};
    fix_group_label(label, g.order);
    EXPECT_EQ(std::string(label, 3), g.out) << g.in;
  }
}

TEST_F(Archive, UnwritableArchiveEndsWithCode1) {
  // The folder "missing" is never created, so the temporary file cannot be opened and the writer
  // stops before its first line.
  ov::cmdline::set_args({"orbitalis", "*PATH*" + T + "/missing/job"});
  ExitTrap trap;
  CapturedOutput out;
  WaterJob job;
  try {
    job.write();
    // Reaching this line means the writer came back from a failure that should have ended the run.
    FAIL() << "returned";
  } catch (const ProcessEnd& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.status, 0xA3000001u);
  }
  // The disk-full line is absent because nothing had been written yet. The leading blank is added
  // by the output line, not by the message text.
  EXPECT_EQ(out.lines().at(0), " ** Unable to write Archive **");
}

TEST_F(Archive, FailurePartWayKeepsThePreviousArchive) {
  WaterJob job;
  job.write();
  // Taken before the failure is armed, as the reference the old archive must still match.
  const std::string good = archive();
  ExitTrap trap;
  CapturedOutput out;
  // Two titles, the job line, four geometry lines and five lines up to the last shell make 12, so
  // the limit of 20 stops the writer among the primitives, well inside the file.
  ov::archive::fail_after_lines(20);
  WaterJob second;
  try {
    // A different title makes sure that a wrongly replaced archive would not compare equal to the
    // first.
    second.write("Second title");
    FAIL() << "returned";
  } catch (const ProcessEnd& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(out.lines().at(0), "    Error completing Archive (disk full?)");
  EXPECT_EQ(out.lines().at(1), " ** Unable to write Archive **");
  EXPECT_EQ(archive(), good);
  // One remaining file means the temporary one was removed while the trapped exit unwound the
  // writer.
  int n = 0;
  for (auto& e : fs::directory_iterator(T)) { (void)e; ++n; }
  EXPECT_EQ(n, 1);
}

TEST_F(Archive, NumberedCopies) {
  WaterJob job;
  job.write();
  const fs::path cwd = fs::current_path();
  // The bare names below resolve to the work base's folder, which here is also the current one.
  fs::current_path(T);
  CapturedOutput out;
  cparc_("min_archive", 12);
  // Trailing blanks are cut from the name, and a number of 0 adds no suffix.
  cparc_("min_archive  ", 0);
  // Restored before the folder is deleted, so later tests do not run from a directory that no
  // longer exists.
  fs::current_path(cwd);
  EXPECT_EQ(slurp(T + "/min_archive.0012"), archive());
  EXPECT_EQ(slurp(T + "/min_archive"), archive());
  fs::remove(T + "/job.ovarchive");
  // The name contains a slash and is used as it stands. The source is gone by now, so the copy
  // must report that and create nothing.
  cparc_((T + "/again").c_str(), 1);
  EXPECT_EQ(out.text(), "Error opening intermediate archive file\n");
  EXPECT_FALSE(fs::exists(T + "/again.0001"));
}

// The numbered copies go beside the job's work base: two jobs in folders
// of their own, started from one working directory, keep their own copies
// (they used to overwrite each other's there).
TEST_F(Archive, NumberedCopiesBesideTheWorkBase) {
  const fs::path cwd = fs::current_path();
  fs::create_directories(T + "/shared");
  // Both jobs run from this folder, which is neither one's work folder; a copy placed by current
  // directory would land here under one shared name.
  fs::current_path(T + "/shared");
  std::string written[2];
  for (int k = 0; k < 2; ++k) {
    const std::string dir = T + "/job" + std::to_string(k);
    fs::create_directories(dir);
    ov::cmdline::set_args({"orbitalis", "*PATH*" + dir + "/base"});
    WaterJob job;
    // Job 0 keeps its energy and job 1 is lowered by 1, so a mixed-up copy cannot pass the
    // comparison.
    job.energies[0] -= k;  // the two archives differ
    job.write();
    written[k] = slurp(dir + "/base.ovarchive");
    cparc_("min_archive", 3);
  }
  fs::current_path(cwd);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(slurp(T + "/job" + std::to_string(k) + "/min_archive.0003"), written[k]) << k;
  // Guards the test itself: with equal archives the checks above would pass even if one copy had
  // gone to the wrong job.
  EXPECT_NE(written[0], written[1]);
  EXPECT_TRUE(fs::is_empty(T + "/shared"));
}

TEST_F(Archive, BasisReadBack) {
  WaterJob job;
  job.write();
  const std::string text = archive();
  // Saves the text as the previous archive, reads its basis and compares it with the job's arrays.
  // The room is 10 shells and 100 primitives, hence 50 shell words and 400 coefficients.
  auto read = [&](const std::string& file_text) {
    std::ofstream(T + "/job.ovprevarc", std::ios::binary) << file_text;
    std::string basis = "ABASIS";
    int32_t nshell = 0, nbf = 0, nprim = 0, shells[50] = {};
    double exx[100] = {}, cxx[400] = {};
    // No atom count is given, so the archive's own count bounds the atoms.
    readprevarc_(basis, nshell, nbf, nprim, shells, exx, cxx, 10, 100);
    EXPECT_EQ(basis, "STO-3G         ");
    EXPECT_EQ(nshell, 4);
    EXPECT_EQ(nbf, 7);
    EXPECT_EQ(nprim, 12);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(shells[k], job.shells[k]);
    // Ten decimals after one leading digit round by at most half a unit in the tenth, a relative
    // error of no more than 5e-11.
    for (int p = 0; p < 12; ++p) EXPECT_NEAR(exx[p], job.exx[p], 5e-11 * job.exx[p]);
    for (int k = 0; k < 48; ++k)
      EXPECT_NEAR(cxx[k], k == 2 ? 0.0 : job.cxx[k], 5e-11 * std::fabs(job.cxx[k]));
  };
  read(text);
  // The input stage's reads of the same file.
  std::string group;
  // The reader of the group label and that of the geometry work on the file the first read() call
  // left in place.
  get_arc_group_(group);
  EXPECT_EQ(group, "C2V");
  int32_t natoms = 0, z[8] = {};
  double xyz[24] = {};
  ASSERT_TRUE(read_arc_geometry(8, 0, natoms, z, xyz));
  EXPECT_EQ(natoms, 3);
  EXPECT_EQ(z[0], 8);
  // Coordinates are written with seven decimals, so the rounding error is up to 5e-8.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(xyz[k], job.xyz[k], 5e-8);
  // The same text with CR LF line ends has to read identically, since the reader drops one CR at
  // the end of each record.
  std::string crlf;
  for (char ch : text) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  read(crlf);
  // A sixth integer on a shell line is ignored.
  std::string six = text;
  // The 21 characters are the 20 columns of the record and its newline.
  six.replace(six.find("   0   3   1   1   0\n"), 21, "   0   3   1   1   0   9\n");
  read(six);
  // The job line's name replaces ABASIS.
  std::string other = text;
  // The first match is in the job line, and a replacement of equal width keeps the later columns
  // in place. The WAVEFUNC line keeps the old name, which shows that the job line is the one used.
  other.replace(other.find("STO-3G         "), 15, "6-31G*         ");
  std::ofstream(T + "/job.ovprevarc") << other;
  std::string basis = "ABASIS";
  int32_t nshell, nbf, nprim, shells[50];
  double exx[100], cxx[400];
  readprevarc_(basis, nshell, nbf, nprim, shells, exx, cxx, 10, 100);
  EXPECT_EQ(basis, "6-31G*         ");
}

// Covers the exits for a missing file, a missing section, a cut file, too little room and a zero p
// coefficient. Each case checks the exit code and the reason text.
TEST_F(Archive, BasisReadFailures) {
  WaterJob job;
  job.write();
  const std::string text = archive();
  struct Case { std::string file; int32_t code; const char* reason; int32_t maxshell; };
  std::string nobasis = text.substr(0, text.find("BASIS"));
  // The text stops right before the exponent of primitive 4, so the shell records are complete and
  // the reader runs out inside the primitives.
  std::string cut = text.substr(0, text.find("   5.0331513000D+00"));
  std::string many = text;
  // The third integer is the shell count: 999 exceeds the room for 10 and is refused before any
  // shell record is read.
  many.replace(many.find("   3   7   4  12"), 16, "   3   7 999  12");
  std::string zero_p = text;
  // Sets the p coefficient of the sp shell's first primitive to zero and leaves its s coefficient
  // as it was.
  zero_p.replace(zero_p.find("  -9.9967230000D-02   1.5591627000D-01"), 38,
                 "  -9.9967230000D-02   0.0000000000D+00");
  const Case cases[] = {
      {"", 1, "Cannot read basis from previous archive", 10},  // no file
      {nobasis, 1, "Cannot find basis in previous archive", 10},
      {cut, 5, "Error reading general basis set from archive (see output file for details)", 10},
      {many, 86, "Number of shells exceeds maximium allowed", 10},
      {text, 87, "Number of gaussians exceeds maximium allowed", 10},
      {zero_p, 1, "No error text returned (see output file for details)", 10},
  };
  for (const Case& c : cases) {
    // Removed first, so the case with empty text finds no file at all and not an empty or older
    // one.
    fs::remove(T + "/job.ovprevarc");
    if (!c.file.empty()) std::ofstream(T + "/job.ovprevarc") << c.file;
    ExitTrap trap;
    CapturedOutput out;
    std::string basis = "ABASIS";
    int32_t nshell = -7, nbf = 0, nprim = 0;
    int32_t shells[50];
    double exx[11], cxx[44];
    std::fill(std::begin(shells), std::end(shells), -3);
    try {
      // The fifth case offers room for 11 primitives against the archive's 12 to force code 87;
      // the others allow 100 so that their own failure comes first.
      readprevarc_(basis, nshell, nbf, nprim, shells, exx, cxx, c.maxshell, &c == &cases[4] ? 11 : 100);
      ADD_FAILURE() << "returned";
    } catch (const ProcessEnd& e) {
      EXPECT_EQ(e.code, c.code) << c.reason;
    }
    EXPECT_NE(out.text().find(std::string("  Reason for exit: ") + c.reason), std::string::npos) << out.text();
    // The counts start at -7, a value no archive could supply, so any early store would show.
    EXPECT_EQ(nshell, -7);  // counts are set only after a complete read
    if (c.code == 86 || c.code == 87) {
      EXPECT_EQ(shells[0], -3);  // nothing stored
    }
  }
}

// Damaged basis records of the previous archive: every one ends the job with
// the line-numbered message before anything is stored (the records of the
// first shell are the ones a fuzzer found crashing later stages).
TEST_F(Archive, DamagedBasisRecordsAreRefused) {
  WaterJob job;
  job.write();
  const std::string text = archive();
  const std::string first_shell = "   0   3   1   1   0\n";
  auto with_shell = [&](const std::string& record) {
    std::string t = text;
    t.replace(t.find(first_shell), first_shell.size(), record + "\n");
    return t;
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string exponent = "   1.3070932000D+02\n";
  // Position of the newline that ends the first coefficient line. Dropping the 5 characters before
  // it leaves 71 of the 76 columns.
  const size_t coefficients = text.find('\n', text.find(exponent) + exponent.size());
  struct Case {
    std::string what, file;
    int32_t code;
    int64_t line;
    int32_t natoms = 3;
  };
  const Case cases[] = {
      {"first primitive 0", with_shell("   0   3   0   1   0"), 5, 9},
      {"first primitive 999", with_shell("   0   3 999   1   0"), 5, 9},
      {"negative primitive count", with_shell("   0  -3   1   1   0"), 5, 9},
      {"atom 0", with_shell("   0   3   1   0   0"), 5, 9},
      {"atom 999", with_shell("   0   3   1 999   0"), 5, 9},
      {"blank record", with_shell(""), 5, 9},
      {"primitive count 2147483647", with_shell("   0 2147483647   1   1   0"), 5, 9},
      {"blank first primitive reads as 0", with_shell("   0   3       1   0"), 5, 9},
      {"record cut before its pure mark", with_shell("   0   3   1   1"), 5, 9},
      {"shell type 3", with_shell("   3   3   1   1   0"), 3, 9},
      {"pure mark 2", with_shell("   0   3   1   1   2"), 5, 9},
      {"atoms out of order", replaced("   0   3   7   2   0\n   0   3  10   3   0\n",
                                      "   0   3   7   3   0\n   0   3  10   2   0\n"),
       5, 12},
      {"an atom the job does not have", text, 5, 11, 1},
      {"functions not those of the job line", replaced("   1   3   4   1   0\n", "   1   3   4   1   1\n"), 5, 3},
      {"exponent field cut short", replaced(exponent, "   1.30709\n"), 5, 13},
      {"coefficient line cut short", text.substr(0, coefficients - 5) + text.substr(coefficients), 5, 14},
      {"file ends inside a coefficient line", text.substr(0, coefficients - 5), 5, 14},
      {"file ends inside the shell records", text.substr(0, text.find(first_shell) + 10), 5, 9},
      {"job line cut before the basis name", replaced("   3   7   4  12   0   1   7   0 RHF      STO-3G",
                                                      "   3   7   4  12   0   1   7   0 RHF      STO\n"),
       5, 3},
      {"an exponent that is not a number", replaced(exponent, "               NaN0\n"), 5, 13},
      {"an infinite exponent", replaced(exponent, "   1.000000000D+999\n"), 5, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(T + "/job.ovprevarc", std::ios::binary) << c.file;
    ExitTrap trap;
    CapturedOutput out;
    std::string basis = "ABASIS";
    int32_t nshell = -7, nbf = -7, nprim = -7;
    std::vector<int32_t> shells(20, -3);
    std::vector<double> exx(12, -3.0), cxx(48, -3.0);
    try {
      // The room is exactly the archive's 4 shells and 12 primitives, so the size limits pass and
      // the damage decides the outcome.
      readprevarc_(basis, nshell, nbf, nprim, shells.data(), exx.data(), cxx.data(), 4, 12, c.natoms);
      ADD_FAILURE() << "returned";
    } catch (const ProcessEnd& e) {
      EXPECT_EQ(e.code, c.code);
    }
    const std::vector<std::string> lines = lines_of(out.text());
    ASSERT_GE(lines.size(), 3u) << out.text();
    // The message block opens with a blank line, so its first text is at index 1 and the
    // expected/found line at index 2.
    EXPECT_EQ(lines[1], "  ***ERROR*** Cannot read previous archive at line " + std::to_string(c.line)) << out.text();
    // rfind with position 0 tests whether the line starts with this text.
    EXPECT_EQ(lines[2].rfind("  Expected ", 0), 0u) << out.text();
    EXPECT_EQ(nshell, -7);
    // The arrays must still hold their fill value of -3 from end to end, so a partial store is
    // caught too.
    EXPECT_EQ(shells, std::vector<int32_t>(20, -3));  // nothing stored
    EXPECT_EQ(exx, std::vector<double>(12, -3.0));
  }
}

// A geometry line cut short would read its missing coordinates as zeros.
TEST_F(Archive, CentreLinesCutShortAreRefused) {
  WaterJob job;
  job.write();
  const std::string text = archive();
  // A centre record is 45 columns and a newline, so 46 characters before the BASIS label is the
  // start of the third centre.
  const size_t last_centre = text.find("BASIS") - 46;  // line 7, the third centre
  struct Case {
    std::string what, file, detail;
  };
  // The first cut, at column 17, leaves the atomic number and x whole; the second, at column 30,
  // falls one short of the end of y. The last case keeps the full 45 columns, so it is refused for
  // its value and not its length.
  const Case cases[] = {
      {"file ends inside the last centre", text.substr(0, last_centre + 17),
       "  Line 7 ends at column 17; a centre line has 45 columns"},
      {"centre line cut short", text.substr(0, last_centre + 30) + "\n" + text.substr(last_centre + 46),
       "  Line 7 ends at column 30; a centre line has 45 columns"},
      {"file ends before the last centre", text.substr(0, last_centre), "  Line 7: the end of the file"},
      {"a coordinate that is not finite",
       text.substr(0, last_centre) + "  1     0.0000000    -1.4309006 1.000000D+999" + text.substr(last_centre + 45),
       "  Line 7: \"  1     0.0000000    -1.4309006 1.000000D+999\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(T + "/job.ovprevarc", std::ios::binary) << c.file;
    ExitTrap trap;
    CapturedOutput out;
    int32_t natoms = -9, z[3] = {-7, -7, -7};
    double xyz[9] = {};
    try {
      // The geometry reader ends with code 1 and its own message, unlike the basis reader with its
      // damage codes.
      read_arc_geometry(3, 0, natoms, z, xyz);
      ADD_FAILURE() << "returned";
    } catch (const ProcessEnd& e) {
      EXPECT_EQ(e.code, 1);
    }
    const std::vector<std::string> lines = lines_of(out.text());
    ASSERT_GE(lines.size(), 3u) << out.text();
    EXPECT_EQ(lines[1], "  Unreadable line for centre 3 of 3 in the previous archive");
    EXPECT_EQ(lines[2], c.detail);
    // The count and the first atomic number are still the starting values, although the first two
    // centres were readable.
    EXPECT_EQ(natoms, -9);
    EXPECT_EQ(z[0], -7);
  }
}
