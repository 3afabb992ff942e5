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

// gtest builds a new fixture object for each test, so each test starts with its own job. The
// helpers share that job, and the order matters: put the input files in place, write the numbered
// requests, run, then decode the results.
class DensityRun : public ::testing::Test {
 protected:
  // The fixture's archive and input as job.*.
  void use(const char* fixture) const { job.use_fixture(fixture); }
  void request(int tag, const std::string& text) const { write_request(job, tag, text); }
  // The tag ties a request to its result: request 2 is read back from the job's base name plus
  // _2.ovgraphic. Callers test ok before they use the decoded fields.
  decoded_file result(int tag) const {
    return decode_graphics_file(read_file(job.base() + "_" + std::to_string(tag) + ".ovgraphic"));
  }
  std::string read(const std::string& name) const { return read_file(job.dir() + "/" + name); }
  std::string output() const { return read_file(job.base() + ".txt"); }
  std::pair<int, uint32_t> run() const { return run_isosurf_in(job); }
  // Sum of a volume's values times the cell volume (bohr^3).
  static double integral(const decoded_file& v, double step_bohr) {
    // The sum is kept in double because the terms are many and mostly small: the water grid below
    // has 165 x 171 x 165 = 4655475 values, too many for a float total to hold to 1e-3.
    double sum = 0;
    for (float x : v.values) sum += x;
    return sum * step_bohr * step_bohr * step_bohr;
  }

  TestJob job;
};

TEST_F(DensityRun, WaterGridHoldsTenElectrons) {
  use("water");
  // The resolution is passed on to integral() unchanged, so here it counts as bohr. One cell is
  // 0.07^3 = 3.43e-4 bohr^3, so ten electrons need the values to add up to about 29155.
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
  // One run serves both requests, so the two volumes come from the same archive and are told apart
  // only by their tags.
  const decoded_file spin = result(1), density = result(2);
  ASSERT_TRUE(spin.ok && density.ok) << output();
  // The file's step is Angstrom.
  EXPECT_NEAR(integral(spin, spin.step * kBohrPerAngstrom), 1.0, 1e-3);
  // Methyl has 6 + 3 = 9 electrons, five of one spin and four of the other. The density therefore
  // integrates to 9 and the spin density to 5 - 4 = 1.
  EXPECT_NEAR(integral(density, density.step * kBohrPerAngstrom), 9.0, 1e-3);
}

// readsurface= of the six points, the density (or spin) mapped on them and
// written as text: the rows are x, y, z (Angstrom) and the value.
std::vector<double> mapped_values(const std::string& text) {
  std::vector<double> v;
  // Rows with fewer than four columns are dropped without a message, so the result can be shorter
  // than the file. Callers compare its size with the expected count before they index it by point.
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
    // Each case gets its own job instead of the fixture's, so a surface file left by one molecule
    // cannot be read as the result of the next.
    TestJob one;
    one.use_fixture(c.fixture);
    std::filesystem::copy_file(std::string(GRID_TESTDATA) + "/points.txt", one.dir() + "/points.txt");
    write_request(one, 1, std::string("readsurface=points.txt[ascii] property=") + c.property +
                              " writesurface=rho_ascii pending");
    EXPECT_EQ(run_isosurf_in(one), std::make_pair(0, 0xA5000000u)) << c.fixture;
    // The output name is the job's base name, an underscore and the word given to writesurface=
    // without its _ascii ending: rho_ascii becomes job_rho.sur.
    const std::vector<double> got = mapped_values(read_file(one.dir() + "/job_rho.sur"));
    ASSERT_EQ(got.size(), 6u) << c.fixture << read_file(one.base() + ".txt");
    const std::vector<double> want = psi4_values(std::string(c.key) + " " + c.property);
    // The density scales the tolerance for the spin too, because a spin value can be small or
    // negative where the density is not. At methyl's sixth point the density is about 0.205, which
    // allows an error of 2e-4 * 0.205 = 4.1e-5.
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
  // The mesh is already decoded into s, so the comparisons below no longer need this file.
  std::remove((job.base() + "_1.ovgraphic").c_str());
  EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
  const std::vector<double> values = mapped_values(read("job_w.sur"));
  // Vertices and mapped values must match one to one; a different count would mean that points
  // were lost or added on the way through the text file.
  ASSERT_EQ(values.size(), mesh.x.size());
  double worst = 0;
  // The deviation is relative to the iso-value: a vertex with density 0.00203 is off by 0.015 and
  // passes, one with 0.00205 is off by 0.025 and fails.
  for (double v : values) worst = std::fmax(worst, std::fabs(v / 0.002 - 1.0));
  EXPECT_LT(worst, 0.02);
}

