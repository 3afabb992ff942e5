/*
 * Checks the graphics writers byte by byte, with offsets worked out by hand from the file layout.
 * The fixture sets up a job folder holding a request file, one slot with tag "3" and a single-atom
 * molecule, so the common head of a result is 170 bytes: 30 header, 120 title, 4 atom count, 4
 * atomic number and 12 coordinates. Tests build a surface or a grid, call a writer and read the
 * file back. Failure cases compare the printed message, and some also check that the request file
 * is unchanged. Byte swapping and engineering text are tested without the fixture.
 */
#include "graphics/isosurf/gfiles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <tuple>

#include "graphics/common/arrays.h"
#include "graphics/common/exit.h"
#include "graphics/common/test_sink.h"
#include "graphics/isosurf/gridfiles.h"
#include "graphics/isosurf/requestfiles.h"
#include "graphics/isosurf/test_gfile.h"
#include "graphics/isosurf/test_job.h"

namespace ov::graphics {
namespace {

using testing::OutputSink;
using testing::read_file;
using testing::TestJob;

using testing::be_f32;
using testing::be_i32;
// The factor is spelled out instead of using kAngstromPerBohr, so a change to that constant makes
// the tests fail. The rounding matches the writer's, double product and then float, which permits
// exact comparison.
float in_angstrom(float bohr) { return static_cast<float>(bohr * 0.529177249); }

// Ten signature bytes, 20 zeros and a title padded to 120 bytes make 150, the size of a header and
// title without any atoms.
std::string request_form(const std::string& text) {
  std::string b = "Quorvel PC" + std::string(20, '\0') + text;
  b.resize(150, '\0');
  return b;
}

// A job with one request slot, tag "3", and one molecule of one oxygen atom.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // Upper case and trailing blanks are there on purpose: the titles expected later are
    // lower-cased and trimmed.
    request_slots().push_back({"Surface Density Value=0.02 pending   ", "3"});
    molecule.atom_count = 1;
    molecule.atomic_numbers = {8};
    molecule.coordinates = {1.0f, -2.0f, 0.5f};
    auto op = std::make_unique<request_operand>();
    // The operand points into the fixture, so tests can alter the molecule or the kind without
    // building a new request.
    op->molecule = &molecule;
    op->kind = kKindDensity;
    request.operands.push_back(std::move(op));
    request.tag = "3";
    path = job.base() + "_3.ovgraphic";
    // Puts a request file where the result will go, so the tests can tell whether a writer
    // replaced it or left it alone.
    ov::testing::write_file(path, request_form("surface density value=0.02 pending"));
  }
  void TearDown() override { clear_object_list(); }

  // A surface of two meshes (3 and 4 points) with distinct normals and values.
  graphical_object surface() const {
    graphical_object s;
    s.geometry_kind = kGeometryPoints;
    s.value_layout = kValuesPerPoint;
    s.meshes = {3, 4};
    s.mesh_entry_count = 2;
    s.point_count = s.point_capacity = 7;
    // x, y, z and the values differ in scale or sign, so swapped columns are noticed; gx and gy
    // are nonzero, so a sign flip shows from the first point.
    for (int p = 0; p < 7; ++p) {
      s.x.push_back(p * 1.0f);
      s.y.push_back(p * 2.0f);
      s.z.push_back(-p * 1.0f);
      s.gx.push_back(0.5f);
      s.gy.push_back(-0.25f);
      s.gz.push_back(p * 0.125f);
      s.values.push_back(p * 10.0f);
    }
    return s;
  }

