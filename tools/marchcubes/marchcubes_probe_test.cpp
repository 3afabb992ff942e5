/*
 * Runs the built marchcubes program on grids sampled from known functions and checks the surface
 * files it writes. The fixture gives each test its own directory, writes grids as text or
 * little-endian binary, and returns the program's exit status. The output is big-endian, so
 * separate readers decode it, and the lobe reader walks one mesh block while moving an offset.
 * Closedness, Euler number and area are then compared with what the function implies.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

#include "graphics/isosurf/test_mesh.h"
#include "platform/storage/storage_test_support.h"
#include "utils/test_support.h"

namespace {

using ov::testing::read_file;
using Field = std::function<double(double, double, double)>;

// Most significant byte first: 00 00 00 03 gives 3. The cast to unsigned char keeps bytes from
// 0x80 up from being sign-extended into the higher bits.
uint32_t be_u32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
  return v;
}
int32_t be_i32(const std::string& b, size_t at) { return static_cast<int32_t>(be_u32(b, at)); }
float be_f32(const std::string& b, size_t at) { return std::bit_cast<float>(be_u32(b, at)); }

class Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/marchcubes_test_XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A grid over -3..3 Angstrom with n points a side (step 0.1 for 61), text or binary.
  std::string grid(const std::string& name, const Field& f, bool text, int n = 61) {
    const std::string path = dir + "/" + name;
    // n points span n - 1 steps, so 61 points give 0.1, 21 give 0.3 and 11 give 0.6. n must be at
    // least 2.
    const double lo = -3.0, h = 6.0 / (n - 1);
    std::ostringstream t;
    std::string b;
    // Appends the lowest byte first by shifting, so the file is little-endian on any host.
    auto put = [&b](float v) {
      const uint32_t u = std::bit_cast<uint32_t>(v);
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>(u >> (8 * k)));
    };
    // The text header holds the binary header's reals exactly, so both forms
    // give the same grid.
    t.precision(17);
    for (int a = 0; a < 3; ++a) {
      const float box[3] = {static_cast<float>(lo), static_cast<float>(lo + (n - 1) * h), static_cast<float>(h)};
      t << box[0] << " " << box[1] << " " << box[2] << " " << n << "\n";
      put(box[0]), put(box[1]), put(box[2]);
      // The binary header stores the point count as a real, while the text header has it as an
      // integer.
      put(static_cast<float>(n));
    }
    // Nine significant digits bring a float back exactly, which the byte comparison of the two
    // outputs relies on.
    t.precision(9);
    // x runs fastest and z slowest, in both forms.
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          const float v = static_cast<float>(f(lo + i * h, lo + j * h, lo + k * h));
          t << v << (i % 5 == 4 ? "\n" : " ");  // lines within the reader's 105 characters
          put(v);
        }
        t << "\n";
      }
    ov::testing::write_file(path, text ? t.str() : b);
    return path;
  }

  // The shell sees [ascii] as a file pattern and passes it on unchanged as long as no file
  // matches, so a test must not create a name such as sphere.txta beside sphere.txt.
  int run(const std::string& args) {
    return ov::testing::run_command(std::string(MARCHCUBES_PATH) + " " + args + " 2>/dev/null").status;
  }

  std::string dir;
};

// The level set at c is a sphere of radius sqrt(c), and the field is never negative.
const Field kSphere = [](double x, double y, double z) { return x * x + y * y + z * z; };
// Odd in z, so the lobes at +c and -c are mirror images. Its peak is about 0.43 at z = 0.707,
// above the 0.1 used below.
const Field kOrbital = [](double x, double y, double z) { return z * std::exp(-(x * x + y * y + z * z)); };

// The meshes of one lobe block starting at `at`; `at` moves past it.
ov::graphics::mesh_summary lobe(const std::string& b, size_t& at, bool values) {
  // A block holds the strip count, the strip sizes, the point count p, p points, p normals and,
  // for a single surface, p values.
  const int32_t m = be_i32(b, at);
  at += 4;
  std::vector<int32_t> sizes;
  for (int32_t i = 0; i < m; ++i, at += 4) sizes.push_back(be_i32(b, at));
  const int32_t p = be_i32(b, at);
  at += 4;
  std::vector<float> x, y, z;
  // The offset advances 12 bytes with each point, so at + 12 * p is the normal of that same point.
  for (int32_t i = 0; i < p; ++i, at += 12) {
    x.push_back(be_f32(b, at)), y.push_back(be_f32(b, at + 4)), z.push_back(be_f32(b, at + 8));
    // Zero normals (written negated in surface files: -0).
    for (int c = 0; c < 3; ++c) EXPECT_EQ(be_u32(b, at + 12 * p + 4 * c) & 0x7fffffffu, 0u);
  }
  at += 12 * p + (values ? 4 * p : 0);
  return ov::graphics::summarise_strips(sizes, x.data(), y.data(), z.data());
}

TEST_F(Probe, SphereFromTextAndBinaryGrids) {
  const std::string text = grid("sphere.txt", kSphere, true), binary = grid("sphere.bin", kSphere, false);
  ASSERT_EQ(run(text + "[ascii] 4.0 " + dir + "/a.ovgraphic"), 0);
  ASSERT_EQ(run(binary + " 4.0 " + dir + "/b.ovgraphic"), 0);
  const std::string a = read_file(dir + "/a.ovgraphic");
  // Compared inside EXPECT_TRUE, so a mismatch does not print two binary files.
  EXPECT_TRUE(a == read_file(dir + "/b.ovgraphic"));
  ASSERT_GT(a.size(), 162u);
  EXPECT_EQ(a.substr(0, 10), "su_marchPC");
  // The comparison stops at the first zero byte, so what follows the title is not checked. The
  // request's "pending" appears here as "completed".
  EXPECT_STREQ(a.c_str() + 30, "probe completed");
  EXPECT_EQ(be_i32(a, 150), 0);  // no atoms without an archive
  size_t at = 154;
  const ov::graphics::mesh_summary s = lobe(a, at, true);
  // The offset must land exactly on the file's end, which shows that the layout was read right and
  // nothing trails it.
  EXPECT_EQ(at, a.size());
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(s.euler, 2);
  const double exact = 4 * std::numbers::pi * 4;  // 50.265 square Angstrom
  EXPECT_NEAR(s.area, exact, 0.01 * exact);
}

TEST_F(Probe, TwoLobes) {
  ASSERT_EQ(run(grid("mo.txt", kOrbital, true) + "[ascii] 0.1 " + dir + "/mo.ovgraphic --two-sign"), 0);
  const std::string b = read_file(dir + "/mo.ovgraphic");
  EXPECT_EQ(b.substr(0, 10), "mo_marchPC");
  size_t at = 154;
  // Declarators are evaluated left to right, so the positive block is read first and leaves the
  // offset at the negative one.
  const auto positive = lobe(b, at, false), negative = lobe(b, at, false);
  EXPECT_EQ(at, b.size());
  EXPECT_TRUE(positive.closed && negative.closed);
  EXPECT_EQ(positive.euler, 2);
  EXPECT_EQ(negative.euler, 2);
  EXPECT_NEAR(positive.area, negative.area, 1e-3 * positive.area);
}

TEST_F(Probe, MissingLobes) {
  // This field has no point at -1, so the negative lobe is missing. At 1000 both are, since the
  // largest value, in the corners, is 27.
  const std::string positive = grid("pos.txt", kSphere, true, 11);
  ASSERT_EQ(run(positive + "[ascii] 1.0 " + dir + "/p.ovgraphic --two-sign"), 0);
  std::string b = read_file(dir + "/p.ovgraphic");
  size_t at = 154;
  lobe(b, at, false);
  // A missing lobe is a lone zero count with no point count after it, so it must not be passed to
  // lobe(). Two of them end the file at 154 + 8 = 162.
  ASSERT_EQ(b.size(), at + 4);
  EXPECT_EQ(be_i32(b, at), 0);
  ASSERT_EQ(run(positive + "[ascii] 1000 " + dir + "/e.ovgraphic --two-sign"), 0);
  b = read_file(dir + "/e.ovgraphic");
  ASSERT_EQ(b.size(), 162u);
  EXPECT_EQ(be_i32(b, 154), 0);
  EXPECT_EQ(be_i32(b, 158), 0);
}

TEST_F(Probe, AtomsOfTheArchive) {
  for (const char* suffix : {".ovarchive", ".ovinput"})
    std::filesystem::copy_file(std::string(TESTDATA) + "/water" + suffix, dir + "/job" + suffix);
  ASSERT_EQ(run(grid("s.txt", kSphere, true, 21) + "[ascii] 0.5 " + dir + "/w.ovgraphic --base " + dir + "/job"), 0);
  const std::string b = read_file(dir + "/w.ovgraphic");
  // After the count at 150 come three atomic numbers from 154, so the coordinates begin at 154 +
  // 12 = 166 and the first atom's z is 8 bytes further.
  ASSERT_EQ(be_i32(b, 150), 3);
  EXPECT_EQ(be_i32(b, 154), 8);
  EXPECT_EQ(be_i32(b, 158), 1);
  // Oxygen's z, -0.7395128 bohr in the archive, in Angstrom.
  EXPECT_NEAR(be_f32(b, 166 + 8), -0.7395128 * 0.529177249, 1e-6);
}

TEST_F(Probe, Refusals) {
  const std::string g = grid("g.txt", kSphere, true, 11);
  // The field reaches just 27 on this grid. A single surface that is not found gives status 8,
  // whereas the two-sign run above succeeds with empty lobes.
  EXPECT_EQ(run(g + "[ascii] 100 " + dir + "/x.ovgraphic"), 8);
  EXPECT_EQ(run(g + "[text] 1 " + dir + "/x.ovgraphic"), 1);
  EXPECT_EQ(run(dir + "/none.txt[ascii] 1 " + dir + "/x.ovgraphic"), 1);
  EXPECT_EQ(run(g + "[ascii] one " + dir + "/x.ovgraphic"), 1);
  // The program writes under a staging name and renames on success, so a refused run leaves no
  // output file.
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.ovgraphic"));
}

}  // namespace
