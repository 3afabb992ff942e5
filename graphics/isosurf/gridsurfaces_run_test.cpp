// The built isosurf on the polarization potential and the surface
// functions: polarization energies at listed points against psi4
// (graphics/grid/testdata/psi4_points.txt, "polpot" lines), and the volumes
// the van der Waals and solvent surfaces enclose against the Monte-Carlo
// volumes of their spheres (graphics/grid/testdata/vdw_volume_mc.py).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/isosurf/test_gfile.h"
#include "graphics/isosurf/test_grid_runs.h"
#include "graphics/isosurf/test_job.h"
#include "graphics/isosurf/test_mesh.h"

namespace ov::graphics {
namespace {

using testing::decode_graphics_file;
using testing::decoded_file;
using testing::psi4_values;
using testing::read_file;
using testing::run_isosurf_in;
using testing::TestJob;
using testing::text_point_rows;
using testing::write_file;
using testing::write_request;

// The engine on an input in the job's folder.
void run_engine(const TestJob& job, const std::string& input) {
  job.write(".ovinput", input);
  const std::string command = "cd '" + job.dir() + "' && ORVANE_STATUS_FILE='" + job.dir() + "/status' '" +
                              ORBITALIS_PATH "' '*PATH*" + job.base() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

const char kH2Input[] = "RHF STO-3G\nHydrogen\n0 1\nH 0 0 0\nH 0 0 0.7408\nENDCART\n";
const char kH2SInput[] = "RHF STO-3G\nHydrogen sulfide\n0 1\nS 0 0 0\nH 0 0.9619 0.9271\nH 0 -0.9619 0.9271\nENDCART\n";

// The values a property maps onto the six listed points (kcal/mol).
std::vector<double> at_points(const TestJob& job, const std::string& property) {
  std::filesystem::copy_file(std::string(GRID_TESTDATA) + "/points.txt", job.dir() + "/points.txt",
                             std::filesystem::copy_options::overwrite_existing);
  write_request(job, 1, "readsurface=points.txt[ascii] property=" + property + " writesurface=pol_ascii pending");
  EXPECT_EQ(run_isosurf_in(job), std::make_pair(0, 0xA5000000u)) << read_file(job.base() + ".txt");
  std::vector<double> v;
  for (const auto& row : text_point_rows(read_file(job.dir() + "/job_pol.sur")))
    if (row.size() >= 4) v.push_back(row[3]);
  return v;
}

// Within 1e-5 relative of psi4 (the values pass through the text file's
// digits); measured worst 1.4e-6 (water point 5).
TEST(PolpotRun, ValuesAtListedPointsMatchPsi4) {
  struct run {
    const char* fixture;  // or null: H2 from the engine
    const char* molecule;
    std::vector<int> points;
  };
  const run runs[] = {{"water", "water", {0, 1, 2, 3, 4, 5}},
                      {"formaldehyde", "formaldehyde", {0, 4}},
                      {nullptr, "h2", {0}}};
  for (const run& r : runs) {
    TestJob job;
    if (r.fixture)
      job.use_fixture(r.fixture);
    else
      run_engine(job, kH2Input);
    const std::vector<double> got = at_points(job, "polpot");
    ASSERT_EQ(got.size(), 6u) << r.molecule << read_file(job.base() + ".txt");
    const std::vector<double>& want = psi4_values(std::string(r.molecule) + " polpot");
    for (int p : r.points)
      EXPECT_NEAR(got[size_t(p)] / 627.51, want[size_t(p)], 1e-5 * std::fabs(want[size_t(p)]))
          << r.molecule << " point " << p + 1;
  }
  // The figures, written out (psi4 1.3.2).
  EXPECT_NEAR(psi4_values("formaldehyde polpot")[0], -0.61133214, 1e-8);
  EXPECT_NEAR(psi4_values("formaldehyde polpot")[4], -1.0497291, 1e-7);
  EXPECT_NEAR(psi4_values("h2 polpot")[0], -0.12255884, 1e-8);
}

// elpot+polpot is the sum of the two runs; at points 4 and 5 the sum is
// 0.05 a.u. from terms of about 3 a.u., so the bound is absolute.
TEST(PolpotRun, BothEqualsTheSumOfTheRuns) {
  TestJob job;
  job.use_fixture("water");
  const std::vector<double> e = at_points(job, "elpot"), p = at_points(job, "polpot"),
                            both = at_points(job, "elpot+polpot");
  ASSERT_EQ(both.size(), 6u);
  ASSERT_EQ(e.size(), 6u);
  ASSERT_EQ(p.size(), 6u);
  for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(both[k] / 627.51, (e[k] + p[k]) / 627.51, 1e-6) << k;
}

// The volume a closed surface encloses (divergence theorem), each triangle
// oriented by the mean of its written vertex normals; Angstrom^3.
double enclosed_volume(const testing::decoded_surface& s) {
  double volume = 0;
  int64_t first = 0;
  for (int32_t n : s.meshes) {
    for (int t = 0; t + 2 < n; ++t) {
      const int64_t k[3] = {first + t, first + t + 1, first + t + 2};
      std::array<double, 3> p[3];
      double normal[3] = {0, 0, 0};
      for (int c = 0; c < 3; ++c) {
        const size_t i = static_cast<size_t>(k[c]);
        p[c] = {s.x[i], s.y[i], s.z[i]};
        normal[0] += s.nx[i], normal[1] += s.ny[i], normal[2] += s.nz[i];
      }
      const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double along = cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2];
      const double signed_volume = (cross[0] * p[0][0] + cross[1] * p[0][1] + cross[2] * p[0][2]) / 6;
      volume += along >= 0 ? signed_volume : -signed_volume;
    }
    first += n;
  }
  return volume;
}

// The surface of a request over the job's archive; ok when it is closed.
struct surface_run {
  decoded_file file;
  std::string body;  // the file after its 150-byte header
  bool closed = false;
  double volume = 0;
};
surface_run surface_of(const TestJob& job, const std::string& request) {
  write_request(job, 1, request);
  surface_run s;
  EXPECT_EQ(run_isosurf_in(job), std::make_pair(0, 0xA5000000u)) << read_file(job.base() + ".txt");
  const std::string bytes = read_file(job.base() + "_1.ovgraphic");
  s.file = decode_graphics_file(bytes);
  EXPECT_TRUE(s.file.ok) << read_file(job.base() + ".txt");
  EXPECT_EQ(s.file.signature, "su_marchPC");
  if (!s.file.ok || s.file.surfaces.empty()) return s;
  s.body = bytes.substr(150);
  const testing::decoded_surface& m = s.file.surfaces[0];
  s.closed = summarise_strips(m.meshes, m.x.data(), m.y.data(), m.z.data()).closed;
  s.volume = enclosed_volume(m);
  return s;
}

// Water: O 1.75 A and H 1.35 A at the archive geometry, 27.07 A^3
// (vdw_volume_mc.py water: 27.076, standard error 0.014); measured 27.05.
TEST(SurfaceFunctionRun, WaterVdwVolume) {
  TestJob job;
  job.use_fixture("water");
  const surface_run s = surface_of(job, "surface=vdw resolution=0.1 pending");
  EXPECT_TRUE(s.closed);
  EXPECT_NEAR(s.volume, 27.07, 0.01 * 27.07);
}

// H2S: sulfur has its sphere (1.80 A): the union of S 1.80 and H 1.35 A,
// 32.66 A^3; the hydrogen spheres alone would be 19.46 A^3
// (vdw_volume_mc.py h2s: 32.674 +- 0.017, h2s_h: 19.463); measured 32.65.
TEST(SurfaceFunctionRun, HydrogenSulfideVdwVolumeHasSulfur) {
  TestJob job;
  run_engine(job, kH2SInput);
  const surface_run s = surface_of(job, "surface=vdw resolution=0.1 pending");
  EXPECT_TRUE(s.closed);
  EXPECT_NEAR(s.volume, 32.66, 0.01 * 32.66);
}

// Solvent surface of water: without solvent the same bytes as the van der
// Waals surface; with the default 1.0 A closed, and between the van der Waals
// volume and that of the spheres grown by 2 rp (246.2 A^3,
// vdw_volume_mc.py water_2rp: 246.28 +- 0.12), since no node farther than
// 2 rp is probed.  Water's crevices are shallow: measured 27.07 against the
// van der Waals 27.05.
TEST(SurfaceFunctionRun, WaterSolventSurface) {
  TestJob job;
  job.use_fixture("water");
  const std::string input = read_file(job.base() + ".ovinput");
  const surface_run vdw = surface_of(job, "surface=vdw resolution=0.1 pending");
  job.write(".ovinput", input + "BEGINGRAPHIN\nSOLVENT_RADIUS=0\nEND\n");
  const surface_run bare = surface_of(job, "surface=sas resolution=0.1 pending");
  EXPECT_FALSE(vdw.body.empty());
  EXPECT_TRUE(bare.body == vdw.body);
  job.write(".ovinput", input);
  const surface_run sas = surface_of(job, "surface=sas resolution=0.1 pending");
  EXPECT_TRUE(sas.closed);
  EXPECT_GE(sas.volume, vdw.volume);
  EXPECT_LE(sas.volume, 246.2);
}

}  // namespace
}  // namespace ov::graphics