  // A grid of nx x ny x nz with values 1, 2, 3, ...
  graphical_object* grid(int nx, int ny, int nz) {
    graphical_object* g = new_graphical_object();
    g->geometry_kind = kGeometryGrid;
    g->nx = nx, g->ny = ny, g->nz = nz;
    g->xmin = -1.0f, g->ymin = -2.0f, g->zmin = -3.0f;
    g->dx = g->dy = g->dz = 0.5f;
    // The upper bound is that of the last grid point, n - 1 steps from the first: two points from
    // -1 at 0.5 end at -0.5.
    g->xmax = g->xmin + (nx - 1) * 0.5f, g->ymax = g->ymin + (ny - 1) * 0.5f, g->zmax = g->zmin + (nz - 1) * 0.5f;
    g->point_count = nx * ny * nz;
    // Values count up in storage order, so a value read from the file tells its own index.
    for (int i = 0; i < g->point_count; ++i) g->values.push_back(static_cast<float>(i + 1));
    request.result = g;
    return g;
  }

  TestJob job;
  molecule_record molecule;
  graphics_request request;
  std::string path;
};

TEST(ByteOrder, SwapsReverseTheFourBytes) {
  EXPECT_EQ(swap_int32(0x01020304), 0x04030201);
  EXPECT_EQ(swap_int32(swap_int32(-5)), -5);
  // Compared as bits because the swapped pattern is no longer a meaningful number: 0x3F800000
  // turns into 0x0000803F.
  EXPECT_EQ(std::bit_cast<uint32_t>(swap_real32(1.0f)), 0x0000803Fu);
}

// The cases cover both scaling directions, no exponent at all, the scientific fallback for huge
// numbers, zero, a number too small to show, and a negative one.
TEST(Engineering, FormsAtPrecisionThree) {
  const std::pair<double, const char*> cases[] = {
      {12345.6, "  12.346e+3"}, {0.00012, " 120.000e-6"}, {1.0, "   1.000   "}, {1e305, "   1.0e+305"},
      {0.0, "   0.0     "},   {1e-200, "   0.0     "},  {-2500, "  -2.500e+3"}};
  for (const auto& [x, text] : cases) {
    char b[32];
    format_engineering(b, 3, x);
    EXPECT_STREQ(b, text) << x;
  }
}

TEST(Engineering, TenRotatingBuffers) {
  std::set<const char*> seen;
  const char* first = engineering_text(3, 1.0);
  seen.insert(first);
  // Nine more calls after the first use up the ten buffers, so the eleventh call below must return
  // the first pointer again. The starting position of the counter does not matter.
  for (int i = 2; i <= 10; ++i) seen.insert(engineering_text(3, i));
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_STREQ(first, "   1.000   ");  // untouched by the nine calls after it
  EXPECT_EQ(engineering_text(3, 5.0), first);
}

TEST_F(Files, TitlesFromTheSlots) {
  // strnlen is needed because a title that fills all 120 bytes has no zero byte.
  const auto text = [](const std::array<char, kTitleBytes>& t) { return std::string(t.data(), strnlen(t.data(), 120)); };
  EXPECT_EQ(text(result_title(request, false)), "surface density value=0.02 completed");
  // The surface writers leave what follows the zero byte; the volume writer zero-fills.
  request_slots()[0].text = "Volume Density pending label=x";
  auto t = result_title(request, false);
  EXPECT_EQ(text(t), "volume density completed");
  // "pending" starts at 15, so "completed" and its zero byte cover 15 to 24, and the rest of
  // "label=x" shows from 25 on.
  EXPECT_EQ(std::string(t.data() + 25, 5), "bel=x");
  t = result_title(request, true);
  // The text is 24 characters long, which leaves 96 of the 120 bytes to be zero.
  EXPECT_EQ(std::string(t.data() + 24, 96), std::string(96, '\0'));
  request_slots()[0].text = "surface density";
  EXPECT_EQ(text(result_title(request, false)), "surface density");
  // Longer than the title: it is cut at 120 bytes and no zero byte is added.
  request_slots()[0].text = std::string(130, 'a');
  t = result_title(request, false);
  EXPECT_EQ(std::string(t.data(), 120), std::string(120, 'a'));
  // No slot has this tag, so the title comes back all zero.
  request.tag = "4";
  t = result_title(request, false);
  EXPECT_EQ(std::string(t.data(), 120), std::string(120, '\0'));
}

