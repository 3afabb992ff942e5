/*
 * Checks the energy profile at two levels: the reading and geometry functions are called directly,
 * and whole runs go through C_startDyncon with a shell script in place of the engine. Each test
 * writes its job text to <base>.ovinput in a temporary directory of its own, because the code
 * under test works on files named from one base path. The parsed ProfileJob then goes to functions
 * such as recordValue, setCoordinate and pointInput, while the runs are judged by the files they
 * leave beside the base. The engine program is state shared by the whole process, so it is put
 * back after each test.
 */
#include "outside/qvaux/qvaux.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "outside/qvaux/profile_input.h"
#include "platform/storage/storage_test_support.h"

using namespace ov::qvaux;
using ov::testing::read_file;
using ov::testing::write_file;

namespace {

// A twisted H2O2: each O-H is about 1.0 long (0.98163 and 0.19081 squared add up to 1), the O-O
// bond of 1.4 lies on z, and the hydrogens stand at right angles about it. The DYNCON here is only
// the keyword; the text stops at ENDCART, so that each test can append the block it needs.
const std::string kH2o2 = "DYNCON RHF STO-3G\nH2O2\n0 1\n"
                          "H 0.9816271834 0.0 0.1908089954\nO 0.0 0.0 0.0\nO 0.0 0.0 1.4\n"
                          "H 0.0 0.9816271834 1.2091910046\nENDCART\n";

class Qvaux : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's in place, so the template has to be a writable array and not a string
  // literal. A failed ASSERT here keeps the test body from running, so a body can count on T and
  // base.
  void SetUp() override {
    char tmpl[] = "/tmp/ovqvauxXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    base = T + "/QV5";
  }
  // Runs after a failed test too. Without the empty program name a later test would launch a
  // script that has just been deleted.
  void TearDown() override {
    setProfileEngine("");
    std::filesystem::remove_all(T);
  }
  // With error given, a refusal is a result: the string gets the reason, or "" when the job was
  // read, and nothing is checked here. Without it a refusal fails the test. The job comes back
  // either way, after a refusal with whatever it then holds.
  ProfileJob read(const std::string& text, std::string* error = nullptr) {
    write_file(base + ".ovinput", text);
    ProfileJob job;
    std::string why;
    const bool ok = readProfileJob(base + ".ovinput", job, why);
    if (error != nullptr) *error = ok ? "" : why;
    else
      EXPECT_TRUE(ok) << why;
    return job;
  }
  // Keeps the order of the input, so DYNCON atom k is element k - 1. The tests move this copy, and
  // the job keeps its input geometry.
  static std::vector<std::array<double, 3>> geometry(const ProfileJob& job) {
    std::vector<std::array<double, 3>> x;
    for (const CartesianLine& a : job.atoms) x.push_back(a.xyz);
    return x;
  }
  static std::vector<int> numbers(const ProfileJob& job) {
    std::vector<int> z;
    for (const CartesianLine& a : job.atoms) z.push_back(a.z);
    return z;
  }
  std::string T, base;
};

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST_F(Qvaux, RecordsAndTheirValues) {
  const ProfileJob job = read(kH2o2 + "DYNCON\n   1    2    3    4   0.000000    0.00 180.000000    7\nENDDYNCON\n");
  ASSERT_EQ(job.dyncon.size(), 1u);
  const DynconRecord& r = job.dyncon[0];
  EXPECT_EQ(r.kind(), 4);
  EXPECT_EQ(profilePoints(job), 7);
  // Both ends are points, so the step is 180 / (7 - 1) = 30 and point 7 lands on 180.
  for (int n = 1; n <= 7; ++n) EXPECT_DOUBLE_EQ(recordValue(r, n), 30.0 * (n - 1));
  // One point is the start alone; a held record keeps its start.
  DynconRecord one = r;
  // With one point there is no interval to divide the range by (points - 1 is 0), so the start has
  // to come back by itself.
  one.points = 1;
  EXPECT_EQ(recordValue(one, 1), 0.0);
  // A held coordinate has 0 points but still needs a value at each point of the profile, hence the
  // question for point 5.
  one.points = 0;
  EXPECT_EQ(recordValue(one, 5), 0.0);
  // Only the records of a GROUP are read; blank lines are skipped.
  const ProfileJob grouped = read(kH2o2 +
                                  "DYNCON\n1 2 0 0 1.0 0 2.0 3\nGROUP\n\n2 3 0 0 1.3 5.0 1.5 3\nENDGROUP\n"
                                  "1 2 3 0 90 0 120 3\nENDDYNCON\n");
  // The distance 1-2 before the group and the angle 1-2-3 after it are dropped, which leaves the
  // distance 2-3.
  ASSERT_EQ(grouped.dyncon.size(), 1u);
  EXPECT_EQ(grouped.dyncon[0].atoms, (std::array<int, 4>{2, 3, 0, 0}));
  // The kind is the number of atoms named, zeros being unused places: 2 is a distance, 3 an angle,
  // 4 a dihedral.
  EXPECT_EQ(grouped.dyncon[0].kind(), 2);
  EXPECT_EQ(grouped.dyncon[0].force, 5.0);
  // 1.3 + (1.5 - 1.3) / (3 - 1) = 1.4.
  EXPECT_DOUBLE_EQ(recordValue(grouped.dyncon[0], 2), 1.4);
}

