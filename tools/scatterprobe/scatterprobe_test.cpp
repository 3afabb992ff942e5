// Runs the built probe: the plane fixture on a 7 x 7 grid against the closed
// form, its nodes and gradients, CR LF files, refusals, bad lines and random
// bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

// Runs the scatterprobe program through the shell and checks its status and output. The plane
// fixture lies on z = 2x - 3y + 1, so heights, tangents and gradients have exact values to compare
// with; the other tests feed it input it must refuse. Refusal messages go to stderr, so tests that
// read them ask for both streams merged, while the others drop stderr.
ov::testing::CommandRun probe(const std::string& args, bool with_stderr = false) {
  return ov::testing::run_command("'" + std::string(SCATTERPROBE) + "' " + args +
                                  (with_stderr ? " 2>&1" : " 2>/dev/null"));
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

const std::string kPlane = std::string(SCATTER_TESTDATA) + "/plane25.txt";

// Reads word by word because extracting a double from a stream does not accept the "nan" the probe
// prints for a node without a value.
std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  for (std::string w; in >> w;) v.push_back(w == "nan" ? NAN : std::stod(w));
  return v;
}

// A file in the test's temporary folder.
std::string write_temp(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "scatterprobe_" + name;
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // probe opens it. Binary mode keeps CR LF and random bytes as given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(Scatterprobe, PlaneOnASevenBySevenGrid) {
  const auto r = probe(quoted(kPlane) + " --grid 7x7");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 50u);
  EXPECT_EQ(r.lines[0], "status 0");
  // The slopes are dz/dy = -3 and dz/dx = 2, so (0, 1, -3) has length sqrt(1 + 9) and (1, 0, 2)
  // has length sqrt(1 + 4).
  const double t1[3] = {0, 1 / std::sqrt(10.0), -3 / std::sqrt(10.0)};
  const double t2[3] = {1 / std::sqrt(5.0), 0, 2 / std::sqrt(5.0)};
  for (size_t k = 1; k < r.lines.size(); ++k) {
    const std::vector<double> v = numbers(r.lines[k]);
    ASSERT_EQ(v.size(), 9u) << r.lines[k];
    const double plane = 2 * v[0] - 3 * v[1] + 1;
    // The tolerance is absolute near z = 0 and grows with the height elsewhere.
    EXPECT_NEAR(v[2], plane, 1e-10 * (1 + std::fabs(plane))) << r.lines[k];
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(v[3 + c], t1[c], 1e-11) << r.lines[k];
      EXPECT_NEAR(v[6 + c], t2[c], 1e-11) << r.lines[k];
    }
  }
  // x varies fastest, over the points' box.
  EXPECT_EQ(numbers(r.lines[1])[1], numbers(r.lines[7])[1]);
  EXPECT_LT(numbers(r.lines[1])[0], numbers(r.lines[2])[0]);

  // The default grid is 4 x 4; CR LF line ends read the same.
  std::ifstream in(kPlane);
  std::string crlf;
  for (std::string line; std::getline(in, line);) crlf += line + "\r\n";
  const auto plain = probe(quoted(kPlane));
  const auto dos = probe(quoted(write_temp("crlf.txt", crlf)));
  EXPECT_EQ(plain.status, 0);
  // The status line and 16 nodes.
  EXPECT_EQ(plain.lines.size(), 17u);
  EXPECT_EQ(dos.lines, plain.lines);
}