TEST_F(DensityRun, MoleculeWithoutBasisFunctionsFailsTheRequest) {
  // A mechanics archive: atoms, no wave function.
  job.write(".ovarchive", "T1\nT2\n   1   0   0   0   0   1   0   0 MMFF\nGEOMETRY\n  8  0.0  0.0  0.0\n");
  job.write(".ovinput", "MMFF\nO\n0 1\nO 0 0 0\nENDCART\n");
  request(1, "volume=density resolution=0.5 pending");
  // The returned pair is not looked at here; the test rests on the text output, which must hold
  // the reason, the failed calculation and the request number as consecutive lines.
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
  // The first line is a header and not a point, so it is read and dropped.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::vector<std::string> words;
    // The row is split into words first because stream extraction into a double does not reliably
    // accept "nan", whereas strtod below turns it into a NaN.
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
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed run is only
  // recorded here. The callers' size checks then stop the test before any indexing.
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
    // The tolerance is absolute because the orbital vanishes in its nodal plane, where a ratio
    // would divide by a number close to zero.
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
    // An average with non-negative weights lies between its smallest and largest terms. Water's
    // ten electrons fill five orbitals, so the limits are the magnitudes of energies 4 and 0,
    // turned from hartree into eV by 27.212. The 1e-6 leaves room for rounding.
    EXPECT_GE(got[p], -e[4] * 27.212 * (1 - 1e-6));
    EXPECT_LE(got[p], -e[0] * 27.212 * (1 + 1e-6));
  }
}

// H2 from the engine: one doubly occupied orbital, so the ratio is |e1|
// 27.212 wherever there is density, and the missing value 6 A away.
TEST(OrbitalRun, LocalIonisationOfHydrogenIsItsOrbitalEnergy) {
  TestJob job;
  job.write(".ovinput", "RHF STO-3G\nHydrogen\n0 1\nH 0 0 0\nH 0 0 0.7408\nENDCART\n");
  // Only an input file exists so far, so the engine must run first to produce the archive that
  // isosurf reads. Its status file goes into the job's directory.
  const std::string command = "cd '" + job.dir() + "' && ORVANE_STATUS_FILE='" + job.dir() + "/status' '" +
                              ORBITALIS_PATH "' '*PATH*" + job.base() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string points = read_file(std::string(GRID_TESTDATA) + "/points.txt");
  // The file starts with its point count as a single digit. It becomes 7 to match the row appended
  // below.
  points.replace(0, 1, "7");
  // Without a closing newline the new row would run on from the last point.
  if (points.back() != '\n') points += '\n';
  points += "0.0 6.0 0.0\n";
  write_file(job.dir() + "/points.txt", points);
  write_request(job, 1, "readsurface=points.txt[ascii] property=locali writesurface=ip_ascii pending");
  EXPECT_EQ(run_isosurf_in(job), std::make_pair(0, 0xA5000000u)) << read_file(job.base() + ".txt");
  const std::vector<double> got = mapped_values_with_missing(read_file(job.dir() + "/job_ip.sur"));
  ASSERT_EQ(got.size(), 7u) << read_file(job.base() + ".txt");
  const double want = psi4_values("h2 locali")[0];
  // This pins the reference itself, about 15.7346 eV, so an altered figure in the psi4 file cannot
  // carry the test along with it.
  EXPECT_NEAR(want, 0.5782228923 * 27.212, 1e-6);
  for (size_t p = 0; p < 6; ++p) EXPECT_NEAR(got[p] / want, 1.0, 1e-5) << "point " << p + 1;
  EXPECT_TRUE(std::isnan(got[6])) << got[6];
}

