// The built isosurf computing electron and spin densities over the engine's
// archives: whole grids integrated to the electron count, values at listed
// points against psi4 (graphics/grid/testdata/psi4_points.txt), and an
// iso-density surface whose vertices are mapped with the density again.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/isosurf/test_gfile.h"
#include "graphics/isosurf/test_job.h"
#include "graphics/isosurf/test_mesh.h"
#include "platform/process/process.h"

namespace ov::graphics {
namespace {

using testing::decode_graphics_file;
using testing::decoded_file;
using testing::read_file;
using testing::TestJob;
using testing::text_point_rows;
using testing::write_file;

// psi4's values at the six points by "<molecule> <density|spin>".
const std::vector<double>& psi4_values(const std::string& key) {
  static const std::map<std::string, std::vector<double>> table =
      testing::read_psi4_figures(std::string(GRID_TESTDATA) + "/psi4_points.txt");
  return table.at(key);
}

// isosurf in the job's folder, as the job driver starts it; the exit status
// and the status record (0 when none was written).
std::pair<int, uint32_t> run_isosurf_in(const TestJob& job) {
  const std::string status = job.dir() + "/status";
  std::remove(status.c_str());
  const std::string command = "cd '" + job.dir() + "' && ORVANE_STATUS_FILE='" + status +
                              "' OPENBLAS_NUM_THREADS=1 '" ISOSURF_PATH "' '*PATH*" + job.base() + "' > /dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ov::platform::read_status_file(status).value_or(0)};
}

// A request file of the job: the kind signature, then the title.
void write_request(const TestJob& job, int tag, const std::string& text) {
  std::string bytes = "Quorvel PC" + std::string(20, '\0') + text;
  bytes.resize(150, '\0');
  write_file(job.base() + "_" + std::to_string(tag) + ".ovgraphic", bytes);
}

class DensityRun : public ::testing::Test {
 protected:
  // The fixture's archive and input as job.*.
  void use(const char* fixture) const { job.use_fixture(fixture); }
  void request(int tag, const std::string& text) const { write_request(job, tag, text); }
  decoded_file result(int tag) const {
    return decode_graphics_file(read_file(job.base() + "_" + std::to_string(tag) + ".ovgraphic"));
  }
  std::string read(const std::string& name) const { return read_file(job.dir() + "/" + name); }
  std::string output() const { return read_file(job.base() + ".txt"); }
  std::pair<int, uint32_t> run() const { return run_isosurf_in(job); }
  // Sum of a volume's values times the cell volume (bohr^3).
  static double integral(const decoded_file& v, double step_bohr) {
    double sum = 0;
    for (float x : v.values) sum += x;
    return sum * step_bohr * step_bohr * step_bohr;
  }

