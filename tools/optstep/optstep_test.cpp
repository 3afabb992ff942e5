// Runs the built probe on the psi4 fixtures as a user would, and on broken
// input.  Reference figures: abinitio/optimise/testdata/*.stepref, written by
// numpy_step_ref.py from the psi4 1.3.2 fixtures, and gdiis_water.ref,
// written by numpy_gdiis_ref.py from psi4_gdiis_fixtures.py (all run once
// by hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/optimise/testing/fixtures.h"
#include "utils/test_support.h"

namespace {

// The child shell changes into this directory, while the test process opens the reference files
// through the full path.
const std::string kData = ov::opt::testing::fixture_dir();

// Runs the probe inside the fixture directory, so the cases can name their files without a path;
// the && keeps it from running elsewhere if the cd fails. With stderr merged into lines, a refusal
// that comes before any listing is found in lines[0].
ov::testing::CommandRun run(const std::string& args) {
  return ov::testing::run_command("cd '" + kData + "' && '" + OPTSTEP_PATH + "' " + args + " 2>&1");
}

// Returns the reference values by name, such as "eigenvalues", "step" or "predicted". Callers keep
// a non-const copy because they look names up with operator[], which gives an empty vector for an
// absent name.
std::map<std::string, std::vector<double>> stepref(const std::string& name) {
  return ov::opt::testing::read_stepref(kData + "/" + name + ".stepref");
}

// Compares whole lines, leading blanks and column widths included, so a change of format in the
// listing fails a test just as a changed number does.
bool has(const std::vector<std::string>& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

// The numbers of the first line that starts with prefix, after the prefix.
std::vector<double> numbers_after(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) {
      std::istringstream s(l.substr(prefix.size()));
      std::vector<double> v;
      for (std::string w; s >> w;) {
        // std::stod throws on a word that is no number, and such words are skipped. A line ending
        // in "0.023087   scale   1.000000" therefore gives two values, the length first.
        try {
          v.push_back(std::stod(w));
        } catch (...) {
        }
      }
      return v;
    }
  // No line with this prefix gives an empty vector, the same result as a matching line without
  // numbers.
  return {};
}

// Eigenvalue rows "     i    value" after the heading, and step rows after
// theirs: the second column on.
std::vector<double> table_after(const std::vector<std::string>& lines, const std::string& heading, size_t rows) {
  std::vector<double> v;
  for (size_t k = 0; k < lines.size(); ++k)
    if (lines[k].rfind(heading, 0) == 0) {
      // The bound on k + r ends the table early when the output stops short. The result then has
      // fewer values than asked for, which the size checks in the tests report.
      for (size_t r = 1; r <= rows && k + r < lines.size(); ++r) {
        std::istringstream s(lines[k + r]);
        // The row number goes into an int and is dropped; what follows on the row is kept. An
        // eigenvalue row adds one value and a step row three, so three atoms give nine values in
        // x, y, z order.
        int index;
        s >> index;
        for (double x; s >> x;) v.push_back(x);
      }
      // Only the first matching heading counts; without the break, a later line with the same
      // prefix would append its rows too.
      break;
    }
  return v;
}

// ref is the name of the .stepref file without its extension. It differs from the input files'
// name where one molecule is run with different options, as hcn_maxstep is.
struct Case {
  const char* args;
  const char* ref;
  std::vector<std::string> lines;  // listing lines that must appear
};

// Covers a minimisation, a transition-state step within the limit and the same step cut by
// MAXSTEP. In the last, the unscaled length 0.138926 times the scale 0.719806 gives the limit of
// 0.100000. The fixed listing lines check the engine's own text, and the tables the probe prints
// are compared with the reference values to more decimals.
TEST(Optstep, StepsOnThePsiFixtures) {
  const Case cases[] = {
      {"water.xyz water.hess water.grad BOHR PRINT 2",
       "water",
       {"  Minimum search. Taking simple RFO step", "  Lambda value taken is  -0.00271460",
        "  Step taken. Stepsize is  0.057286", "  Predicted change in energy -0.001357"}},
      {"hcn.xyz hcn.hess hcn.grad BOHR TS PRINT 2",
       "hcn",
       {"  TS search.  Taking P-RFO step", "  Lambda value taken is   0.00231730",
        "  Lambda value taken is  -0.01033374", "  Step taken. Stepsize is  0.138926",
        "  Predicted change in energy -0.003948"}},
      {"hcn.xyz hcn.hess hcn.grad BOHR TS MAXSTEP 0.1 PRINT 2",
       "hcn_maxstep",
       {"  Calculated step too large. Step scaled by  0.719806", "  Step taken. Stepsize is  0.100000",
        "  Predicted change in energy -0.002868"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ov::testing::CommandRun r = run(c.args);
    ASSERT_EQ(r.status, 0);
    for (const std::string& l : c.lines) EXPECT_TRUE(has(r.lines, l)) << l;
    auto ref = stepref(c.ref);
    // The prefix has one leading blank, so it finds the probe's own table and passes over the
    // engine's "  Eigenvalues of the Hessian", which has two.
    const std::vector<double> b = table_after(r.lines, " Eigenvalues", ref["eigenvalues"].size());
    ASSERT_EQ(b.size(), ref["eigenvalues"].size());
    // The table has eight decimals, so rounding alone can move a value by 5e-9; 1e-8 leaves as
    // much again.
    for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(b[i], ref["eigenvalues"][i], 1e-8) << i;
    // A TS run also prints a line for the maximised mode, which this prefix does not match, so one
    // number is expected in each case.
    const std::vector<double> shift = numbers_after(r.lines, " Shift of the minimised modes");
    ASSERT_EQ(shift.size(), 1u);
    EXPECT_NEAR(shift[0], ref["lambda_n"][0], 1e-8);
    // Both molecules have three atoms, hence three rows.
    const std::vector<double> step = table_after(r.lines, " Step (bohr)", 3);
    ASSERT_EQ(step.size(), ref["step"].size());
    for (size_t k = 0; k < step.size(); ++k) EXPECT_NEAR(step[k], ref["step"][k], 1e-8) << k;
    const std::vector<double> pred = numbers_after(r.lines, " Predicted change in energy (hartree)");
    ASSERT_EQ(pred.size(), 1u);
    EXPECT_NEAR(pred[0], ref["predicted"][0], 1e-8);
  }
}

// PRINT 4 brings out the projection listings that are looked for here. The last line shows the
// mode number as the step routine leaves it in its arguments, so it checks that mode 2 is still
// the one followed.
TEST(Optstep, ModeFollowingAndVerboseListing) {
  const ov::testing::CommandRun r = run("hcn.xyz hcn.hess hcn.grad BOHR TS MODE 2 PRINT 4");
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.lines, "  Hessian mode following switched on"));
  EXPECT_TRUE(has(r.lines, " following mode   2"));
  EXPECT_TRUE(has(r.lines, "  Searching for Lambda that maximizes along mode   2"));
  EXPECT_TRUE(has(r.lines, " Vectors for Translations and Rotations"));
  EXPECT_TRUE(has(r.lines, " The projection matrix"));
  EXPECT_TRUE(has(r.lines, " The Hessian after projection"));
  EXPECT_TRUE(has(r.lines, " Followed mode after the step   2"));
}

// The values of the row after the first line that is exactly heading (and
// the empty line after it).
std::vector<double> row_after(const std::vector<std::string>& lines, const std::string& heading) {
  // The bound k + 2 makes sure the row exists before it is read; a heading too near the end of the
  // output gives an empty result.
  for (size_t k = 0; k + 2 < lines.size(); ++k)
    if (lines[k] == heading) {
      // Unlike table_after, this takes every number on the row, since it carries no index column,
      // and it reads that single row only.
      std::istringstream s(lines[k + 2]);
      std::vector<double> v;
      for (double x; s >> x;) v.push_back(x);
      return v;
    }
  return {};
}

TEST(Optstep, SymmetricModesOnly) {
  // The water fixture is C2v: two A1 modes and one B2 (1.699322) of the
  // three; the gradient has no B2 part, so the step is the same.
  struct Case {
    const char* args;
    // Compared with ==, which works because the listing prints six decimals and the same digits
    // written as a literal parse to the same double.
    std::vector<double> eigenvalues;
  };
  // The last two cases take the Hessian from the archive. HESS is then not read, so "-" merely
  // fills its place on the command line. Without SYM all 9 - 6 = 3 vibrations of water stay.
  const Case cases[] = {
      {"water.xyz water.hess water.grad BOHR SYM PRINT 2", {0.258382, 1.244840}},
      {"water.xyz water.hess water.grad BOHR PRINT 2", {0.258382, 1.244840, 1.699322}},
      {"water.xyz - water.grad BOHR SYM PREVARC prev_water.ovprevarc PRINT 2", {0.258382, 1.244840}},
      {"water.xyz - water.grad BOHR PREVARC prev_water.ovprevarc PRINT 2", {0.258382, 1.244840, 1.699322}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ov::testing::CommandRun r = run(c.args);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(row_after(r.lines, "  Eigenvalues of the Hessian"), c.eigenvalues);
    EXPECT_TRUE(has(r.lines, "  Step taken. Stepsize is  0.057286"));
  }
  const ov::testing::CommandRun r = run("water.xyz - water.grad BOHR PREVARC prev_water.ovprevarc");
  EXPECT_TRUE(has(r.lines, "   Hessian from  STO-3G    calculation used."));
  const ov::testing::CommandRun a = run("ammonia.xyz ammonia.hess ammonia.grad BOHR SYM PRINT 2");
  ASSERT_EQ(a.status, 0);
  // Ammonia has 12 - 6 = 6 vibrations, of which two are totally symmetric; the other four form two
  // degenerate pairs and must be left out.
  EXPECT_TRUE(has(a.lines, " Point group CNV  3   operations   6   totally symmetric modes    2"));
  EXPECT_EQ(row_after(a.lines, "  Eigenvalues of the Hessian").size(), 2u);
  // Ammonia's preliminary sort keeps more than two modes; the trial
  // displacements decide (print level 3 lists them).
  const ov::testing::CommandRun v = run("ammonia.xyz ammonia.hess ammonia.grad BOHR SYM PRINT 3");
  ASSERT_EQ(v.status, 0);
  EXPECT_TRUE(has(v.lines, "  Trying Hessian Eigenvector   1  1 CNV 3"));
  EXPECT_TRUE(has(v.lines, "  Trying Hessian Eigenvector   1  3 C1  1"));
  EXPECT_TRUE(has(v.lines, "  ...accept  4 2   1.0000000000000000E-003"));
}

TEST(Optstep, PreviousArchiveFailures) {
  // mkdtemp writes the directory's name over the X's, so this has to be a writable array and not a
  // string literal.
  char tmpl[] = "/tmp/optstepXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string T = tmpl;
  std::vector<std::string> recs;
  {
    std::ifstream in(kData + "/prev_water.ovprevarc");
    for (std::string l; std::getline(in, l);) recs.push_back(l);
  }
  auto write = [&](const std::string& name, std::vector<std::string> r) {
    std::ofstream out(T + "/" + name);
    for (const std::string& l : r) out << l << "\n";
  };
  std::vector<std::string> checkpoint = recs;
  // Only the second record is changed, so the refusal comes from this marker and not from damage
  // elsewhere in the archive.
  checkpoint[1] = "  NUMERICAL FREQUENCY:  CHECKPOINT";
  write("freq.ovprevarc", checkpoint);
  // Cuts the last three records, after which the message about missing Hessian information is
  // expected.
  write("short.ovprevarc", std::vector<std::string>(recs.begin(), recs.end() - 3));

  // A missing archive leaves the diagonal guess and the run goes on.
  const ov::testing::CommandRun missing = run("water.xyz - water.grad BOHR PREVARC " + T + "/none.ovprevarc");
  EXPECT_EQ(missing.status, 0);
  EXPECT_TRUE(has(missing.lines, "  Trying to read from nonexistent archive (2)"));
  struct Bad {
    std::string file, message;
  };
  const Bad cases[] = {{"freq.ovprevarc", "  Archive Hessian is an unfinished frequency checkpoint"},
                       {"short.ovprevarc", "  No Hessian information found on archive"}};
  for (const Bad& c : cases) {
    const ov::testing::CommandRun r = run("water.xyz - water.grad BOHR PREVARC " + T + "/" + c.file);
    // The probe has no check of its own for these archives; the status is the engine's exit code
    // when gethes_ refuses them.
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_TRUE(has(r.lines, c.message)) << c.file;
  }
  // The name is checked while the command line is handled, so it does not matter that freq.arc was
  // not written, and the message is the first line of output.
  const ov::testing::CommandRun name = run("water.xyz - water.grad BOHR PREVARC " + T + "/freq.arc");
  EXPECT_EQ(name.status, 1);
  ASSERT_FALSE(name.lines.empty());
  EXPECT_EQ(name.lines[0], "optstep: PREVARC needs a file named JOB.ovprevarc (no '*' in the name)");
  std::filesystem::remove_all(T);
}

TEST(Optstep, BrokenInputIsRefused) {
  struct Bad {
    const char* args;
    const char* message;
  };
  const Bad cases[] = {
      {"water.xyz water.grad water.grad BOHR", "optstep: water.grad: 9 values, 81 expected"},
      {"water.xyz water.hess no-such.grad", "optstep: no-such.grad: cannot be opened"},
      {"water.xyz water.hess water.xyz", "optstep: water.xyz: line 2: not one number"},
      {"water.xyz water.hess water.grad MODE 0", "optstep: MODE needs a mode number of at least 1"},
      {"water.xyz water.hess water.grad MAXSTEP -1", "optstep: MAXSTEP needs a length above 0 (bohr)"},
      {"water.xyz water.hess water.grad PRINT x", "optstep: PRINT needs a print level"},
      {"water.xyz water.hess water.grad FAST",
       "usage: optstep FILE.xyz HESS GRAD [BOHR] [TS] [MODE k] [MAXSTEP s] [PRINT p]"},
      {"water.xyz", "usage: optstep FILE.xyz HESS GRAD [BOHR] [TS] [MODE k] [MAXSTEP s] [PRINT p]"},
  };
  for (const Bad& c : cases) {
    const ov::testing::CommandRun r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    ASSERT_FALSE(r.lines.empty()) << c.args;
    // Only the first line is compared; the usage text runs on over several more.
    EXPECT_EQ(r.lines[0], c.message) << c.args;
  }
}

// The GDIIS step over the three psi4 water points (k = 2: the last two).
TEST(Optstep, GdiisStepOnThePsiWaterPoints) {
  // Three atoms give n = 9 and k = (9 - 6) / 2 + 1 = 2 in integer arithmetic, so the third point
  // pushes out the first and two stay stored. PRINT 3 is needed for the line with the coefficient
  // sum.
  const ov::testing::CommandRun r =
      run("gdiis_water.xyz gdiis_water.hess gdiis_water.grad BOHR GDIIS gdiis_points.txt PRINT 3");
  ASSERT_EQ(r.status, 0);
  auto ref = ov::opt::testing::read_stepref(kData + "/gdiis_water.ref");
  EXPECT_TRUE(has(r.lines, "  Minimizing using GDIIS.  Size of DIIS subspace  2"));
  EXPECT_TRUE(has(r.lines, "  Sum of DIIS coefficients is  1.000000"));
  EXPECT_TRUE(has(r.lines, " GDIIS points    3   subspace at most   2   stored   2"));
  const std::vector<double> c = table_after(r.lines, " DIIS coefficients", 2);
  ASSERT_EQ(c.size(), 2u);
  // The coefficients must add up to 1: 0.301393 + 0.698607 = 1.000000. The tolerance is half a
  // unit in the sixth decimal.
  EXPECT_NEAR(c[0], 0.301393, 5e-7);
  EXPECT_NEAR(c[1], 0.698607, 5e-7);
  const std::vector<double> step = table_after(r.lines, " Step (bohr)", 3);
  ASSERT_EQ(step.size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(step[i], ref["step"][i], 5e-9) << i;  // F14.8
  // The prefix takes in the word "length", so element 0 is the length and the scale follows it.
  EXPECT_NEAR(numbers_after(r.lines, " Step (bohr)                  length")[0], 0.023087, 5e-7);
  const std::vector<double> xyz = table_after(r.lines, " New geometry (bohr)", 3);
  const std::vector<double> minimum{0, 0, 0.134464837065, 0, 1.432564867298, -1.067027271306,
                                    0, -1.432564867298, -1.067027271306};
  ASSERT_EQ(xyz.size(), 9u);
  double d = 0.0;
  for (size_t i = 0; i < 9; ++i) d += (xyz[i] - minimum[i]) * (xyz[i] - minimum[i]);
  // The distance over all nine coordinates is checked from both sides: one step brings the
  // geometry to about 0.0052 bohr from the minimum, not onto it.
  EXPECT_NEAR(std::sqrt(d), 5.2e-3, 1e-4);
}

TEST(Optstep, GdiisInputIsChecked) {
  char tmpl[] = "/tmp/optstepXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string T = tmpl;
  std::ifstream in(kData + "/gdiis_points.txt");
  std::vector<std::string> rows;
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] != '#') rows.push_back(l);
  ASSERT_EQ(rows.size(), 9u);  // three points of three atoms
  // Returns the full path, because the probe runs in the fixture directory and the same text must
  // reappear in its messages.
  auto write = [&](const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = T + "/" + name;
    std::ofstream out(path);
    for (const std::string& l : lines) out << l << "\n";
    return path;
  };
  const std::string base = "gdiis_water.xyz gdiis_water.hess gdiis_water.grad BOHR GDIIS ";

  // The last point alone: stored, no step.
  const ov::testing::CommandRun one = run(base + write("one.txt", {rows[6], rows[7], rows[8]}));
  ASSERT_EQ(one.status, 0);
  EXPECT_TRUE(has(one.lines, " No GDIIS step: one point stored"));

  struct Bad {
    std::string args, message;
  };
  // Five rows of six numbers make 30 values, and a point of three atoms takes 18.
  const std::string partial = write("partial.txt", {rows[0], rows[1], rows[6], rows[7], rows[8]});
  const std::string text = write("text.txt", {rows[0], rows[1], rows[2] + " x", rows[6], rows[7], rows[8]});
  // Two whole points, so the count is accepted; the refusal comes from comparing the last one with
  // the current geometry and gradient.
  const std::string other = write("other.txt", {rows[0], rows[1], rows[2], rows[3], rows[4], rows[5]});
  // Zero values would pass as a multiple of 18, so the reader tests for an empty list separately.
  const std::string empty = write("empty.txt", {"# nothing"});
  const Bad cases[] = {
      {base + partial, "optstep: " + partial + ": 30 values, not a whole number of points of 18"},
      {base + text, "optstep: " + text + ": line 3: not a number"},
      {base + other, "optstep: " + other + ": the last point is not the geometry and gradient of gdiis_water.xyz and gdiis_water.grad"},
      {base + empty, "optstep: " + empty + ": 0 values, not a whole number of points of 18"},
      {base + "no-such.txt", "optstep: no-such.txt: cannot be opened"},
      {base + "gdiis_points.txt TS", "optstep: GDIIS is a minimisation step without symmetry: not with SYM or TS"},
      {base + "gdiis_points.txt SYM", "optstep: GDIIS is a minimisation step without symmetry: not with SYM or TS"},
  };
  for (const Bad& c : cases) {
    const ov::testing::CommandRun r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    ASSERT_FALSE(r.lines.empty()) << c.args;
    EXPECT_EQ(r.lines[0], c.message) << c.args;
  }
  std::filesystem::remove_all(T);
}

}  // namespace