TEST_F(Files, VolumeTitleUndoesRenames) {
  // The upper-case token is found because the text is lowered first. Only the first "grid7" turns
  // back into "orig"; the one inside "grid7x" stays.
  request_slots()[0].text = "volume density label=grid7 readvolume=grid7x pending #RENAME=orig~grid7";
  const auto t = result_title(request, true);
  EXPECT_STREQ(std::string(t.data(), 120).c_str(), "volume density label=orig readvolume=grid7x completed");
  // The surface writers keep the token after "completed" and its zero byte.
  EXPECT_NE(std::string(result_title(request, false).data(), 120).find("ename=orig~grid7"), std::string::npos);
}

TEST_F(Files, VolumeFileLayoutAndClipping) {
  graphical_object* g = grid(2, 2, 2);
  // Replaces the counting values with a NaN among them; the cutoff of 5 must lower 6, 7 and 8 and
  // leave the NaN.
  g->values = {1, 2, NAN, 4, 5, 6, 7, 8};
  request.cutoff = 5.0f;
  OutputSink out;
  ASSERT_EQ(write_volume_file(job.base(), request, 0), 0) << out.text();
  const std::string b = read_file(path);
  // 170 bytes of head, 12 for the three counts, 12 for the origin, 4 for the step and 8 values of
  // 4 bytes.
  ASSERT_EQ(b.size(), 230u);
  EXPECT_EQ(b.substr(0, 10), "volume  PC");
  EXPECT_EQ(b.substr(10, 20), std::string(20, '\0'));
  EXPECT_EQ(be_i32(b, 150), 1);
  EXPECT_EQ(be_i32(b, 154), 8);
  EXPECT_EQ(be_f32(b, 158), in_angstrom(1.0f));
  EXPECT_EQ(be_f32(b, 162), in_angstrom(-2.0f));
  EXPECT_EQ(be_f32(b, 166), in_angstrom(0.5f));
  EXPECT_EQ(be_i32(b, 170), 2);
  EXPECT_EQ(be_i32(b, 174), 2);
  EXPECT_EQ(be_i32(b, 178), 2);
  EXPECT_EQ(be_f32(b, 182), in_angstrom(-1.0f));
  EXPECT_EQ(be_f32(b, 194), in_angstrom(0.5f));
  const float expected[] = {1, 2, NAN, 4, 5, 5, 5, 5};
  for (int i = 0; i < 8; ++i) {
    const float v = be_f32(b, 198 + 4 * i);
    // NaN is unequal even to itself, so it needs its own check.
    if (std::isnan(expected[i]))
      EXPECT_TRUE(std::isnan(v));
    else
      EXPECT_EQ(v, expected[i]) << i;
  }
  // A successful write without the dump prints nothing.
  EXPECT_EQ(out.text(), "");
}

TEST_F(Files, VolumeCopyWithoutMemory) {
  grid(2, 2, 2);
  const std::string before = read_file(path);
  OutputSink out;
  // Makes the allocation of the value copy fail; the call with -1 afterwards turns the hook off
  // again.
  ov::graphics::testing::fail_allocation_after(0);
  EXPECT_EQ(write_volume_file(job.base(), request, 0), 2);
  ov::graphics::testing::fail_allocation_after(-1);
  EXPECT_EQ(out.text(), "Unable to allocate temp_space\n");
  // The copy is allocated before the file is staged, so the request file must be untouched.
  EXPECT_EQ(read_file(path), before);
}

