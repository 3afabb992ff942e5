// The generic import plug-in as the window program loads it: its entries
// by their plain names, the files it takes, the input text of each molecule
// and the sizes it keeps to.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/plugin/plugin.h"
#include "platform/storage/storage_test_support.h"
#include "utils/test_support.h"

namespace {

const std::string kData = std::string(QVEXT_SOURCE_DIR) + "/testdata";

using TypeEntry = int (*)(const char*);
using ReadEntry = int (*)(const char*, char*, int, char*, int);
using CloseEntry = void (*)();

// Holds the loaded plug-in and its entries. The casts are unchecked, so the three pointer types
// have to match the plug-in's extern "C" signatures by hand. The pointers are good only while
// plugin keeps the library loaded.
struct Qvext {
  Qvext() : plugin(ov::platform::load_plugin(QVEXT_SO)) {
    type = reinterpret_cast<TypeEntry>(plugin.symbol("GenericType"));
    read = reinterpret_cast<ReadEntry>(plugin.symbol("GenericRead"));
    close = reinterpret_cast<CloseEntry>(plugin.symbol("GenericClose"));
  }
  // Every molecule of the file: (name, text).
  std::vector<std::pair<std::string, std::string>> all(const std::string& path, int size = 500000, int nameSize = 1024) {
    std::vector<std::pair<std::string, std::string>> out;
    // Filled with 'x' so that a text returned without its closing zero would show up as a tail of
    // x's.
    std::string buffer(static_cast<size_t>(size), 'x'), name(static_cast<size_t>(nameSize), 'x');
    // Repeated calls with the same path go on through the file, one molecule each, until 0 marks
    // the end.
    while (read(path.c_str(), buffer.data(), size, name.data(), nameSize))
      out.emplace_back(name.c_str(), buffer.c_str());
    // The plug-in remembers the finished file by its path. Without the close, a second call for
    // the same file would find it already ended and return nothing.
    close();
    return out;
  }
  ov::platform::Plugin plugin;
  TypeEntry type = nullptr;
  ReadEntry read = nullptr;
  CloseEntry close = nullptr;
};

TEST(Qvext, LoadsWithItsThreeEntriesOnly) {
  Qvext q;
  ASSERT_TRUE(q.plugin.loaded()) << q.plugin.reason();
  EXPECT_NE(q.type, nullptr);
  EXPECT_NE(q.read, nullptr);
  EXPECT_NE(q.close, nullptr);
  // Nothing else is global: the defined dynamic symbols are the three.
  const auto r = ov::testing::run_command("nm -D --defined-only " QVEXT_SO " | awk '{print $3}' | sort");
  EXPECT_EQ(r.lines, (std::vector<std::string>{"GenericClose", "GenericRead", "GenericType"}));
}

TEST(Qvext, TakesWhatTheProgramDoesNotType) {
  Qvext q;
  ASSERT_TRUE(q.plugin.loaded());
  struct Case {
    const char* file;
    int taken;
  };
  for (const Case& c : {Case{"water.sdf", 1}, Case{"three.sdf", 1}, Case{"water.xyz", 1}, Case{"water.cml", 1},
                        Case{"water.mol", 1}, Case{"water.mol2", 0}, Case{"water.pdb", 0}, Case{"README", 0}})
    EXPECT_EQ(q.type((kData + "/" + c.file).c_str()), c.taken) << c.file;
  // A ".mol" without a V2000 or V3000 counts line is not an MDL file.
  const std::string other = testing::TempDir() + "other.mol";
  // Four lines, so that the refusal comes from the fourth line lacking the version mark and not
  // from the file being too short.
  ov::testing::write_file(other, "1 MOL\nx\ny\nz\n");
  EXPECT_EQ(q.type(other.c_str()), 0);
}

TEST(Qvext, EachMoleculeBecomesInputTextNamedByItsTitle) {
  Qvext q;
  ASSERT_TRUE(q.plugin.loaded());
  const auto got = q.all(kData + "/three.sdf");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, "water");
  // An untitled molecule is still returned, with an empty name.
  EXPECT_EQ(got[1].first, "");
  EXPECT_EQ(got[2].first, "");
  EXPECT_EQ(got[0].second,
            "RHF STO-3G\nwater\n0 1\n8 0.000000 0.000000 0.117300\n1 0.000000 0.757200 -0.469200\n"
            "1 0.000000 -0.757200 -0.469200\nENDCART\n");
  const auto xyz = q.all(kData + "/water.xyz");
  ASSERT_EQ(xyz.size(), 1u);
  // The format read from leaves no trace: the XYZ file gives the same title, charge, multiplicity
  // and digits as the SD file.
  EXPECT_EQ(xyz[0].second, got[0].second);
}

TEST(Qvext, AMoleculeThatDoesNotFitIsSkippedAndNothingWrittenPastTheSizes) {
  Qvext q;
  ASSERT_TRUE(q.plugin.loaded());
  const std::string text = q.all(kData + "/water.sdf")[0].second;
  // The size has to cover the closing zero as well. At exact the text fits with no byte to spare;
  // at exact - 1 its length equals the size and the molecule is skipped.
  const int exact = static_cast<int>(text.size()) + 1;
  EXPECT_EQ(q.all(kData + "/water.sdf", exact).size(), 1u);
  EXPECT_EQ(q.all(kData + "/water.sdf", exact - 1).size(), 0u);
  EXPECT_EQ(q.all(kData + "/water.sdf", 500000, 6).size(), 1u);  // "water" and its zero
  EXPECT_EQ(q.all(kData + "/water.sdf", 500000, 5).size(), 0u);
  // The bytes after the sizes given stay as they were.
  std::string buffer(64, '#');
  std::string name(16, '#');
  // Both sizes are too small, 32 for the text and 4 for "water", while the real buffers are
  // larger, so that a write past the given sizes lands in bytes that can be checked.
  EXPECT_EQ(q.read((kData + "/water.sdf").c_str(), buffer.data(), 32, name.data(), 4), 0);
  q.close();
  EXPECT_EQ(buffer.substr(32), std::string(32, '#'));
  EXPECT_EQ(name.substr(4), std::string(12, '#'));
}

}  // namespace

namespace {
// A locale with a decimal comma could turn 0.117300 into 0,117300 or cut a coordinate short on
// reading. The text made before the switch is the reference.
TEST(Qvext, NumbersKeepTheirPointUnderACommaLocale) {
  Qvext q;
  ASSERT_TRUE(q.plugin.loaded());
  const std::string before = q.all(kData + "/water.xyz")[0].second;
  const char* comma = ov::testing::comma_locale();
  if (!comma) GTEST_SKIP() << "no comma locale";
  ASSERT_NE(std::setlocale(LC_ALL, comma), nullptr);
  const auto got = q.all(kData + "/water.xyz");
  // The locale belongs to the whole process, so it is put back before the assertions, which may
  // leave the test early.
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, before);
}
}  // namespace