TEST_F(Qvaux, BrokenJobsAreRefusedWithTheirReason) {
  const std::string block = "DYNCON\n   1    2    3    4   0.000000    0.00 180.000000    7\nENDDYNCON\n";
  // Each row is refused for one reason, and the message is compared whole. Some rows mark a limit:
  // the distance 2-3 starts at a good 1.4 and is refused for its end of 0, so the end value counts
  // too, and 7 points beside 5 are refused although 7 beside 0 (a held record) is accepted
  // elsewhere.
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {kH2o2, "the job input has no DYNCON block: there is no coordinate to step"},
      {kH2o2 + "DYNCON\n1 2 3 4 0 0 180 7\n", "the DYNCON block has no ENDDYNCON line"},
      {kH2o2 + "DYNCON\nENDDYNCON\n", "the DYNCON block holds no record"},
      {kH2o2 + "DYNCON\n1 2 3 4 0 0 180\nENDDYNCON\n",
       "cannot read the DYNCON line \"1 2 3 4 0 0 180\" (four atoms, start, force, end, points)"},
      {kH2o2 + "DYNCON\n1 2 3 x 0 0 180 7\nENDDYNCON\n",
       "cannot read the DYNCON line \"1 2 3 x 0 0 180 7\" (four atoms, start, force, end, points)"},
      {kH2o2 + "DYNCON\n1 2 3 5 0 0 180 7\nENDDYNCON\n", "DYNCON atom 5 is not in the molecule of 4 centres"},
      {kH2o2 + "DYNCON\n1 2 3 2 0 0 180 7\nENDDYNCON\n", "DYNCON record 1 2 3 2 names atom 2 twice"},
      {kH2o2 + "DYNCON\n1 0 0 0 1 0 2 7\nENDDYNCON\n", "DYNCON atom 0 is not in the molecule of 4 centres"},
      {kH2o2 + "DYNCON\n1 2 0 4 1 0 2 7\nENDDYNCON\n", "DYNCON record 1 2 0 4: a distance has no fourth atom"},
      {kH2o2 + "DYNCON\n2 3 0 0 1.4 0 0.0 7\nENDDYNCON\n", "DYNCON distance 2-3: 0 is out of range"},
      {kH2o2 + "DYNCON\n1 2 3 0 100 0 190 7\nENDDYNCON\n", "DYNCON angle 1-2-3: 190 is out of range"},
      {kH2o2 + "DYNCON\n1 2 3 4 0 0 180 -2\nENDDYNCON\n", "DYNCON record 1 2 3 4: -2 points"},
      {kH2o2 + "DYNCON\n1 2 3 4 0 0 180 7\n2 3 0 0 1.3 0 1.5 5\nENDDYNCON\n",
       "the DYNCON records step different numbers of points (7 and 5)"},
      {kH2o2 + "DYNCON\n1 2 3 4 0 0 180 0\nENDDYNCON\n",
       "the DYNCON block steps no coordinate (every record has 0 points)"},
      {"DYNCON RHF STO-3G\nH2O2\n0 1\nX 0 0 0\nO 0 0 1\nENDCART\nDYNCON\n1 2 0 0 1 0 2 3\nENDDYNCON\n",
       "DYNCON atom 1 is a dummy centre"},
      {"DYNCON RHF\nH2O2\n0 1\nO 0 0\nENDCART\n" + block, "cannot read the Cartesian line \"O 0 0\""},
      {"DYNCON RHF\nH2O2\n0 1\nO 0 0 0\n", "the job input has no ENDCART line"},
      {"DYNCON RHF\nH2O2\n0 1\nO 0 0 0\n" + block, "cannot read the Cartesian line \"DYNCON\""},
      {"DYNCON RHF\nH2O2\n", "the job input ends before its geometry"},
  };
  // EXPECT and not ASSERT, so that one wrong message does not hide the rows after it.
  for (const auto& c : cases) {
    std::string error;
    read(c.text, &error);
    EXPECT_EQ(error, c.reason) << c.text;
  }
  ProfileJob job;
  std::string error;
  EXPECT_FALSE(readProfileJob(T + "/none.ovinput", job, error));
  EXPECT_EQ(error, "the job input " + T + "/none.ovinput cannot be read");
}