// Mean and smallest dot product of two normal sets over the same vertices.
std::pair<double, double> normal_agreement(const testing::decoded_surface& a, const testing::decoded_surface& b) {
  // The dot products pair normals by index, which means something only if both surfaces list the
  // same vertices in the same order.
  EXPECT_EQ(a.x, b.x);
  double sum = 0, least = 1;
  const size_t n = std::min(a.nx.size(), b.nx.size());
  for (size_t k = 0; k < n; ++k) {
    const double d = double{a.nx[k]} * b.nx[k] + double{a.ny[k]} * b.ny[k] + double{a.nz[k]} * b.nz[k];
    sum += d;
    least = std::fmin(least, d);
  }
  // Empty surfaces give a mean of 0, which fails the callers' lower limit, instead of a division
  // by zero.
  return {n ? sum / double(n) : 0.0, least};
}

class SurfaceNormalRun : public DensityRun {
 protected:
  // The surface of `text` with estimated normals, then with exact ones.
  std::pair<decoded_file, decoded_file> both(const std::string& text) {
    request(1, text + " pending");
    EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
    // This result has to be decoded before the next run, because the second request reuses tag 1
    // and so the same output file.
    const decoded_file estimated = result(1);
    request(1, text + " exact pending");
    EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
    return {estimated, result(1)};
  }
};

TEST_F(SurfaceNormalRun, WaterHomoLobesAndExactNormals) {
  use("water");
  const auto [estimated, exact] = both("surface=homo resolution=0.2");
  ASSERT_TRUE(estimated.ok && exact.ok) << output();
  EXPECT_EQ(exact.signature, "mo_marchPC");
  ASSERT_EQ(exact.surfaces.size(), 2u);
  double area[2];
  for (int k = 0; k < 2; ++k) {
    const testing::decoded_surface& s = exact.surfaces[size_t(k)];
    ASSERT_GT(s.x.size(), 50u) << k;
    const mesh_summary m = summarise_strips(s.meshes, s.x.data(), s.y.data(), s.z.data());
    EXPECT_TRUE(m.closed) << k;
    area[k] = m.area;
    // Each lobe on one side of the nodal plane x = 0.
    double mean_x = 0;
    for (float x : s.x) mean_x += x;
    // The magnitude is taken because either lobe may come first in the file.
    EXPECT_GT(std::fabs(mean_x / double(s.x.size())), 0.3) << k;
    const auto [mean, least] = normal_agreement(estimated.surfaces[size_t(k)], s);
    // For unit normals a mean of 0.995 corresponds to an angle of about 5.7 degrees. The limit on
    // the smallest product catches single normals that point the opposite way, which a mean could
    // hide.
    EXPECT_GT(mean, 0.995) << k;
    EXPECT_GE(least, 0.0) << k;
  }
  // The molecule is symmetric about the plane x = 0, so the lobes are mirror images with equal
  // areas.
  EXPECT_NEAR(area[0] / area[1], 1.0, 0.01);
  EXPECT_TRUE(exact.values.empty());
}

TEST_F(SurfaceNormalRun, DensityAndSpinExactNormalsAgreeWithEstimates) {
  const std::pair<const char*, const char*> cases[] = {
      {"water", "surface=density resolution=0.2"},
      {"methyl", "surface=spin value=-0.002 resolution=0.2"},
  };
  for (const auto& [fixture, text] : cases) {
    TestJob fresh;
    fresh.use_fixture(fixture);
    auto once = [&](const std::string& words) {
      write_request(fresh, 1, words + " pending");
      EXPECT_EQ(run_isosurf_in(fresh), std::make_pair(0, 0xA5000000u)) << fixture;
      return decode_graphics_file(read_file(fresh.base() + "_1.ovgraphic"));
    };
    // The declarators are evaluated from left to right, so the estimated surface is in memory
    // before the exact run writes to the same tag.
    const decoded_file estimated = once(text), exact = once(std::string(text) + " exact");
    ASSERT_TRUE(estimated.ok && exact.ok) << fixture;
    ASSERT_FALSE(exact.surfaces.empty());
    ASSERT_GT(exact.surfaces[0].x.size(), 50u) << fixture;
    const auto [mean, least] = normal_agreement(estimated.surfaces[0], exact.surfaces[0]);
    EXPECT_GT(mean, 0.995) << fixture;
    EXPECT_GE(least, 0.0) << fixture;
  }
}

