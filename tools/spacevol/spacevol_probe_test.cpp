// Runs the built probe (and through it the shared library) on committed
// files: the closed forms of one sphere, a lens, apart and nested spheres,
// no atoms, and bad lines.
#include <gtest/gtest.h>

#include <string>

#include "utils/test_support.h"

namespace {

ov::testing::CommandRun probe(const std::string& file, bool with_stderr = false) {
  return ov::testing::run_command("'" + std::string(SPACEVOL_PROBE) + "' '" + std::string(TESTDATA) + "/" + file +
                                  "'" + (with_stderr ? " 2>&1" : " 2>/dev/null"));
}

TEST(SpacevolProbe, PrintsTheClosedForms) {
  // 4/3 pi and 4 pi; the lens of two unit spheres 1 apart 9 pi/4 and 6 pi;
  // r 2 alone 32 pi/3 and 16 pi.
  struct Case {
    const char* file;
    const char* line;
  };
  const Case cases[] = {
      {"one.txt", "V 4.188790 A 12.566371"},    {"lens.txt", "V 7.068583 A 18.849556"},
      {"apart.txt", "V 8.377580 A 25.132741"},  {"touching.txt", "V 8.377580 A 25.132741"},
      {"inside.txt", "V 33.510322 A 50.265482"},
      {"empty.txt", "V 0.000000 A 0.000000"},
  };
  for (const Case& c : cases) {
    const auto r = probe(c.file);
    EXPECT_EQ(r.status, 0) << c.file;
    ASSERT_EQ(r.lines.size(), 1u) << c.file;
    EXPECT_EQ(r.lines[0], c.line) << c.file;
  }
}

TEST(SpacevolProbe, BadLinesNameTheFileAndLine) {
  struct Case {
    const char* file;
    int line;
  };
  const Case cases[] = {{"short_line.txt", 2}, {"negative_radius.txt", 3}, {"not_a_number.txt", 2},
                        {"long_line.txt", 1},  {"nan.txt", 1}};
  for (const Case& c : cases) {
    const auto r = probe(c.file, true);
    EXPECT_EQ(r.status, 1) << c.file;
    ASSERT_EQ(r.lines.size(), 1u) << c.file;
    const std::string where = std::string(TESTDATA) + "/" + c.file + ":" + std::to_string(c.line) + ":";
    EXPECT_NE(r.lines[0].find(where), std::string::npos) << r.lines[0];
  }
  const auto missing = probe("none.txt", true);
  EXPECT_EQ(missing.status, 1);
  // Without a file the probe says the file's layout and the units.
  const auto usage = ov::testing::run_command("'" + std::string(SPACEVOL_PROBE) + "' 2>&1");
  EXPECT_EQ(usage.status, 2);
  std::string text;
  for (const std::string& l : usage.lines) text += l + "\n";
  for (const char* part : {"usage: spacevol_probe FILE\n", "\"x y z r\"", "radius in Angstrom", "\"V volume A area\"",
                           "cubic Angstrom", "square Angstrom"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