// A point's input: its keyword block made a constrained optimisation, the
// geometry given, a CONSTRAINT block with the records at the point's values
// (with their force constants when given), the job's other lines, no DYNCON.
TEST_F(Qvaux, PointInputsAreConstrainedOptimisations) {
  // The input mixes forms the reader has to take: carriage returns, keywords carried over two
  // lines by the leading C, commas between coordinates, and an atomic number in place of a symbol.
  // Record 2-3 has 0 points, so it is held at 1.45 with force constant 20.
  const ProfileJob job = read("C PRINTLEV=2 SOPT\r\nDYNCON RHF STO-3G\r\nH2O2\r\n0 1\r\n"
                              "H 0.9816271834 0.0 0.1908089954\nO, 0.0, 0.0, 0.0\n8 0.0 0.0 1.4\n"
                              "H 0.0 0.9816271834 1.2091910046\nENDCART\nATOMLABELS\n\"H1\"\n\"O1\"\n\"O2\"\n\"H2\"\n"
                              "END\nDYNCON\n1 2 3 4 0 0 180 7\n2 3 0 0 1.45 20 1.45 0\nENDDYNCON\n"
                              "CONSTRAINT\n1 2 3 0 100.0\nENDCON\n");
  const auto x = geometry(job);
  // SOPT and DYNCON are overwritten with as many blanks, which explains the gaps in the keyword
  // lines. Point 2 of 7 is 180 / 6 = 30. The O-O distance stays 1.4 beside a constraint of 1.45
  // because pointInput writes the geometry it is given; moving it is setCoordinate's work. The
  // job's own CONSTRAINT block is left out, as its keywords do not ask for CONSTRAIN.
  EXPECT_EQ(pointInput(job, x, 2),
            "C OPT CONSTRAIN\nC PRINTLEV=2     \n       RHF STO-3G\nH2O2\n0 1\n"
            "H     0.981627183     0.000000000     0.190808995\n"
            "O     0.000000000     0.000000000     0.000000000\n"
            "8     0.000000000     0.000000000     1.400000000\n"
            "H     0.000000000     0.981627183     1.209191005\nENDCART\n"
            "CONSTRAINT\n   1    2    3    4  30.000000\n   2    3    0    0   1.450000   20.00\nENDCON\n"
            "ATOMLABELS\n\"H1\"\n\"O1\"\n\"O2\"\n\"H2\"\nEND\n");
  // The job's own choices stay: OPT=... and CONSTRAIN=... (whose block then
  // comes first); OPT inside a longer word is no task word.
  const ProfileJob own = read("OPT = NUMERICAL CONSTRAIN=PENALTY DYNCON MP2 OPTLOG\nH2O2\n0 1\n"
                              "H 0.9816271834 0.0 0.1908089954\nO 0.0 0.0 0.0\nO 0.0 0.0 1.4\n"
                              "H 0.0 0.9816271834 1.2091910046\nENDCART\nCONSTRAINT\n1 2 3 0 100.0\nENDCON\n"
                              "DYNCON\n1 2 3 4 0 0 180 7\nENDDYNCON\n");
  const std::string text = pointInput(own, geometry(own), 7);
  // Both task words are already present, so no "C OPT CONSTRAIN" line goes in front, and only
  // DYNCON is blanked.
  EXPECT_EQ(text.substr(0, text.find('\n')), "OPT = NUMERICAL CONSTRAIN=PENALTY        MP2 OPTLOG");
  // One block holds both: the job's own row, then the stepped dihedral at its last value, 180,
  // before ENDCON.
  EXPECT_NE(text.find("CONSTRAINT\n1 2 3 0 100.0\n   1    2    3    4 180.000000\nENDCON\n"), std::string::npos)
      << text;
  EXPECT_EQ(forceFieldWord(own), "");
  EXPECT_EQ(forceFieldWord(read(kH2o2 + "DYNCON\n1 2 3 4 0 0 180 7\nENDDYNCON\n", nullptr)), "");
  std::string error;
  // Passing error keeps read from demanding success, since only the keyword search matters here.
  // MMFF94 stands on the second keyword line, so a search of the first line alone would miss it.
  EXPECT_EQ(forceFieldWord(read("C DYNCON\nMMFF94\nX\n0 1\nO 0 0 0\nO 0 0 1.4\nENDCART\n"
                                "DYNCON\n1 2 0 0 1.4 0 1.5 2\nENDDYNCON\n",
                                &error)),
            "MMFF94");
}

