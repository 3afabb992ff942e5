// The input guide for users (docs/input.md) lists every keyword of the
// keyword table, one table row each, and no keyword the table lacks; the
// README's "What the system does not do yet" keeps to short bullets of what
// is missing and points to docs/status.md for what runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/frame/options.h"
#include "utils/format.h"

namespace {
const char kBegin[] = "<!-- keyword-list";
const char kEnd[] = "<!-- end keyword-list";
const char kPlaceholder[] = "XXX_XXX_XXX_";

std::string guide_text() {
  std::ifstream in(INPUT_GUIDE_PATH);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the guide's keyword list says against the table: rows it lacks,
// names that are no row (compared on 12 characters, as the reader matches),
// and rows without a value form or a meaning.
struct Comparison {
  std::vector<std::string> missing, unknown, incomplete;
  bool clean() const { return missing.empty() && unknown.empty() && incomplete.empty(); }
};

Comparison compare_with_table(const std::string& guide) {
  std::set<std::string> rows;
  for (const char* r : kKeywordTable) {
    const std::string name = ov::fmt::rtrim(r);
    if (name != kPlaceholder) rows.insert(name);
  }
  Comparison c;
  std::set<std::string> listed;
  std::istringstream in(guide);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kBegin, 0) == 0) inside = true;
    if (line.rfind(kEnd, 0) == 0) inside = false;
    // A keyword row: "| `NAME` | value | meaning |".
    if (!inside || line.rfind("| `", 0) != 0) continue;
    const size_t close = line.find('`', 3);
    if (close == std::string::npos) continue;
    const std::string name = line.substr(3, close - 3);
    const std::string key = name.substr(0, kKeywordRowWidth);
    if (rows.count(key)) listed.insert(key);
    else c.unknown.push_back(name);
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream cs(line.substr(line.find('|', close) + 1));
    while (std::getline(cs, cell, '|'))
      if (cell.find_first_not_of(' ') != std::string::npos) cells.push_back(cell);
    if (cells.size() != 2) c.incomplete.push_back(name);
  }
  for (const std::string& r : rows)
    if (!listed.count(r)) c.missing.push_back(r);
  return c;
}

// The guide with the keyword row of one name taken out.
std::string without_row(const std::string& guide, const std::string& row_name) {
  std::istringstream in(guide);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    const size_t close = line.rfind("| `", 0) == 0 ? line.find('`', 3) : std::string::npos;
    if (close != std::string::npos && line.substr(3, close - 3).substr(0, kKeywordRowWidth) == row_name) continue;
    out += line + "\n";
  }
  return out;
}
}  // namespace

TEST(InputGuide, ListsEveryKeywordOfTheTable) {
  const std::string guide = guide_text();
  ASSERT_FALSE(guide.empty()) << INPUT_GUIDE_PATH;
  const Comparison c = compare_with_table(guide);
  EXPECT_TRUE(c.missing.empty()) << "not in the guide: " << ::testing::PrintToString(c.missing);
  EXPECT_TRUE(c.unknown.empty()) << "not in the keyword table: " << ::testing::PrintToString(c.unknown);
  EXPECT_TRUE(c.incomplete.empty()) << "without value or meaning: " << ::testing::PrintToString(c.incomplete);
}

// The check itself: taking any one keyword out of the guide, adding a name
// the table does not know, or leaving a meaning out is caught.
TEST(InputGuide, CheckCatchesADoctoredGuide) {
  const std::string guide = guide_text();
  ASSERT_TRUE(compare_with_table(guide).clean());
  int checked = 0;
  for (const char* r : kKeywordTable) {
    const std::string name = ov::fmt::rtrim(r);
    if (name == kPlaceholder) continue;
    const Comparison c = compare_with_table(without_row(guide, name));
    EXPECT_EQ(c.missing, std::vector<std::string>{name});
    ++checked;
  }
  EXPECT_EQ(checked, kKeywordRows - 3);

  const std::string marker = std::string(kEnd);
  std::string extra = guide;
  extra.insert(extra.find(marker), "| `NOSUCHWORD` | none | nothing |\n");
  EXPECT_EQ(compare_with_table(extra).unknown, std::vector<std::string>{"NOSUCHWORD"});

  std::string bare = guide;
  const std::string row = "| `AVAILRAM` | integer, 8-byte words |";
  ASSERT_NE(bare.find(row), std::string::npos);
  bare.replace(bare.find(row), row.size(), "| `AVAILRAM` | |");
  EXPECT_EQ(compare_with_table(bare).incomplete, std::vector<std::string>{"AVAILRAM"});

  // Rows outside the marked list do not count.
  std::string unmarked = guide;
  unmarked.replace(unmarked.find(kBegin), 4, "<!- ");
  EXPECT_EQ(compare_with_table(unmarked).missing.size(), static_cast<size_t>(kKeywordRows - 3));
}

namespace {
// The README's section of what is not done: its bullets, each its lines.
std::vector<std::vector<std::string>> not_yet_bullets(const std::string& readme, std::string* intro) {
  std::vector<std::vector<std::string>> bullets;
  std::istringstream in(readme);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) {
      inside = line == "## What the system does not do yet";
      continue;
    }
    if (!inside) continue;
    if (line.rfind("- ", 0) == 0)
      bullets.push_back({line});
    else if (line.rfind("  ", 0) == 0 && !bullets.empty())
      bullets.back().push_back(line);
    else if (!line.empty() && bullets.empty() && intro)
      *intro += line;
  }
  return bullets;
}
}  // namespace

// Each bullet says in at most two 80-column lines what the system does not
// do; what it does lives in docs/status.md.  (Several bullets listed what it
// does, over up to 20 lines.)
TEST(Readme, NotYetSaysBrieflyWhatIsMissing) {
  std::ifstream in(README_PATH);
  std::stringstream text;
  text << in.rdbuf();
  std::string intro;
  const auto bullets = not_yet_bullets(text.str(), &intro);
  ASSERT_GE(bullets.size(), 5u);
  for (const auto& b : bullets) {
    SCOPED_TRACE(b.front());
    EXPECT_LE(b.size(), 2u);
    for (const std::string& l : b) EXPECT_LE(l.size(), 80u);
  }
  EXPECT_NE(intro.find("(docs/status.md)"), std::string::npos) << intro;
  std::ifstream status(STATUS_PAGE_PATH);
  std::string first;
  ASSERT_TRUE(std::getline(status, first));
  EXPECT_EQ(first, "# What the system does today");
}
