// Runs the built probe on the psi4 fixtures as a user would, and on broken
// input.  Reference figures: abinitio/optimise/testdata/*.stepref, written by
// numpy_step_ref.py from the psi4 1.3.2 fixtures (both run once by hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/optimise/testing/fixtures.h"
#include "utils/test_support.h"

namespace {

const std::string kData = ov::opt::testing::fixture_dir();

ov::testing::CommandRun run(const std::string& args) {
  return ov::testing::run_command("cd '" + kData + "' && '" + OPTSTEP_PATH + "' " + args + " 2>&1");
}

std::map<std::string, std::vector<double>> stepref(const std::string& name) {
  return ov::opt::testing::read_stepref(kData + "/" + name + ".stepref");
}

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
        try {
          v.push_back(std::stod(w));
        } catch (...) {
        }
      }
      return v;
    }
  return {};
}

// Eigenvalue rows "     i    value" after the heading, and step rows after
// theirs: the second column on.
std::vector<double> table_after(const std::vector<std::string>& lines, const std::string& heading, size_t rows) {
  std::vector<double> v;
  for (size_t k = 0; k < lines.size(); ++k)
    if (lines[k].rfind(heading, 0) == 0) {
      for (size_t r = 1; r <= rows && k + r < lines.size(); ++r) {
        std::istringstream s(lines[k + r]);
        int index;
        s >> index;
        for (double x; s >> x;) v.push_back(x);
      }
      break;
    }
  return v;
}

struct Case {
  const char* args;
  const char* ref;
  std::vector<std::string> lines;  // listing lines that must appear
};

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
    const std::vector<double> b = table_after(r.lines, " Eigenvalues", ref["eigenvalues"].size());
    ASSERT_EQ(b.size(), ref["eigenvalues"].size());
    for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(b[i], ref["eigenvalues"][i], 1e-8) << i;
    const std::vector<double> shift = numbers_after(r.lines, " Shift of the minimised modes");
    ASSERT_EQ(shift.size(), 1u);
    EXPECT_NEAR(shift[0], ref["lambda_n"][0], 1e-8);
    const std::vector<double> step = table_after(r.lines, " Step (bohr)", 3);
    ASSERT_EQ(step.size(), ref["step"].size());
    for (size_t k = 0; k < step.size(); ++k) EXPECT_NEAR(step[k], ref["step"][k], 1e-8) << k;
    const std::vector<double> pred = numbers_after(r.lines, " Predicted change in energy (hartree)");
    ASSERT_EQ(pred.size(), 1u);
    EXPECT_NEAR(pred[0], ref["predicted"][0], 1e-8);
  }
}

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
    EXPECT_EQ(r.lines[0], c.message) << c.args;
  }
}

}  // namespace
