/*
 * Tests both readers end to end: each test writes a small file into a temporary job folder, reads
 * it through the public function and checks the return code, the object list and the captured
 * output. The fixture empties the object list around each test, so counts and indexes start from
 * zero. Allocation counters show that absurd sizes are refused before large arrays are made, and a
 * forced allocation failure checks the clean-up.
 */
#include "graphics/isosurf/gridfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "graphics/common/arrays.h"
#include "graphics/common/objects.h"
#include "graphics/common/test_sink.h"
#include "graphics/isosurf/test_job.h"

namespace ov::graphics {
namespace {

using testing::OutputSink;
using testing::TestJob;
using testing::write_file;
using ov::graphics::testing::reset_allocation_counters;

// Written out here instead of using the library's constant, so a wrong constant there cannot pass
// unnoticed.
constexpr double kBohr = 1.8897259885789233;

// Little-endian 32-bit words (the test host is little-endian, as the files).
template <class T>
std::string words(std::initializer_list<T> values) {
  std::string bytes;
  // Takes exactly four bytes per value, so T has to be a 32-bit type.
  for (T v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
  return bytes;
}

// The current folder is state of the whole process, so SetUp saves it and TearDown puts it back
// before the job folder object is destroyed.
class GridFiles : public ::testing::Test {
 protected:
  // The words name files in the job folder by bare names: a folder name
  // holding "_" would be split as a format word.
  void SetUp() override {
    clear_object_list();
    m_cwd = std::filesystem::current_path();
    std::filesystem::current_path(job.dir());
  }
  void TearDown() override {
    clear_object_list();
    std::filesystem::current_path(m_cwd);
  }
  // Adds no folder, because the working folder is already the job's; it marks the names that are
  // files.
  static std::string path(const std::string& name) { return name; }
  std::filesystem::path m_cwd;
  TestJob job;
  OutputSink sink;
};

// Also covers CRLF line ends and surplus data: 13 and 14 lie beyond the twelve points and must not
// be stored.
TEST_F(GridFiles, TextGridWithBoxStepsAndCoordinatesInBohr) {
  // 3 x 2 x 2 = 12 values, ten on the first line, a blank line, two more.
  write_file(path("g.txt"),
             "-1.0 1.0 1.0 3\r\n0.0 0.5 0.5 2\r\n2.0 2.5 0.5 2\r\n"
             "1 2 3 4 5 6 7 8 9 10\r\n\r\n11 12 13 14\r\n");
  ASSERT_EQ(read_volume_file("Grid1", "readvolume=" + path("g.txt") + "[ascii]"), 0) << sink.text();
  ASSERT_EQ(object_count(), 1);
  const graphical_object& g = *object_at(0);
  EXPECT_EQ(g.label, "Grid1");
  EXPECT_EQ(g.geometry_kind, kGeometryGrid);
  EXPECT_EQ(g.value_layout, kValuesPerPoint);
  EXPECT_EQ(g.nx, 3);
  EXPECT_EQ(g.ny, 2);
  EXPECT_EQ(g.nz, 2);
  EXPECT_EQ(g.point_count, 12);
  EXPECT_EQ(g.point_capacity, 12);
  EXPECT_FLOAT_EQ(g.xmin, static_cast<float>(-kBohr));
  EXPECT_FLOAT_EQ(g.xmax, static_cast<float>(kBohr));
  EXPECT_FLOAT_EQ(g.dy, static_cast<float>(0.5 * kBohr));
  EXPECT_FLOAT_EQ(g.zmin, static_cast<float>(2.0 * kBohr));
  ASSERT_EQ(g.values.size(), 12u);
  // The blank line between the 10 and the 11 must neither end the reading nor shift the values.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(g.values[static_cast<size_t>(i)], static_cast<float>(i + 1));
  ASSERT_EQ(g.x.size(), 12u);
  // Point (i=2, j=1, k=1) is index 11: x fastest.
  EXPECT_NEAR(g.x[11], 1.0 * kBohr, 1e-5);
  EXPECT_NEAR(g.y[11], 0.5 * kBohr, 1e-5);
  EXPECT_NEAR(g.z[11], 2.5 * kBohr, 1e-5);
  // Index 1 is one step along x from -1.0 by 1.0, hence zero.
  EXPECT_NEAR(g.x[1], 0.0, 1e-6);
  EXPECT_TRUE(sink.text().empty()) << sink.text();
}

TEST_F(GridFiles, BinaryGridAndShortBinaryGrid) {
  // Twelve header words, minimum, maximum, step and count for each axis, then the 2 x 2 x 1
  // values.
  write_file(path("g.bin"), words<float>({0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 1, 5, 6, 7, 8}));
  ASSERT_EQ(read_volume_file("B", "readvolume=" + path("g.bin")), 0);
  const graphical_object* g = find_object_by_label("B");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->grid_size(), 4);
  EXPECT_EQ(g->values, (std::vector<float>{5, 6, 7, 8}));
  EXPECT_FLOAT_EQ(g->xmax, static_cast<float>(kBohr));
  EXPECT_TRUE(sink.text().empty());

  // Two of four values: the rest stay 0, with a warning.
  write_file(path("short.bin"), words<float>({0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 1, 5, 6}));
  // Names the default format explicitly, so the format word "binary" is covered too.
  ASSERT_EQ(read_volume_file("S", "readvolume=" + path("short.bin") + "_binary"), 0);
  EXPECT_EQ(find_object_by_label("S")->values, (std::vector<float>{5, 6, 0, 0}));
  EXPECT_NE(sink.text().find(" Warning: grid file '" + path("short.bin") + "' holds 2 of 4 values\n"),
            std::string::npos);

  // A header alone (no values) and an empty file.
  write_file(path("none.bin"), words<float>({0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 1}));
  // A full header without values fails after the object was made, giving 7; the empty file fails
  // before that, giving 6. The count of 2 below shows that neither left an object behind.
  EXPECT_EQ(read_volume_file("N", "readvolume=" + path("none.bin")), 7);
  write_file(path("empty.bin"), "");
  EXPECT_EQ(read_volume_file("E", "readvolume=" + path("empty.bin")), 6);
  EXPECT_EQ(object_count(), 2);
}

TEST_F(GridFiles, VolumeWordsAndFormats) {
  write_file(path("g.txt"), "0 1 1 1\n0 1 1 1\n0 1 1 1\n4\n");
  write_file(path("g"), "0 1 1 1\n0 1 1 1\n0 1 1 1\n4\n");
  // Case H reads 26 bytes of text as six whole words. The other six header words become zero, so
  // at the latest the z axis fails with a maximum not above its minimum.
  const struct {
    std::string label, word;
    int code;
  } cases[] = {
      {"A", "readvolume=" + path("g.txt") + "[ascii]", 0},
      {"B", "readvolume=" + path("g") + "_ascii", 0},
      {"C", "readvolume=" + path("g.txt") + "[ASCII]", 17},  // compared with case
      {"D", "readvolume=" + path("g.txt") + "[text]", 17},
      {"E", "readvolume=" + path("my_g.txt"), 17},  // "g.txt" is no format word
      {"F", "readvolume", 17},
      {"", "readvolume=" + path("g.txt") + "[ascii]", 17},
      {"G", "readvolume=" + path("missing.txt") + "[ascii]", 17},
      {"H", "readvolume=" + path("g.txt"), 7},  // read as binary: a header of text bytes
  };
  for (const auto& c : cases) EXPECT_EQ(read_volume_file(c.label, c.word), c.code) << c.word;
  // Only A and B succeed; the refused words must leave nothing in the list.
  EXPECT_EQ(object_count(), 2);
  EXPECT_EQ(find_object_by_label("A")->values, std::vector<float>{4});
}

// Code 17 marks a header that cannot be parsed, 7 one that parses but describes no usable grid, or
// values that run out.
TEST_F(GridFiles, RefusedTextGrids) {
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {"1 1 1 2\n0 1 1 2\n0 1 1 1\n1 2 3 4\n", 7},     // x maximum equals its minimum
      {"0 1 1 2\n0 1 1 2\n0 1 1 1\n1 2 3\n", 7},       // the file ends first
      {"0 1 1 0\n0 1 1 2\n0 1 1 1\n", 7},              // a count below 1
      {"0 1 0 2\n0 1 1 2\n0 1 1 1\n1 2 3 4\n", 7},     // a step not above 0
      {"0 1 1\n0 1 1 2\n0 1 1 1\n1 2 3 4\n", 17},      // a header line short of a field
      {"0 1 1 2\n0 1 1 2\n", 17},                      // two header lines
      {"0 1 1 65536\n0 1 1 65536\n0 1 1 2\n", 7},      // 2^33 points
  };
  for (const auto& c : cases) {
    write_file(path("t.txt"), c.text);
    EXPECT_EQ(read_volume_file("T", "readvolume=" + path("t.txt") + "_ascii"), c.code) << c.text;
    // Checked for each row, since the rows with 7 fail after the object has entered the list.
    EXPECT_EQ(object_count(), 0) << c.text;
  }
  // The output is gathered over all rows; only the last one, 65536 x 65536 x 2, prints this.
  EXPECT_NE(sink.text().find(" Too many grid points required."), std::string::npos);
}

// The reader's buffer of 107 holds 106 characters, that is ten numbers and "27.000"; the remaining
// "000" would count as a value of its own. The grid needs only eight values, yet the line is
// refused, because the length is checked before any number is taken.
TEST_F(GridFiles, ALineTooLongForTheReaderIsRefusedNotSplit) {
  // Fifteen "%f" values make a 150-character line; read in pieces, a number
  // cut in two would become two values.
  std::string row;
  for (int i = 0; i < 15; ++i) row += "27.000000 ";
  write_file(path("t.txt"), "0 1 1 2\n0 1 1 2\n0 1 1 2\n" + row + "\n");
  EXPECT_EQ(read_volume_file("T", "readvolume=" + path("t.txt") + "_ascii"), 7);
  EXPECT_EQ(object_count(), 0);
  EXPECT_NE(sink.text().find("   Grid file 't.txt' has a line longer than 105 characters\n"), std::string::npos);
  // A line of exactly 105 characters still fits, with or without its end.
  std::string fits(105, ' ');
  // Fifteen characters replace fifteen blanks, so the length stays 105.
  fits.replace(0, 15, "1 2 3 4 5 6 7 8");
  // With its line end the text reaches the limit of 106 characters, and the end of the file behind
  // it shows that nothing was cut. Without it the text is below the limit.
  for (const std::string& end : {std::string("\n"), std::string()}) {
    write_file(path("t.txt"), "0 1 1 2\n0 1 1 2\n0 1 1 2\n" + fits + end);
    ASSERT_EQ(read_volume_file("T", "readvolume=" + path("t.txt") + "_ascii"), 0);
    EXPECT_EQ(object_at(0)->values, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Emptied so that object_at(0) is the new grid in the second round.
    clear_object_list();
  }
}

// The grid has 2 x 1 x 1 points, so copying stops after two of the numbers scanned from the line.
TEST_F(GridFiles, ExtraNumbersOnTheLastLineAreIgnored) {
  write_file(path("t.txt"), "0 1 1 2\n0 1 1 1\n0 1 1 1\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n");
  ASSERT_EQ(read_volume_file("T", "readvolume=" + path("t.txt") + "_ascii"), 0);
  EXPECT_EQ(object_at(0)->values, (std::vector<float>{1, 2}));
}

TEST_F(GridFiles, BinaryCountsRefusedBeforeAllocation) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN and infinity fail the finiteness check, -1 and 0.5 are below 1, and 2^40 is above the
  // 32-bit limit.
  for (float count : {nan, -1.0f, 0.5f, 1099511627776.0f /* 2^40 */, std::numeric_limits<float>::infinity()}) {
    write_file(path("c.bin"), words<float>({0, 1, 1, count, 0, 1, 1, 2, 0, 1, 1, 1, 1, 2, 3, 4}));
    // Reset right before the call, so that writing the file is not counted.
    reset_allocation_counters();
    EXPECT_EQ(read_volume_file("C", "readvolume=" + path("c.bin")), 7) << count;
    EXPECT_LT(allocation_counters().bytes, 4096) << count;
    EXPECT_EQ(object_count(), 0);
  }
  // Each count fits but the product does not.
  write_file(path("p.bin"), words<float>({0, 1, 1, 65536, 0, 1, 1, 65536, 0, 1, 1, 2}));
  reset_allocation_counters();
  // The product is 2^33 points, which would take 32 GiB for the values alone; the byte limit below
  // shows that this was never requested.
  EXPECT_EQ(read_volume_file("P", "readvolume=" + path("p.bin")), 7);
  EXPECT_LT(allocation_counters().bytes, 4096);
}

// The format word is in capitals on purpose: point lists accept it, while the volume reader
// refuses "[ASCII]".
TEST_F(GridFiles, TextPointList) {
  write_file(path("p.txt"), "2\r\n1.0 2.0 3.0\r\n-1 0 0.5\r\n");
  graphical_object* p = nullptr;
  ASSERT_EQ(read_point_list_file("readsurface=" + path("p.txt") + "_ASCII", &p), 0) << sink.text();
  ASSERT_NE(p, nullptr);
  // The returned pointer is the list's own object, not a second copy.
  EXPECT_EQ(p, object_at(0));
  EXPECT_EQ(p->geometry_kind, kGeometryPoints);
  EXPECT_EQ(p->value_layout, kValuesPerPoint);
  EXPECT_EQ(p->point_count, 2);
  EXPECT_EQ(p->point_capacity, 2);
  EXPECT_FLOAT_EQ(p->x[0], static_cast<float>(1.0 * kBohr));
  EXPECT_FLOAT_EQ(p->z[0], static_cast<float>(3.0 * kBohr));
  EXPECT_FLOAT_EQ(p->x[1], static_cast<float>(-1.0 * kBohr));
  // The file has no values or gradients, but their arrays must already have the length of the
  // list.
  EXPECT_EQ(p->values, (std::vector<float>{0, 0}));
  EXPECT_EQ(p->gx.size(), 2u);
  EXPECT_EQ(p->gz.size(), 2u);
}

// The six numbers are x = {1, 2}, y = {3, 4}, z = {5, 6}. Read point by point, x[1] would be 4
// instead of 2.
TEST_F(GridFiles, BinaryPointList) {
  write_file(path("p.bin"), words<int32_t>({2}) + words<float>({1, 2, 3, 4, 5, 6}));
  graphical_object* p = nullptr;
  ASSERT_EQ(read_point_list_file("readsurface=" + path("p.bin"), &p), 0);
  EXPECT_FLOAT_EQ(p->x[1], static_cast<float>(2 * kBohr));
  EXPECT_FLOAT_EQ(p->y[0], static_cast<float>(3 * kBohr));
  EXPECT_FLOAT_EQ(p->z[1], static_cast<float>(6 * kBohr));
}

TEST_F(GridFiles, RefusedPointLists) {
  // Announces five points and holds three, so the read of point index 3 meets the end of the file
  // and the message quotes an empty line.
  write_file(path("five.txt"), "5\n0 0 0\n1 1 1\n2 2 2\n");
  write_file(path("bad.txt"), "2\n0 0 0\n1 x 1\n");
  write_file(path("big.txt"), "2147483648\n");
  write_file(path("none.txt"), "points\n");
  write_file(path("neg.bin"), words<int32_t>({-5}));
  write_file(path("huge.bin"), words<int32_t>({std::numeric_limits<int32_t>::min()}));  // 2^31 wrapped
  // The count alone is valid, so the object is made and then deleted when no x value can be read:
  // 7, not 6.
  write_file(path("nopoints.bin"), words<int32_t>({3}));
  const struct {
    std::string word;
    int code;
    std::string message;
  } cases[] = {
      {"readsurface=" + path("five.txt") + "_ascii", 7, "   Unable to read x,y,z from line 3 ''\n"},
      {"readsurface=" + path("bad.txt") + "_ascii", 7, "   Unable to read x,y,z from line 1 '1 x 1'\n"},
      {"readsurface=" + path("big.txt") + "_ascii", 17, "   Unable to read number of points.\n"},
      {"readsurface=" + path("none.txt") + "_ascii", 17, "   Unable to read number of points.\n"},
      {"readsurface=" + path("neg.bin"), 6, ""},
      {"readsurface=" + path("huge.bin"), 6, ""},
      {"readsurface=" + path("nopoints.bin"), 7, ""},
      {"readsurface", 17, "   Exepected '=' in command line 'readsurface'\n"},
      {"readsurface=" + path("five.txt") + "_text", 17, "   Unknown file format 'text'\n"},
      {"readsurface=" + path("missing"), 17, "   Unable to open file '" + path("missing") + "'\n"},
  };
  for (const auto& c : cases) {
    // Cleared per case because the whole output is compared, which also proves that the binary
    // refusals print nothing.
    sink.text().clear();
    graphical_object* p = nullptr;
    reset_allocation_counters();
    EXPECT_EQ(read_point_list_file(c.word, &p), c.code) << c.word;
    // Holds for failures both before and after the object was made.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(sink.text(), c.message) << c.word;
    EXPECT_LT(allocation_counters().bytes, 4096) << c.word;
    EXPECT_EQ(object_count(), 0);
  }
}

// The failure falls among the seven arrays of the object, as the message shows. The result is 7
// because the half-built object could be deleted again.
TEST_F(GridFiles, PointListAllocationFailure) {
  write_file(path("p.txt"), "2\n0 0 0\n1 1 1\n");
  graphical_object* p = nullptr;
  ov::graphics::testing::fail_allocation_after(3);
  EXPECT_EQ(read_point_list_file("readsurface=" + path("p.txt") + "_ascii", &p), 7);
  // Switched off before the checks, which may allocate themselves.
  ov::graphics::testing::fail_allocation_after(-1);
  EXPECT_EQ(sink.text(), "   Problem allocating memory for file-based grid.\n   Wanted 2*7*4 bytes\n");
  EXPECT_EQ(object_count(), 0);
}

}  // namespace
}  // namespace ov::graphics
