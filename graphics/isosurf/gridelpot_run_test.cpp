// The built isosurf computing the electrostatic potential over the engine's
// archives: values at listed points against psi4
// (graphics/grid/testdata/psi4_points.txt, the "elpot" lines) and a closed
// potential surface.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/isosurf/test_gfile.h"
#include "graphics/isosurf/test_grid_runs.h"
#include "graphics/isosurf/test_job.h"
#include "graphics/isosurf/test_mesh.h"
#include "platform/process/process.h"

namespace ov::graphics {
namespace {

using testing::psi4_values;
using testing::run_isosurf_in;
using testing::write_request;
using testing::decode_graphics_file;
using testing::decoded_file;
using testing::read_file;
using testing::TestJob;
using testing::text_point_rows;
using testing::write_file;

std::vector<double> mapped_values(const std::string& text) {
  std::vector<double> v;
  for (const auto& row : text_point_rows(text))
    if (row.size() >= 4) v.push_back(row[3]);
  return v;
}

// Within 2e-4 a.u. of psi4 after the division by 627.51.
TEST(ElpotRun, ValuesAtListedPointsMatchPsi4) {
  for (const char* fixture : {"water", "formaldehyde"}) {
    TestJob one;
    one.use_fixture(fixture);
    std::filesystem::copy_file(std::string(GRID_TESTDATA) + "/points.txt", one.dir() + "/points.txt");
    write_request(one, 1, "readsurface=points.txt[ascii] property=elpot writesurface=esp_ascii pending");
    EXPECT_EQ(run_isosurf_in(one), std::make_pair(0, 0xA5000000u)) << fixture;
    const std::vector<double> got = mapped_values(read_file(one.dir() + "/job_esp.sur"));
    ASSERT_EQ(got.size(), 6u) << fixture << read_file(one.base() + ".txt");
    const std::vector<double>& want = psi4_values(std::string(fixture) + " elpot");
    for (size_t p = 0; p < 6; ++p) EXPECT_NEAR(got[p] / 627.51, want[p], 2e-4) << fixture << " point " << p + 1;
  }
}

// The -5 kcal/mol surface of water in a box of 4 radii is closed (at the
// default 3 the lobe beyond the oxygen reaches the box face).
TEST(ElpotRun, PotentialSurfaceIsClosed) {
  TestJob job;
  job.use_fixture("water");
  write_request(job, 1, "surface=elpot value=-5.0 size=4 resolution=0.2 pending");
  EXPECT_EQ(run_isosurf_in(job), std::make_pair(0, 0xA5000000u)) << read_file(job.base() + ".txt");
  const decoded_file s = decode_graphics_file(read_file(job.base() + "_1.ovgraphic"));
  ASSERT_TRUE(s.ok) << read_file(job.base() + ".txt");
  const testing::decoded_surface& mesh = s.surfaces[0];
  ASSERT_GT(mesh.x.size(), 100u);
  EXPECT_TRUE(summarise_strips(mesh.meshes, mesh.x.data(), mesh.y.data(), mesh.z.data()).closed);
}

// With "exact" the normals come from the potential's gradient by
// differences; they agree with the normals estimated from the grid
// (measured mean dot product 0.9998).
TEST(ElpotRun, ExactNormalsAgreeWithEstimatedOnes) {
  decoded_file runs[2];
  for (int exact = 0; exact < 2; ++exact) {
    TestJob job;
    job.use_fixture("water");
    write_request(job, 1, std::string("surface=elpot value=-5.0 size=4 resolution=0.2 ") + (exact ? "exact " : "") +
                              "pending");
    EXPECT_EQ(run_isosurf_in(job), std::make_pair(0, 0xA5000000u)) << read_file(job.base() + ".txt");
    runs[exact] = decode_graphics_file(read_file(job.base() + "_1.ovgraphic"));
    ASSERT_TRUE(runs[exact].ok) << read_file(job.base() + ".txt");
  }
  const testing::decoded_surface& a = runs[0].surfaces[0];
  const testing::decoded_surface& b = runs[1].surfaces[0];
  ASSERT_EQ(a.x.size(), b.x.size());
  ASSERT_GT(a.x.size(), 100u);
  double dot = 0;
  for (size_t v = 0; v < a.x.size(); ++v) dot += a.nx[v] * b.nx[v] + a.ny[v] * b.ny[v] + a.nz[v] * b.nz[v];
  EXPECT_GT(dot / static_cast<double>(a.x.size()), 0.99);
}

// A property archive beside the job's archive: a per-atom block (which
// fixes the atom count), then the Mulliken charges.
std::string property_archive(const std::string& charges, int atoms) {
  std::string zeros;
  for (int a = 0; a < atoms; ++a) zeros += "       0.0000000";
  return std::string(" Orvane Properties Archive 6.0.12\n    \nPROP  VALUE CHARGES BYATOM BEGIN\n") + zeros +
         " \nEND\nMULLIKEN\n" + charges + "\n";
}

// The points of graphics/grid/testdata/points.txt in bohr, as the program
// stores them (single precision).
std::vector<std::array<double, 3>> listed_points_bohr() {
  std::vector<std::array<double, 3>> points;
  std::istringstream in(read_file(std::string(GRID_TESTDATA) + "/points.txt"));
  int n = 0;
  in >> n;
  for (std::array<double, 3> p; n-- > 0 && in >> p[0] >> p[1] >> p[2];) {
    for (double& c : p) c = static_cast<float>(c * 1.8897259885789233);
    points.push_back(p);
  }
  return points;
}

// "property=elpot_mulliken" on water with Mulliken charges -0.66, 0.33,
// 0.33 from the property archive: 627.51 sum q / d at the six points.
TEST(ElpotRun, MullikenChargePotentialFromThePropertyArchive) {
  TestJob job;
  job.use_fixture("water");
  job.write(".ovproparc", property_archive("        -0.66000000      0.33000000      0.33000000", 3));
  std::filesystem::copy_file(std::string(GRID_TESTDATA) + "/points.txt", job.dir() + "/points.txt");
  write_request(job, 1, "readsurface=points.txt[ascii] property=elpot_mulliken writesurface=q_ascii pending");
  EXPECT_EQ(run_isosurf_in(job), std::make_pair(0, 0xA5000000u)) << read_file(job.base() + ".txt");
  const std::vector<double> got = mapped_values(read_file(job.dir() + "/job_q.sur"));
  const std::vector<std::array<double, 3>> points = listed_points_bohr();
  ASSERT_EQ(points.size(), 6u);
  ASSERT_EQ(got.size(), 6u) << read_file(job.base() + ".txt");
  // The engine's water geometry (bohr), as in psi4_archives.py.
  const double atoms[3][4] = {{-0.66, 0.0, 0.0, -0.7395128},
                              {0.33, 0.0, 1.4305226, 0.3697564},
                              {0.33, 0.0, -1.4305226, 0.3697564}};
  for (size_t p = 0; p < 6; ++p) {
    double want = 0;
    for (const auto& a : atoms)
      want += a[0] / std::hypot(points[p][0] - a[1], points[p][1] - a[2], points[p][2] - a[3]);
    want *= 627.51;
    EXPECT_NEAR(got[p], want, 1e-5 * std::abs(want)) << "point " << p + 1;
  }
}

// A point on a nucleus: the methyl radical's carbon sits at the origin.  The
// wave-function potential and the point-charge potential both write "nan"
// for it while the other points are finite; no file holds an infinity.
TEST(ElpotRun, PointOnANucleusReadsNan) {
  for (const char* property : {"elpot", "elpot_mulliken"}) {
    TestJob job;
    job.use_fixture("methyl");
    job.write(".ovproparc", property_archive("        -0.30000000      0.10000000      0.10000000      0.10000000", 4));
    write_file(job.dir() + "/points.txt", "3\n0.0 0.0 0.0\n0.5 0.2 0.1\n-0.3 0.4 0.6\n");
    write_request(job, 1, std::string("readsurface=points.txt[ascii] property=") + property +
                              " writesurface=nuc_ascii pending");
    EXPECT_EQ(run_isosurf_in(job), std::make_pair(0, 0xA5000000u)) << property << read_file(job.base() + ".txt");
    const std::string text = read_file(job.dir() + "/job_nuc.sur");
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> last;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string x; words >> x;) w.push_back(x);
      if (w.size() >= 4) last.push_back(w[3]);
    }
    ASSERT_EQ(last.size(), 3u) << property << "\n" << text;
    EXPECT_EQ(last[0], "nan") << property << "\n" << text;
    for (size_t p = 1; p < 3; ++p) EXPECT_TRUE(std::isfinite(std::stod(last[p]))) << property << " " << last[p];
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("inf"), std::string::npos) << property << "\n" << text;
  }
}

}  // namespace
}  // namespace ov::graphics