// The coordinate is put at its value by moving its last atom's side: bond
// lengths within each side stay, the other side does not move.
TEST_F(Qvaux, GeometriesAreMovedToThePointsValues) {
  // Butane (conformers/torsifind/testdata/butane.ovinput, Open Babel's).
  const ProfileJob job = read(read_file(DRUG_TESTDATA "/butane.ovinput") +
                              "DYNCON\n1 2 3 4 60 0 180 3\n2 3 0 0 1.6 0 1.6 0\n1 2 3 0 120 0 120 0\nENDDYNCON\n");
  const std::vector<int> z = numbers(job);
  for (const DynconRecord& r : job.dyncon) {
    // Two targets for each kind: 1.7 and 1.2 for the distance, 125 and 99.5 for the angle, -75 and
    // 99.5 for the dihedral.
    for (double value : {r.kind() == 2 ? 1.7 : r.kind() == 3 ? 125.0 : -75.0, r.kind() == 2 ? 1.2 : 99.5}) {
      // A fresh copy for each target, so that every move starts from the input geometry and
      // rounding does not build up.
      auto x = geometry(job);
      const auto before = x;
      ASSERT_TRUE(setCoordinate(x, z, r, value, 1.0)) << r.kind();
      EXPECT_NEAR(coordinateValue(x, r), value, 1e-9) << r.kind();
      // Atoms 1, 2, 5-9 are the C2 side; 3, 4, 10-14 the C3 side, which moves.
      for (int a : {0, 1, 4, 5, 6, 7, 8}) EXPECT_EQ(x[a], before[a]) << r.kind() << " atom " << a + 1;
      // These pairs, C3-C4, C3-H10, C4-H12 and C4-H14, lie wholly within the moved side, so a
      // rigid move keeps their lengths to rounding.
      for (const auto& [i, j] : std::vector<std::pair<int, int>>{{2, 3}, {2, 9}, {3, 11}, {3, 13}})
        EXPECT_NEAR(distance(x[i], x[j]), distance(before[i], before[j]), 1e-12);
    }
  }
  // A ring coordinate cannot be set by moving one side: nothing moves.
  const ProfileJob ring = read(read_file(DRUG_TESTDATA "/cyclohexane.ovinput") +
                               "DYNCON\n1 2 3 4 0 0 60 3\nENDDYNCON\n");
  auto x = geometry(ring);
  const auto before = x;
  // Atoms 2 and 3 stay joined through the rest of the ring, so neither end is a separate side that
  // could turn. The false result tells the caller that the geometry is still the old one.
  EXPECT_FALSE(setCoordinate(x, numbers(ring), ring.dyncon[0], 30.0, 1.0));
  EXPECT_EQ(x, before);
  // Coordinates in bohr (UNITS=AU) take the Angstrom target in bohr.
  const ProfileJob au = read("DYNCON UNITS = AU\nH2\n0 1\nH 0 0 0\nH 0 0 1.4\nENDCART\n"
                             "DYNCON\n1 2 0 0 0.7 0 0.9 3\nENDDYNCON\n");
  EXPECT_TRUE(au.bohr);
  x = geometry(au);
  // The last argument is the length of one Angstrom in the units of x. The target becomes 0.8 *
  // 1.88973 = 1.51178 bohr, and with atom 1 at the origin that is the z of atom 2.
  EXPECT_TRUE(setCoordinate(x, numbers(au), au.dyncon[0], 0.8, 1.8897259885789233));
  EXPECT_NEAR(x[1][2], 0.8 * 1.8897259885789233, 1e-12);
  EXPECT_EQ(x[0], geometry(au)[0]);
}