TEST_F(Files, VolumeDump) {
  graphical_object* g = grid(2, 2, 8);
  // The square of 1e-7 is 1e-14, under the 1e-12 limit of the dump.
  g->values[3] = 1e-7f;  // prints as zero
  // High enough that no value is clipped, so the dump shows the numbers as stored.
  request.cutoff = 1e30f;
  settings().dump_volume = 1;
  OutputSink out;
  ASSERT_EQ(write_volume_file(job.base(), request, 0), 0) << out.text();
  // Mirrors "%16s " of the dump: right-aligned in 16 columns with a blank after it.
  const auto cell = [](const char* e) { return std::string(16 - std::strlen(e), ' ') + e + " "; };
  const auto number = [&](int v) {
    char e[32];
    // Whole numbers from 1 to 999 need no scaling, so their engineering form is a width of eight
    // with three decimals, then three blanks in place of an exponent.
    std::snprintf(e, sizeof e, "%4d.000   ", v);
    return cell(e);
  };
  std::string rows;
  int v = 1;
  for (int a = 1; a <= 2; ++a)
    for (int b = 1; b <= 2; ++b) {
      rows += "\n [    " + std::to_string(a) + "    " + std::to_string(b) + "    1 ]";
      for (int c = 1; c <= 8; ++c, ++v) {
        // With eight values along z, each row breaks once, before the seventh.
        if (c == 7) rows += "\n [  ...  ...    7 ]";
        rows += v == 4 ? cell("   0.0     ") : number(v);
      }
    }
  const std::string expected = "---- Begin Graphics Dump\n"
                               "header:                     volume  PC\n"
                               "title : " + std::string(24, ' ') + "surface density value=0.02 completed\n"
                               "atoms :    1\n"
                               "size  : 2 x 2 x 8 = 32\n"
                               "grid  :   0.26458862 \n"
                               // the z origin as the stored float of -1.5875317
                               "origin:  -0.52917725  -1.05835450  -1.58753181\n" + rows + "\n";
  EXPECT_EQ(out.text(), expected);
  // The settings are shared with the code under test and outlive this test, so the switch is put
  // back.
  settings().dump_volume = 0;
}

TEST_F(Files, SurfaceFileLayoutAndNormals) {
  const graphical_object s = surface();
  // The same file is written twice; between the two kinds only the sign of the normals may differ.
  for (const int kind : {kKindDensity, kKindSurfaceFunction}) {
    request.operands[0]->kind = kind;
    ASSERT_EQ(write_surface_file(job.base(), request, 0, s), 0);
    const std::string b = read_file(path);
    // The terms follow the file: header and title, atom count, atom data, mesh count, two mesh
    // entries, point count, 24 bytes of point and normal for each of seven points, and the values.
    ASSERT_EQ(b.size(), 150u + 4 + 16 + 4 + 8 + 4 + 24 * 7 + 4 * 7);
    EXPECT_EQ(b.substr(0, 10), "su_marchPC");
    EXPECT_EQ(std::string(b.data() + 30), "surface density value=0.02 completed");
    EXPECT_EQ(be_i32(b, 170), 2);
    EXPECT_EQ(be_i32(b, 174), 3);
    EXPECT_EQ(be_i32(b, 178), 4);
    EXPECT_EQ(be_i32(b, 182), 7);
    const float sign = kind == kKindSurfaceFunction ? 1.0f : -1.0f;
    for (int p = 0; p < 7; ++p) {
      // Points start at 186, normals 84 bytes later at 270 and values at 354; the extra 4 selects
      // y.
      EXPECT_EQ(be_f32(b, 186 + 12 * p + 4), in_angstrom(s.y[p]));
      EXPECT_EQ(be_f32(b, 270 + 12 * p), sign * s.gx[p]);
      EXPECT_EQ(be_f32(b, 270 + 12 * p + 8), sign * s.gz[p]);
      EXPECT_EQ(be_f32(b, 354 + 4 * p), s.values[p]);
    }
  }
}

