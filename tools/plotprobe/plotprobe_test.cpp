// Runs the built probe: a fit of the committed quadratic against numpy's
// figures, the autoscale of two values, the palette of a fresh process, and
// refusals of bad lines and random bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

ov::testing::CommandRun probe(const std::string& args, bool with_stderr = false) {
  return ov::testing::run_command("'" + std::string(PLOTPROBE) + "' " + args +
                                  (with_stderr ? " 2>&1" : " 2>/dev/null"));
}

// Named by the process too: tests of other runs share the temporary folder.
std::string write_temp(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "plotprobe_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::vector<double> numbers_after(const std::string& line, const std::string& head) {
  EXPECT_EQ(line.rfind(head + " ", 0), 0u) << line;
  std::istringstream in(line.substr(head.size()));
  std::vector<double> v;
  for (double d; in >> d;) v.push_back(d);
  return v;
}

}  // namespace

TEST(Plotprobe, QuadraticFitOfTheCommittedPoints) {
  const auto r = probe("fit 5 '" PLOTS_TESTDATA "/quad.txt'");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 5u);
  // numpy 1.24.2 polyfit (numpy_fits.txt), lowest power first.
  const std::vector<double> numpy = {1.0800000000000021, -0.020000000000002585, 1.0000000000000007};
  const std::vector<double> got = numbers_after(r.lines[0], "coefficients");
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], numpy[i], 1e-10 * std::fabs(numpy[i])) << i;
  EXPECT_EQ(r.lines[1], "equation \"y = +1x\\xB2 -0.02x +1.1\"");
  EXPECT_EQ(r.lines[2], "vertices 101");
  EXPECT_EQ(numbers_after(r.lines[3], "first"), (std::vector<double>{0, 1.08, 0}));
  const std::vector<double> last = numbers_after(r.lines[4], "last");
  ASSERT_EQ(last.size(), 3u);
  EXPECT_NEAR(last[0], 4, 1e-12);
  EXPECT_NEAR(last[1], numpy[0] + 4 * numpy[1] + 16 * numpy[2], 1e-9);

  // The plane and a singular fit.
  const auto plane = probe("plane '" PLOTS_TESTDATA "/plane.txt'");
  EXPECT_EQ(plane.status, 2);  // "plane" is a fit type, not a command
  const auto p = probe("fit plane '" PLOTS_TESTDATA "/plane.txt'");
  ASSERT_EQ(p.status, 0);
  ASSERT_EQ(p.lines.size(), 5u);
  EXPECT_EQ(p.lines[1], "equation \"z = +2x -3y +1\"");
  const auto two = probe("fit 5 '" + write_temp("two.txt", "0 1\n0 2\n1 3\n1 4\n") + "'");
  ASSERT_EQ(two.status, 0);
  EXPECT_EQ(two.lines, (std::vector<std::string>{"coefficients", "equation \"\"", "vertices 0"}));
}

TEST(Plotprobe, AutoscaleAndTicks) {
  const auto r = probe("autoscale 1.234 5.678 nan");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 8u);
  EXPECT_EQ(r.lines[0], "autoMin 1.2");
  EXPECT_EQ(r.lines[1], "autoMax 5.7");
  // Length 2: (2 - 0.05) / 4.5, and the range's middle at 0.
  EXPECT_NEAR(numbers_after(r.lines[2], "scale")[0], 1.95 / 4.5, 1e-12);
  EXPECT_NEAR(numbers_after(r.lines[3], "offset")[0], -3.45 * 1.95 / 4.5, 1e-12);
  EXPECT_EQ(r.lines[4], "tick 0 -0.975 1.2");
  EXPECT_EQ(r.lines[7], "tick 3 0.975 5.7");
  EXPECT_EQ(probe("autoscale").lines[0], "autoMin 0");
  EXPECT_EQ(probe("autoscale 1x").status, 2);
}

// The process-wide counter: a fresh process starts at Curve0 and wraps
// after six.
TEST(Plotprobe, CurvesOfAFreshProcess) {
  const auto r = probe("curves 7");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{"Curve0", "Curve1", "Curve2", "Curve3", "Curve4", "Curve5", "Curve0"}));
  EXPECT_EQ(probe("curves -1").status, 2);
}

TEST(Plotprobe, BadFilesExitOne) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"0 1\n1\n", "plotprobe: line 2: expected \"x y [error]\""},
      {"# c\n0 1 2 3\n", "plotprobe: line 2: expected \"x y [error]\""},
      {"0 1\n1 x\n", "plotprobe: line 2: expected finite numbers"},
      {"0 1\n1 inf\n", "plotprobe: line 2: expected finite numbers"},
      {"0 1\n1 nan\n", "plotprobe: line 2: expected finite numbers"},
      {"0 1 0\n", "plotprobe: line 1: an error of 0"},
  };
  for (const auto& c : cases) {
    const auto r = probe("fit 4 '" + write_temp("bad.txt", c.text) + "'", true);
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_EQ(r.lines, std::vector<std::string>{c.message}) << c.text;
  }
  EXPECT_EQ(probe("fit 4 /nonexistent/points").status, 1);
  EXPECT_EQ(probe("fit 4 '" + write_temp("empty.txt", "# nothing\n") + "'").status, 1);
  EXPECT_EQ(probe("fit 9 '" PLOTS_TESTDATA "/quad.txt'").status, 2);
  // Random bytes: refused with a reason (a bad line, or no points when
  // every line reads as a comment), never a crash.
  std::mt19937 random(104);
  for (int round = 0; round < 20; ++round) {
    std::string bytes(200, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    const auto r = probe("fit 6 '" + write_temp("random.bin", bytes) + "'", true);
    EXPECT_EQ(r.status, 1) << round;
    ASSERT_EQ(r.lines.size(), 1u) << round;
    EXPECT_EQ(r.lines[0].rfind("plotprobe: ", 0), 0u) << r.lines[0];
  }
}
