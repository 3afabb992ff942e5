/*
 * Checks the line reader, the keyword search and the number scanner against small texts written to
 * temporary files. The first test reads whole files line by line and compares both the stored text
 * and the flag that tells a closed line from a cut-off one. The second moves through one file with
 * findSection and readUntil, so its calls depend on the file position left by the call before.
 */
#include "conformers/torsifind/lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "conformers/torsifind/test_helpers.h"

namespace ov::torsifind {
namespace {

std::vector<std::string> allLines(const std::string& text) {
  testing::TempDir t;
  testing::write_file(t.path("f"), text);
  // Binary mode hands "\r" and "\n" to readLine untouched, even where text mode would translate
  // them.
  FILE* f = std::fopen(t.path("f").c_str(), "rb");
  std::vector<std::string> lines;
  for (std::string line; readLine(line, f);) lines.push_back(line);
  std::fclose(f);
  return lines;
}

TEST(TorsifindLines, LineEnds) {
  using L = std::vector<std::string>;
  EXPECT_EQ(allLines("a\nb"), (L{"a\n", "b\n"}));
  EXPECT_EQ(allLines("a\r\nb\r\n"), (L{"a\n", "b\n"}));
  // The second "\r" is pushed back after the first and then closes an empty line of its own.
  EXPECT_EQ(allLines("a\r\rb\fc\n\n"), (L{"a\n", "\n", "b\n", "c\n", "\n"}));
  EXPECT_EQ(allLines(""), L{});
  const std::string longLine(5000, 'k');
  EXPECT_EQ(allLines(longLine + "\ntitle\n"), (L{longLine + "\n", "title\n"}));  // never cut

  // Whether a line end closed each line: not for a last line the end of the
  // file cuts off.
  const struct {
    const char* text;
    std::vector<bool> ended;
  } cases[] = {{"a\nb", {true, false}}, {"a\r\nb\r", {true, true}}, {"a\f-0.0", {true, false}}, {"\n", {true}}};
  for (const auto& c : cases) {
    testing::TempDir t;
    testing::write_file(t.path("f"), c.text);
    FILE* f = std::fopen(t.path("f").c_str(), "rb");
    std::vector<bool> ended;
    std::string line;
    for (bool e = false; readLine(line, f, &e);) ended.push_back(e);
    // Starting from true shows that readLine sets the flag even when it returns false.
    bool e = true;
    EXPECT_FALSE(readLine(line, f, &e));
    EXPECT_FALSE(e);
    std::fclose(f);
    EXPECT_EQ(ended, c.ended) << c.text;
  }
}

TEST(TorsifindLines, KeywordsAndSections) {
  EXPECT_TRUE(beginsWithKeyword(" \tendHess  \n", "ENDHESS"));
  EXPECT_TRUE(beginsWithKeyword("ENDCONFORMER\n", "ENDCON"));
  EXPECT_FALSE(beginsWithKeyword("END\n", "ENDHESS"));
  EXPECT_FALSE(beginsWithKeyword("X ENDHESS\n", "ENDHESS"));

  testing::TempDir t;
  testing::write_file(t.path("f"), "GEOMETRY\n1\nENDGEO\nENERGY\n2\n");
  FILE* f = std::fopen(t.path("f").c_str(), "rb");
  std::string line;
  EXPECT_EQ(findSection(f, line, "ENERGY"), 1);
  EXPECT_EQ(readUntil(f, line, "X"), 0);
  EXPECT_EQ(line, "2\n");
  EXPECT_EQ(readUntil(f, line, "X"), -1);
  EXPECT_EQ(findSection(f, line, "geometry"), 1);  // from the start again
  // The rewound search stopped after "GEOMETRY", so the next line is "1" and matches as the end
  // keyword.
  EXPECT_EQ(readUntil(f, line, "1"), 1);
  EXPECT_EQ(findSection(f, line, "HESSIAN"), 0);
  std::fclose(f);

  int v[3] = {0, 0, 0};
  // Scanning stops at "x", so the 6 behind it is not counted.
  EXPECT_EQ(scanInts(" 4\t-5 x 6", v, 3), 2);
  EXPECT_EQ(v[1], -5);
  EXPECT_EQ(scanInts("99999999999 1", v, 3), 0);  // out of the int range: no number
}

}  // namespace
}  // namespace ov::torsifind