TEST_F(Files, TwoSignLobes) {
  const graphical_object s = surface();
  ASSERT_EQ(write_two_sign_surface_file(job.base(), request, 0, &s, &s), 0);
  std::string b = read_file(path);
  // One lobe takes its mesh count, two mesh entries, a point count and 24 bytes per point, 184 in
  // all. This format carries no point values.
  const size_t block = 4 + 8 + 4 + 24 * 7;
  ASSERT_EQ(b.size(), 170 + 2 * block);
  EXPECT_EQ(b.substr(0, 10), "mo_marchPC");
  EXPECT_EQ(be_f32(b, 170 + 16 + 84), -s.gx[0]);           // positive lobe negated
  EXPECT_EQ(be_f32(b, 170 + block + 16 + 84), s.gx[0]);    // negative lobe as stored
  ASSERT_EQ(write_two_sign_surface_file(job.base(), request, 0, &s, nullptr), 0);
  b = read_file(path);
  // The absent lobe adds only its four-byte zero count.
  ASSERT_EQ(b.size(), 170 + block + 4);
  EXPECT_EQ(be_i32(b, 170 + block), 0);
  ASSERT_EQ(write_two_sign_surface_file(job.base(), request, 0, nullptr, nullptr), 0);
  b = read_file(path);
  // Without either lobe, the 170-byte head is followed by two zero counts.
  ASSERT_EQ(b.size(), 178u);
  EXPECT_EQ(be_i32(b, 170), 0);
  EXPECT_EQ(be_i32(b, 174), 0);
}

TEST_F(Files, FailedWriteLeavesTheRequestFile) {
  const std::string before = read_file(path);
  const graphical_object s = surface();
  OutputSink out;
  // Fails at the first mesh point, when the head and the mesh list have already gone into the
  // temporary file.
  testing::fail_write("Unable to write mesh points\n");
  EXPECT_EQ(write_surface_file(job.base(), request, 0, s), 11);
  EXPECT_EQ(out.text(), "Unable to write mesh points\n");
  EXPECT_EQ(read_file(path), before);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(job.dir())) files += e.is_regular_file();
  // One regular file means the temporary was removed too, not just kept from replacing the request
  // file.
  EXPECT_EQ(files, 1);
}

TEST_F(Files, UnopenableFile) {
  OutputSink out;
  // The folder does not exist, so the temporary file cannot be created; the message names the
  // final path rather than the temporary one.
  const std::string base = job.dir() + "/missing/job";
  EXPECT_EQ(write_surface_file(base, request, 0, surface()), 11);
  EXPECT_EQ(out.text(), "Unable to open " + base + "_3.ovgraphic\n");
}

TEST_F(Files, GridListsTextAndBinary) {
  const graphical_object* g = grid(2, 3, 2);
  request.volume_file = "grid";
  request.flags = kRequestTextFormat;
  ASSERT_EQ(write_grid_list(job.base(), request, *g), 0);
  std::istringstream text(read_file(job.base() + "_grid.sur"));
  std::string line;
  const float axis[3][4] = {{g->xmin, g->xmax, g->dx, 2}, {g->ymin, g->ymax, g->dy, 3}, {g->zmin, g->zmax, g->dz, 2}};
  for (const auto& a : axis) {
    ASSERT_TRUE(std::getline(text, line));
    double lo, hi, step;
    int n;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %d", &lo, &hi, &step, &n), 4) << line;
    // The tolerance allows for the rounding to float and for the eight significant digits printed.
    EXPECT_NEAR(lo, a[0] * 0.529177249, 1e-7);
    EXPECT_NEAR(hi, a[1] * 0.529177249, 1e-7);
    EXPECT_NEAR(step, a[2] * 0.529177249, 1e-7);
    EXPECT_EQ(n, static_cast<int>(a[3]));
  }
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(std::getline(text, line));
    // Builds "%13.7e" by hand: 7 gives "7.0000000e+00", while 12 gives "1" + "." + "2" +
    // "000000e+01".
    EXPECT_EQ(line, std::to_string(i + 1).substr(0, 1) + (i + 1 >= 10 ? "." + std::to_string(i + 1).substr(1) + "000000e+01" : ".0000000e+00"));
  }
  EXPECT_FALSE(std::getline(text, line));
  request.flags = 0;
  ASSERT_EQ(write_grid_list(job.base(), request, *g), 0);
  const std::string b = read_file(job.base() + "_grid.sur");
  // Three axes of four floats make the first 12 numbers, followed by the 12 grid values.
  ASSERT_EQ(b.size(), 4u * (12 + 12));
  EXPECT_EQ(be_f32(b, 0), in_angstrom(g->xmin));
  // The count closes each 16-byte axis record, hence the offsets 12, 28 and 44, and it is stored
  // as a float.
  EXPECT_EQ(be_f32(b, 12), 2.0f);
  EXPECT_EQ(be_f32(b, 28), 3.0f);
  EXPECT_EQ(be_f32(b, 44), 2.0f);
  EXPECT_EQ(be_f32(b, 48 + 4 * 11), 12.0f);
}