// The dihedral convention is the engine's: positive when, seen along b -> c,
// c-d is turned clockwise from b-a.
TEST_F(Qvaux, DihedralSign) {
  const ProfileJob job = read(kH2o2 + "DYNCON\n1 2 3 4 0 0 180 7\nENDDYNCON\n");
  const auto x = geometry(job);
  // Seen along O2 -> O3 (+z, away from the eye), H1 on +x and H4 on +y: H4
  // is turned clockwise from H1 (the engine's archive reads +90 too).
  EXPECT_NEAR(coordinateValue(x, job.dyncon[0]), 90.0, 1e-9);
}

TEST_F(Qvaux, FailuresSayWhyInTheOutput) {
  // Earlier text in the file has to survive, since the profile appends to it.
  write_file(base + ".txt", "before\n");
  write_file(base + ".ovinput", kH2o2);
  EXPECT_EQ(C_startDyncon(base, T + "/mol.orvane", 4), 0);
  // The pieces are held until the flush, and the file is read in between to show that they are not
  // there yet. They go to the base given to the start that failed, so a refused start has to set
  // it as well.
  C_setOutput(" Wall");
  C_setOutput(" Time\n");
  const std::string said =
      "before\n  Energy profile: the job input has no DYNCON block: there is no coordinate to step\n";
  EXPECT_EQ(read_file(base + ".txt"), said);
  C_flushOutput();
  EXPECT_EQ(read_file(base + ".txt"), said + " Wall Time\n");
  // The refusal comes before any point is prepared.
  EXPECT_FALSE(std::filesystem::exists(base + ".1.ovinput"));

  write_file(base + ".txt", "");
  write_file(base + ".ovinput", "C DYNCON\nMMFF94\nX\n0 1\nO 0 0 0\nO 0 0 1.4\nENDCART\n"
                                "DYNCON\n1 2 0 0 1.4 0 1.5 2\nENDDYNCON\n");
  EXPECT_EQ(C_startDyncon(base, T + "/mol.orvane", 4), 0);
  EXPECT_EQ(read_file(base + ".txt"),
            "  Energy profile: MMFF94 is a force field; the profiles of this build are the engine's\n");
}