  TestJob job;
};

TEST_F(DensityRun, WaterGridHoldsTenElectrons) {
  use("water");
  request(1, "volume=density resolution=0.07 cutoff=100000 pending");
  EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
  const decoded_file v = result(1);
  ASSERT_TRUE(v.ok) << output();
  EXPECT_EQ(v.signature, "volume  PC");
  EXPECT_EQ(v.nx, 165);
  EXPECT_EQ(v.ny, 171);
  EXPECT_EQ(v.nz, 165);
  EXPECT_NEAR(integral(v, 0.07), 10.0, 1e-3);
}

TEST_F(DensityRun, MethylRadicalSpinAndDensityCounts) {
  use("methyl");
  request(1, "volume=spin resolution=acc cutoff=100000 pending");
  request(2, "volume=density resolution=acc cutoff=100000 pending");
  EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
  const decoded_file spin = result(1), density = result(2);
  ASSERT_TRUE(spin.ok && density.ok) << output();
  // The file's step is Angstrom.
  EXPECT_NEAR(integral(spin, spin.step * kBohrPerAngstrom), 1.0, 1e-3);
  EXPECT_NEAR(integral(density, density.step * kBohrPerAngstrom), 9.0, 1e-3);
}

// readsurface= of the six points, the density (or spin) mapped on them and
// written as text: the rows are x, y, z (Angstrom) and the value.
std::vector<double> mapped_values(const std::string& text) {
  std::vector<double> v;
  for (const auto& row : text_point_rows(text))
    if (row.size() >= 4) v.push_back(row[3]);
  return v;
}

TEST_F(DensityRun, ValuesAtListedPointsMatchPsi4) {
  struct Case {
    const char* fixture;
    const char* property;
    const char* key;
    std::vector<int> points;  // from 0; the scale of the tolerance is psi4's density there
  };
  const Case cases[] = {
      {"water", "density", "water", {0, 1, 2, 3, 4, 5}},
      {"formaldehyde", "density", "formaldehyde", {0, 4, 3}},
      {"methyl", "spin", "methyl", {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    TestJob one;
    one.use_fixture(c.fixture);
    std::filesystem::copy_file(std::string(GRID_TESTDATA) + "/points.txt", one.dir() + "/points.txt");
    write_request(one, 1, std::string("readsurface=points.txt[ascii] property=") + c.property +
                              " writesurface=rho_ascii pending");
    EXPECT_EQ(run_isosurf_in(one), std::make_pair(0, 0xA5000000u)) << c.fixture;
    const std::vector<double> got = mapped_values(read_file(one.dir() + "/job_rho.sur"));
    ASSERT_EQ(got.size(), 6u) << c.fixture << read_file(one.base() + ".txt");
    const std::vector<double> want = psi4_values(std::string(c.key) + " " + c.property);
    const std::vector<double> rho = psi4_values(std::string(c.key) + " density");
    for (int p : c.points)
      EXPECT_NEAR(got[static_cast<size_t>(p)], want[static_cast<size_t>(p)], 2e-4 * rho[static_cast<size_t>(p)])
          << c.fixture << " point " << p + 1;
  }
}

TEST_F(DensityRun, IsoDensitySurfaceMapsBackToItsValue) {
  use("water");
  request(1, "surface=density resolution=0.1 writesurface=v_ascii pending");
  EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
  const decoded_file s = result(1);
  ASSERT_TRUE(s.ok) << output();
  EXPECT_EQ(s.signature, "su_marchPC");
  const testing::decoded_surface& mesh = s.surfaces[0];
  ASSERT_GT(mesh.x.size(), 100u);
  EXPECT_TRUE(summarise_strips(mesh.meshes, mesh.x.data(), mesh.y.data(), mesh.z.data()).closed);
  // The default iso-value 0.002: the density at every written vertex.
  request(2, "readsurface=job_v.sur[ascii] property=density writesurface=w_ascii pending");
  std::remove((job.base() + "_1.ovgraphic").c_str());
  EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
  const std::vector<double> values = mapped_values(read("job_w.sur"));
  ASSERT_EQ(values.size(), mesh.x.size());
  double worst = 0;
  for (double v : values) worst = std::fmax(worst, std::fabs(v / 0.002 - 1.0));
  EXPECT_LT(worst, 0.02);
}

TEST_F(DensityRun, MoleculeWithoutBasisFunctionsFailsTheRequest) {
  // A mechanics archive: atoms, no wave function.
  job.write(".ovarchive", "T1\nT2\n   1   0   0   0   0   1   0   0 MMFF\nGEOMETRY\n  8  0.0  0.0  0.0\n");
  job.write(".ovinput", "MMFF\nO\n0 1\nO 0 0 0\nENDCART\n");
  request(1, "volume=density resolution=0.5 pending");
  run();
  const std::string text = output();
  EXPECT_NE(text.find(" Invalid archive for this surface\n\nDensity calculation failed\n"
                      "Unable to process Request # 1, err=7\n"),
            std::string::npos)
      << text;
}

// The value column of a text surface file, "nan" (the missing value) kept.
std::vector<double> mapped_values_with_missing(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::vector<std::string> words;
    for (std::string w; s >> w;) words.push_back(w);
    if (words.size() >= 4) v.push_back(std::strtod(words[3].c_str(), nullptr));
  }
  return v;
}

// A fixture's points.txt mapped with one property word; the values.
std::vector<double> property_at_points(const char* fixture, const std::string& property) {
  TestJob one;
  one.use_fixture(fixture);
  std::filesystem::copy_file(std::string(GRID_TESTDATA) + "/points.txt", one.dir() + "/points.txt");
  write_request(one, 1, "readsurface=points.txt[ascii] property=" + property + " writesurface=p_ascii pending");
  EXPECT_EQ(run_isosurf_in(one), std::make_pair(0, 0xA5000000u)) << fixture << read_file(one.base() + ".txt");
  return mapped_values_with_missing(read_file(one.dir() + "/job_p.sur"));
}

// |HOMO| against psi4's; points 2 and 5 of water lie in its nodal plane.
TEST(OrbitalRun, HomoAtListedPointsMatchesPsi4) {
  const std::pair<const char*, std::vector<int>> cases[] = {{"water", {0, 1, 2, 3, 4, 5}},
                                                            {"formaldehyde", {0, 2, 5}}};
  for (const auto& [fixture, points] : cases) {
    const std::vector<double> got = property_at_points(fixture, "homo");
    ASSERT_EQ(got.size(), 6u) << fixture;
    const std::vector<double>& want = psi4_values(std::string(fixture) + " homo");
    for (int p : points) EXPECT_NEAR(got[size_t(p)], want[size_t(p)], 2e-5) << fixture << " point " << p + 1;
  }
}

TEST(OrbitalRun, DensityGradientAtListedPointsMatchesPsi4) {
  for (const char* fixture : {"water", "formaldehyde"}) {
    const std::vector<double> got = property_at_points(fixture, "densityg");
    ASSERT_EQ(got.size(), 6u) << fixture;
    const std::vector<double>& want = psi4_values(std::string(fixture) + " densityg");
    for (size_t p = 0; p < 6; ++p) EXPECT_NEAR(got[p] / want[p], 1.0, 2e-3) << fixture << " point " << p + 1;
  }
}

TEST(OrbitalRun, LocalIonisationOfWaterIsAWeightedAverage) {
  const std::vector<double> got = property_at_points("water", "locali");
  ASSERT_EQ(got.size(), 6u);
  const std::vector<double>& want = psi4_values("water locali");
  const std::vector<double>& e = psi4_values("water energies");
  for (size_t p = 0; p < 6; ++p) {
    EXPECT_NEAR(got[p] / want[p], 1.0, 2e-3) << "point " << p + 1;
    EXPECT_GE(got[p], -e[4] * 27.212 * (1 - 1e-6));
    EXPECT_LE(got[p], -e[0] * 27.212 * (1 + 1e-6));
  }
}

// H2 from the engine: one doubly occupied orbital, so the ratio is |e1|
// 27.212 wherever there is density, and the missing value 6 A away.
TEST(OrbitalRun, LocalIonisationOfHydrogenIsItsOrbitalEnergy) {
  TestJob job;
  job.write(".ovinput", "RHF STO-3G\nHydrogen\n0 1\nH 0 0 0\nH 0 0 0.7408\nENDCART\n");
  const std::string command = "cd '" + job.dir() + "' && ORVANE_STATUS_FILE='" + job.dir() + "/status' '" +
                              ORBITALIS_PATH "' '*PATH*" + job.base() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string points = read_file(std::string(GRID_TESTDATA) + "/points.txt");
  points.replace(0, 1, "7");
  if (points.back() != '\n') points += '\n';
  points += "0.0 6.0 0.0\n";
  write_file(job.dir() + "/points.txt", points);
  write_request(job, 1, "readsurface=points.txt[ascii] property=locali writesurface=ip_ascii pending");
  EXPECT_EQ(run_isosurf_in(job), std::make_pair(0, 0xA5000000u)) << read_file(job.base() + ".txt");
  const std::vector<double> got = mapped_values_with_missing(read_file(job.dir() + "/job_ip.sur"));
  ASSERT_EQ(got.size(), 7u) << read_file(job.base() + ".txt");
  const double want = psi4_values("h2 locali")[0];
  EXPECT_NEAR(want, 0.5782228923 * 27.212, 1e-6);
  for (size_t p = 0; p < 6; ++p) EXPECT_NEAR(got[p] / want, 1.0, 1e-5) << "point " << p + 1;
  EXPECT_TRUE(std::isnan(got[6])) << got[6];
}

}  // namespace
}  // namespace ov::graphics