TEST(Scatterprobe, NodesWithGradientsAndNeighbours) {
  const auto r = probe(quoted(kPlane) + " --nodes");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 26u);
  for (size_t k = 1; k < r.lines.size(); ++k) {
    std::istringstream in(r.lines[k]);
    std::string node, gradient, neighbours;
    int number;
    double x, y, z, gx, gy;
    in >> node >> number >> x >> y >> z >> gradient >> gx >> gy >> neighbours;
    EXPECT_EQ(node, "node");
    EXPECT_EQ(number, static_cast<int>(k));
    EXPECT_EQ(gradient, "gradient");
    EXPECT_EQ(neighbours, "neighbours");
    EXPECT_NEAR(gx, 2, 1e-11) << r.lines[k];
    EXPECT_NEAR(gy, -3, 1e-11) << r.lines[k];
    int sites = 0;
    for (int s; in >> s;) {
      ++sites;
      // Points count from 1 and a region line is printed as -j, so negative entries are valid but
      // zero names nothing.
      EXPECT_NE(s, 0);
    }
    EXPECT_GE(sites, 3) << r.lines[k];
  }
  // A repeated point is left out; the first one keeps its value.
  const auto repeated = probe(quoted(write_temp("repeat.txt", "0 0 1\n1 1 2\n0 0 5\n1 0 3\n")) + " --nodes");
  ASSERT_EQ(repeated.status, 0);
  ASSERT_EQ(repeated.lines.size(), 5u);
  EXPECT_EQ(repeated.lines[3], "node 3 0 0 5 left out");
}

TEST(Scatterprobe, RefusalsAndBadLines) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"short_line.txt", "scatterprobe: line 2: expected three numbers \"x y z\""},
      {"four_numbers.txt", "scatterprobe: line 1: expected three numbers \"x y z\""},
      {"not_a_number.txt", "scatterprobe: line 3: expected three numbers \"x y z\""},
      {"not_finite.txt", "scatterprobe: line 3: a number that is not finite"},
      {"out_of_range.txt", "scatterprobe: line 2: a number out of range"},
      {"same_x.txt", "scatterprobe: no surface: the points span no area (fewer than two, or all x or all y equal)"},
  };
  for (const Case& c : cases) {
    const auto r = probe(quoted(std::string(TESTDATA) + "/" + c.file), true);
    EXPECT_EQ(r.status, 1) << c.file;
    ASSERT_FALSE(r.lines.empty()) << c.file;
    // same_x.txt gets as far as the fit and prints a status line first, so only the last line is
    // compared.
    EXPECT_EQ(r.lines.back(), c.message) << c.file;
  }
  std::string many;
  // k % 37 and k / 37 make 1001 distinct points, the last at (1, 27), so the count is refused and
  // not a repetition.
  for (int k = 0; k < 1001; ++k) many += std::to_string(k % 37) + " " + std::to_string(k / 37) + " 1\n";
  const auto r = probe(quoted(write_temp("many.txt", many)), true);
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "status 7");
  EXPECT_EQ(r.lines[1], "scatterprobe: no surface: more than 1000 points");

  // Each number is finite and passes the reader, but the x range of 2e308 overflows a double.
  const auto huge = probe(quoted(write_temp("huge.txt", "-1e308 0 1\n1e308 1 2\n0 0.5 3\n")), true);
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.lines.back(), "scatterprobe: no surface: the points' range is too large for the region's arithmetic");

  EXPECT_EQ(probe("").status, 2);
  EXPECT_EQ(probe(quoted(kPlane) + " --grid 7by7").status, 2);
  // 0x3 has the right form but falls below the minimum of 1 node per side.
  EXPECT_EQ(probe(quoted(kPlane) + " --grid 0x3").status, 2);
  EXPECT_EQ(probe(quoted(kPlane) + " --nodes --grid 2x2").status, 2);
  EXPECT_EQ(probe("'/nonexistent/points.txt'").status, 1);
}

TEST(Scatterprobe, RandomBytesNameTheLine) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(17);
  for (int trial = 0; trial < 5; ++trial) {
    std::string bytes(2000, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    const auto r = probe(quoted(write_temp("random.bin", bytes)), true);
    EXPECT_EQ(r.status, 1);
    // Reading stops at the first bad line, before the status line is printed, which leaves one
    // message.
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].rfind("scatterprobe: line ", 0), 0u) << r.lines[0];
  }
}

}  // namespace