TEST_F(Files, TextGridListReadsBackAsTheSameGrid) {
  // The three counts all differ, so axes exchanged on the way out or back would be noticed.
  graphical_object* g = grid(3, 2, 4);
  // Small values of both signs exercise negative exponents and digits that do not end early.
  for (size_t i = 0; i < g->values.size(); ++i) g->values[i] = static_cast<float>(std::sin(0.7 * i) * 1e-3);
  request.volume_file = "back";
  request.flags = kRequestTextFormat;
  ASSERT_EQ(write_grid_list(job.base(), request, *g), 0);
  ASSERT_EQ(read_volume_file("read back", "readvolume=" + job.base() + "_back.sur[ascii]"), 0);
  const graphical_object* r = find_object_by_label("read back");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::tie(r->nx, r->ny, r->nz), std::tie(g->nx, g->ny, g->nz));
  // Eight significant digits printed, and bohr -> Angstrom -> bohr.
  for (auto [a, b] : {std::pair{r->xmin, g->xmin}, {r->ymax, g->ymax}, {r->zmin, g->zmin}, {r->dx, g->dx}})
    EXPECT_NEAR(a, b, 1e-6 * std::fabs(b));
  ASSERT_EQ(r->values.size(), g->values.size());
  // The tolerance is relative, in line with the printed digits; the small absolute term keeps it
  // above zero for the first value, which is 0.
  for (size_t i = 0; i < g->values.size(); ++i) EXPECT_NEAR(r->values[i], g->values[i], 1e-7 * std::fabs(g->values[i]) + 1e-12);
}

TEST_F(Files, PointListsTextAndBinary) {
  const graphical_object s = surface();
  request.surface_file = "pts";
  request.flags = kRequestTextFormat;
  ASSERT_EQ(write_point_list(job.base(), request, s), 0);
  std::istringstream text(read_file(job.base() + "_pts.sur"));
  std::string line;
  ASSERT_TRUE(std::getline(text, line));
  EXPECT_EQ(line, "7");
  ASSERT_TRUE(std::getline(text, line));
  EXPECT_EQ(line, "0.0000000e+00 0.0000000e+00 0.0000000e+00 0.0000000e+00");
  ASSERT_TRUE(std::getline(text, line));
  // Point 1 is (1, 2, -1) in bohr; the coordinates are converted, the value 10 is not.
  EXPECT_EQ(line, "5.2917725e-01 1.0583545e+00 -5.2917725e-01 1.0000000e+01");
  request.flags = 0;
  ASSERT_EQ(write_point_list(job.base(), request, s), 0);
  const std::string b = read_file(job.base() + "_pts.sur");
  // A four-byte count, then four columns of seven floats. Each column takes 28 bytes, so x starts
  // at 4, y at 32 and the values at 88.
  ASSERT_EQ(b.size(), 4u + 16 * 7);
  EXPECT_EQ(be_i32(b, 0), 7);
  EXPECT_EQ(be_f32(b, 4 + 4), in_angstrom(1.0f));           // x of point 1
  EXPECT_EQ(be_f32(b, 4 + 28 + 4), in_angstrom(2.0f));      // y of point 1
  EXPECT_EQ(be_f32(b, 4 + 84 + 4 * 6), 60.0f);              // value of point 6
}

TEST_F(Files, SideFileNamesStayInTheJobFolder) {
  OutputSink out;
  // The slash alone is enough for refusal; the message still shows the path as it was composed.
  request.surface_file = "../elsewhere";
  EXPECT_EQ(write_point_list(job.base(), request, surface()), 11);
  EXPECT_EQ(out.text(), "Unable to open " + job.base() + "_../elsewhere.sur\n");
}

}  // namespace
}  // namespace ov::graphics