// |grad rho| of a volume against central differences of the density volume
// of the same box, at nodes away from the nuclei.
TEST_F(DensityRun, DensityGradientVolumeMatchesDifferences) {
  use("water");
  // Both requests use the same box and resolution, so node (i, j, k) is the same place in both
  // volumes.
  request(1, "volume=densityg x=-1~1 y=-1~1 z=-1~1 resolution=0.05 cutoff=100000 pending");
  request(2, "volume=density x=-1~1 y=-1~1 z=-1~1 resolution=0.05 cutoff=100000 pending");
  EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
  const decoded_file g = result(1), rho = result(2);
  ASSERT_TRUE(g.ok && rho.ok) << output();
  ASSERT_EQ(g.nx, rho.nx);
  ASSERT_EQ(g.values.size(), rho.values.size());
  const int nx = g.nx, ny = g.ny, nz = g.nz;
  const double h = g.step * kBohrPerAngstrom;
  // The grid's origin in bohr from its first node; nuclei from the file.
  const double x0 = g.origin[0] * kBohrPerAngstrom, y0 = g.origin[1] * kBohrPerAngstrom,
               z0 = g.origin[2] * kBohrPerAngstrom;
  auto at = [&](const std::vector<float>& v, int i, int j, int k) {
    // x runs fastest, then y, then z. With nx = ny = 41, node (1, 2, 3) is at (3 * 41 + 2) * 41 +
    // 1 = 5126.
    return double{v[size_t((static_cast<int64_t>(k) * ny + j) * nx + i)]};
  };
  int checked = 0;
  double worst = 0;
  // The outermost nodes are left out on every axis because a central difference needs a neighbour
  // on both sides.
  for (int k = 1; k + 1 < nz; ++k)
    for (int j = 1; j + 1 < ny; ++j)
      for (int i = 1; i + 1 < nx; ++i) {
        const double x = x0 + i * h, y = y0 + j * h, z = z0 + k * h;
        bool near = false;
        for (size_t a = 0; a < g.atomic_numbers.size(); ++a) {
          const double dx = x - g.coordinates[3 * a] * kBohrPerAngstrom,
                       dy = y - g.coordinates[3 * a + 1] * kBohrPerAngstrom,
                       dz = z - g.coordinates[3 * a + 2] * kBohrPerAngstrom;
          // 0.49 is the square of 0.7 bohr. Closer to a nucleus the density changes too sharply
          // for differences over 2h to be a fair reference.
          if (dx * dx + dy * dy + dz * dz <= 0.49) near = true;
        }
        if (near) continue;
        const double gx = (at(rho.values, i + 1, j, k) - at(rho.values, i - 1, j, k)) / (2 * h);
        const double gy = (at(rho.values, i, j + 1, k) - at(rho.values, i, j - 1, k)) / (2 * h);
        const double gz = (at(rho.values, i, j, k + 1) - at(rho.values, i, j, k - 1)) / (2 * h);
        const double want = std::sqrt(gx * gx + gy * gy + gz * gz);
        worst = std::fmax(worst, std::fabs(at(g.values, i, j, k) / want - 1.0));
        ++checked;
      }
  // If nearly all nodes were skipped, worst would stay at 0 and the limit below would prove
  // nothing.
  EXPECT_GT(checked, 1000);
  EXPECT_LT(worst, 0.01);
}

}  // namespace
}  // namespace ov::graphics