// Each point runs the engine (here a script in its place) on its own input;
// a point that fails is reported and the profile fails after the others ran.
TEST_F(Qvaux, EveryPointRunsAndFailuresAreReported) {
  const std::string engine = T + "/engine";
  // The script cuts the *PATH* mark and everything from ?NAME? on out of its argument, which
  // leaves the point's base path. For point 2 it writes a reason and a failing status and exits
  // with 2. For the others it writes an archive whose energy carries the point number: -1.01D+02
  // is -101 for point 1, -1.03D+02 is -103 for point 3.
  write_file(engine,
             "#!/bin/sh\n"
             "b=${1#\\*PATH\\*}; b=${b%%\\?NAME\\?*}\n"
             "case $b in *.2) echo '  Reason for exit: Optimization ran out of cycles' > \"$b.txt\";"
             " echo 0xA3000002 > \"$ORVANE_STATUS_FILE\"; exit 2;; esac\n"
             "n=${b##*.}; printf 'A\\nB\\nJOB\\nENERGY  \\n  -1.0%sD+02   0.0D+00\\n' $n > \"$b.ovarchive\"\n"
             "echo 0xA3000000 > \"$ORVANE_STATUS_FILE\"\n");
  chmod(engine.c_str(), 0755);
  setProfileEngine(engine);
  write_file(base + ".ovinput", kH2o2 + "DYNCON\n1 2 3 4 0 0 180 3\nENDDYNCON\n");
  // An archive left from an earlier run, which must be gone before the engine could start from it.
  write_file(base + ".2.ovprevarc", "stale");
  EXPECT_EQ(C_startDyncon(base, T + "/mol.orvane", 4), 0);
  const std::string out = read_file(base + ".txt");
  EXPECT_NE(out.find("    dihedral 1-2-3-4 from 0.0000 to 180.0000 degrees in 3 points\n"), std::string::npos) << out;
  // Three points from 0 to 180 are 90 apart. Row 3 shows that the run went on after point 2
  // failed.
  EXPECT_NE(out.find("  Point dihedral 1-2-3-4  Energy (hartree)  Exit status\n"
                     "      1      0.0000     -101.00000000   0xA3000000\n"
                     "      2     90.0000            failed   0xA3000002\n"
                     "      3    180.0000     -103.00000000   0xA3000000\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  Point 2: Reason for exit: Optimization ran out of cycles\n  1 of 3 points failed\n"),
            std::string::npos)
      << out;
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(std::filesystem::exists(base + "." + std::to_string(n) + ".ovinput"));
  EXPECT_FALSE(std::filesystem::exists(base + ".2.ovprevarc"));  // the engine takes the point's geometry
  // The status file is only a channel for the exit code and is removed once read.
  EXPECT_FALSE(std::filesystem::exists(base + ".1.status"));
  // An engine that cannot be started: every point is reported, none run.
  setProfileEngine(T + "/missing");
  // Emptied so that the lines found below can only come from the second run.
  write_file(base + ".txt", "");
  EXPECT_EQ(C_startDyncon(base, T + "/mol.orvane", 4), 0);
  const std::string none = read_file(base + ".txt");
  // With no process there is no exit code, so the last column says "not run" and the system's
  // reason follows below the table.
  EXPECT_NE(none.find("      2     90.0000            failed      not run\n"), std::string::npos) << none;
  EXPECT_NE(none.find("  Point 3: cannot execute " + T + "/missing: No such file or directory\n"),
            std::string::npos)
      << none;
  EXPECT_NE(none.find("  3 of 3 points failed\n"), std::string::npos);
}

}  // namespace
