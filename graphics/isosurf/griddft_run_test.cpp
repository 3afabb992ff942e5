// isosurf over numerical-basis archives: a hydrogen atom (basis word "DN*",
// UHF doublet, 1s and 2s) written by tools/dftbasis/dftbasis.py --archive,
// with the basis file graphics/grid/testdata/DFT99.ovp beside a copy of the
// program.  Figures are the closed forms tools/dftbasis/closed_forms.py
// prints: rho = e^-2r/pi, psi1s = e^-r/sqrt(pi), the potential
// 627.51 (1 + 1/r) e^-2r and, with a Gaussian charge component of exponent
// 2, 627.51 erf(sqrt(2) r)/r less.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/isosurf/test_gfile.h"
#include "graphics/isosurf/test_grid_runs.h"
#include "graphics/isosurf/test_job.h"
#include "graphics/isosurf/test_mesh.h"

namespace ov::graphics {
namespace {

using std::numbers::pi;
using testing::decode_graphics_file;
using testing::decoded_file;
using testing::read_file;
using testing::TestJob;
using testing::text_point_rows;
using testing::write_file;
using testing::write_request;

const std::vector<double> kRadii = {0.5, 1.0, 2.0, 3.0};

class DftRun : public ::testing::Test {
 protected:
  // A fresh installation folder: the program and the basis file.
  DftRun() {
    const std::string install = job.dir() + "/install";
    std::filesystem::create_directory(install);
    std::filesystem::copy_file(ISOSURF_PATH, install + "/isosurf");
    std::filesystem::copy_file(std::string(GRID_TESTDATA) + "/DFT99.ovp", install + "/DFT99.ovp");
    program = install + "/isosurf";
  }
  void use(const char* fixture) const { job.use_fixture(fixture); }
  // An archive variant the generator writes, with the plain fixture's input.
  void use_variant(const char* name) const {
    const std::string command = "/usr/bin/python3 '" DFTBASIS_SCRIPT "' --archive " + std::string(name) + " '" +
                                job.base() + ".ovarchive'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::copy_file(std::string(TESTDATA) + "/hydrogen_dn.ovinput", job.base() + ".ovinput");
  }
  // pts.txt: points on the z axis at these distances (bohr), in Angstrom.
  void points(const std::vector<double>& radii) {
    point_count = radii.size();
    std::string text = std::to_string(radii.size()) + "\n";
    char line[96];
    for (double r : radii) {
      std::snprintf(line, sizeof line, "0.0 0.0 %.10f\n", r / kBohrPerAngstrom);
      text += line;
    }
    write_file(job.dir() + "/pts.txt", text);
  }
  void request(int tag, const std::string& text) const { write_request(job, tag, text); }
  std::pair<int, uint32_t> run() const { return testing::run_isosurf_in(job, program); }
  std::string output() const { return read_file(job.base() + ".txt"); }
  decoded_file result(int tag) const {
    return decode_graphics_file(read_file(job.base() + "_" + std::to_string(tag) + ".ovgraphic"));
  }
  // The distances (bohr) and values of a written text point list.
  std::vector<std::pair<double, double>> mapped(const std::string& name) const {
    std::vector<std::pair<double, double>> v;
    for (const auto& row : text_point_rows(read_file(job.dir() + "/" + name)))
      if (row.size() >= 4)
        v.push_back({std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]) * kBohrPerAngstrom, row[3]});
    return v;
  }
  // Values mapped onto pts.txt by `property`, checked against want(r).
  template <class F>
  void expect_mapped(const std::string& property, F want, double tolerance, const std::string& extra = "") {
    request(1, "readsurface=pts.txt[ascii] property=" + property + " " + extra + "writesurface=out_ascii pending");
    EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
    const auto got = mapped("job_out.sur");
    ASSERT_EQ(got.size(), point_count) << output();
    for (const auto& [r, value] : got) {
      const double w = want(r);
      EXPECT_NEAR(value, w, tolerance * std::fabs(w)) << property << " at r = " << r;
    }
  }

  TestJob job;
  std::string program;
  size_t point_count = 0;
};

double rho(double r) { return std::exp(-2 * r) / pi; }
double phi1(double r) { return std::exp(-r) / std::sqrt(pi); }
double phi2(double r) { return (1 - r / 2) * std::exp(-r / 2) / std::sqrt(8 * pi); }

TEST_F(DftRun, DensityAtListedPoints) {
  use("hydrogen_dn");
  points({0.5, 1.0, 2.0, 3.0, 0.0});
  request(1, "readsurface=pts.txt[ascii] property=density writesurface=rho_ascii pending");
  EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
  const auto got = mapped("job_rho.sur");
  ASSERT_EQ(got.size(), 5u) << output();
  const double want[4] = {0.11709966, 0.043078559, 5.8300489e-3, 7.8901132e-4};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(rho(got[k].first), want[k], 2e-6 * want[k]);
    EXPECT_NEAR(got[k].second, rho(got[k].first), 1e-5 * want[k]) << kRadii[k];
  }
  EXPECT_NEAR(got[4].second, 1 / pi, 1e-3 / pi);
}

// The UHF density of the (0.6, 0.8) orbital counts the off-diagonal element
// twice: (0.6 phi1 + 0.8 phi2)^2 = 0.089118929, 0.029903538, 2.0988176e-3;
// once-counted it would be off by 0.48 phi1 phi2.
TEST_F(DftRun, MixedOrbitalDensity) {
  use("hydrogen_dn_mixed");
  points({0.5, 1.0, 2.0});
  expect_mapped("density", [](double r) { return std::pow(0.6 * phi1(r) + 0.8 * phi2(r), 2); }, 1e-5);
}

TEST_F(DftRun, DensityGradientAndOrbital) {
  use("hydrogen_dn");
  points(kRadii);
  expect_mapped("densityg", [](double r) { return 2 * rho(r); }, 1e-5);
  expect_mapped("mo1", [](double r) { return phi1(r); }, 1e-5);
}

// 159^3 nodes of 0.1 bohr: the density sums to one electron, as the exact
// function summed on the same nodes does.
TEST_F(DftRun, VolumeHoldsOneElectron) {
  use("hydrogen_dn");
  request(1, "volume=density size=3.5 resolution=0.1 cutoff=100000 pending");
  EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
  const decoded_file v = result(1);
  ASSERT_TRUE(v.ok) << output();
  EXPECT_EQ(v.nx, 159);
  EXPECT_EQ(v.ny, 159);
  EXPECT_EQ(v.nz, 159);
  const double h = v.step * kBohrPerAngstrom;
  double sum = 0, exact = 0;
  size_t k = 0;
  for (int iz = 0; iz < v.nz; ++iz)
    for (int iy = 0; iy < v.ny; ++iy)
      for (int ix = 0; ix < v.nx; ++ix, ++k) {
        const double x = v.origin[0] * kBohrPerAngstrom + ix * h, y = v.origin[1] * kBohrPerAngstrom + iy * h,
                     z = v.origin[2] * kBohrPerAngstrom + iz * h;
        exact += rho(std::sqrt(x * x + y * y + z * z));
        sum += v.values[k];
      }
  EXPECT_NEAR(sum * h * h * h, 1.0, 1e-3);
  EXPECT_NEAR(sum / exact, 1.0, 1e-4);
}

// The 0.002 surface is the sphere r = 2.53494 bohr (1.34143 Angstrom,
// area 22.612 Angstrom^2); exact normals agree with the estimated ones.
TEST_F(DftRun, IsoDensitySphere) {
  use("hydrogen_dn");
  decoded_file runs[2];
  for (int exact = 0; exact < 2; ++exact) {
    request(1, std::string("surface=density resolution=0.1 ") + (exact ? "exact " : "") + "pending");
    EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
    runs[exact] = result(1);
    ASSERT_TRUE(runs[exact].ok) << output();
  }
  const testing::decoded_surface& a = runs[0].surfaces.at(0);
  const testing::decoded_surface& b = runs[1].surfaces.at(0);
  ASSERT_GT(a.x.size(), 100u);
  const mesh_summary m = summarise_strips(a.meshes, a.x.data(), a.y.data(), a.z.data());
  EXPECT_TRUE(m.closed);
  EXPECT_NEAR(m.area, 22.612, 0.01 * 22.612);
  ASSERT_EQ(a.x, b.x);
  double dot = 0, outward = 0;
  for (size_t k = 0; k < a.x.size(); ++k) {
    dot += double{a.nx[k]} * b.nx[k] + double{a.ny[k]} * b.ny[k] + double{a.nz[k]} * b.nz[k];
    const double r = std::sqrt(double{b.x[k]} * b.x[k] + double{b.y[k]} * b.y[k] + double{b.z[k]} * b.z[k]);
    outward += (b.nx[k] * b.x[k] + b.ny[k] * b.y[k] + b.nz[k] * b.z[k]) / r;
  }
  EXPECT_GT(dot / static_cast<double>(a.x.size()), 0.995);
  // Both sets point the same way: the exact ones are not inverted.
  EXPECT_GT(std::fabs(outward / static_cast<double>(b.x.size())), 0.99);
}

TEST_F(DftRun, PotentialOfTheFreeAtom) {
  use("hydrogen_dn");
  points(kRadii);
  expect_mapped("elpot", [](double r) { return 627.51 * (1 + 1 / r) * std::exp(-2 * r); }, 1e-3);
}

// With the Gaussian charge the values fall by 627.51 erf(sqrt(2) r)/r:
// 856.789, 598.958, 313.735, 209.170 (math.erf); a second potential request
// of the same run uses the loaded section.
TEST_F(DftRun, PotentialWithAGaussianChargeComponent) {
  use("hydrogen_dn_gauss");
  points(kRadii);
  request(1, "readsurface=pts.txt[ascii] property=elpot writesurface=v_ascii pending");
  request(2, "readsurface=pts.txt[ascii] property=elpot writesurface=w_ascii pending");
  EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
  const double fall[4] = {856.788966, 598.958129, 313.735126, 209.170000};
  for (const char* name : {"job_v.sur", "job_w.sur"}) {
    const auto got = mapped(name);
    ASSERT_EQ(got.size(), 4u) << output();
    for (size_t k = 0; k < 4; ++k) {
      const double r = got[k].first;
      const double free_atom = 627.51 * (1 + 1 / r) * std::exp(-2 * r);
      EXPECT_NEAR(free_atom - got[k].second, fall[k], 1e-3 * fall[k]) << name << " r = " << r;
    }
  }
}

// Forward differences of the numerical potential with h = 0.002 bohr:
// -627.51 e^-2r (2 + 2/r + 1/r^2) = -2308.48, -424.621, -37.3531 within 1%
// (the nuclei alone would give -2510.04, -627.51, -156.878).
TEST_F(DftRun, PotentialGradientByDifferences) {
  use("hydrogen_dn");
  points({0.5, 1.0, 2.0});
  request(1, "readsurface=pts.txt[ascii] property=elpotg resolution=0.02 writesurface=g_ascii pending");
  EXPECT_EQ(run(), std::make_pair(0, 0xA5000000u)) << output();
  const auto got = mapped("job_g.sur");
  ASSERT_EQ(got.size(), 3u) << output();
  const double want[3] = {-2308.48, -424.621, -37.3531};
  for (size_t k = 0; k < 3; ++k) {
    const double r = got[k].first;
    EXPECT_NEAR(-627.51 * std::exp(-2 * r) * (2 + 2 / r + 1 / (r * r)), want[k], 1e-4 * std::fabs(want[k]));
    EXPECT_NEAR(got[k].second, want[k], 0.01 * std::fabs(want[k])) << r;
  }
}

// Damaged POTENTIAL sections end the run; the status record says how.
TEST_F(DftRun, SectionFailuresEndTheRun) {
  struct Case {
    const char* archive;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"moved", 1, "tpotlio: the archive needs to be regenerated for consistency\n"
                   "  Reason for exit: Internal DFT error; archive inconsistent\n"},
      {"no-section", 2, "tpotlsp: keyword POTENTIAL not found in archive file"},
      {"two-atoms", 2, "in reading POTENTIAL 1"},
      {"cut", 2, "in reading archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    std::filesystem::remove(job.base() + ".ovarchive");
    std::filesystem::remove(job.base() + ".ovinput");
    use_variant(c.archive);
    points(kRadii);
    request(1, "readsurface=pts.txt[ascii] property=elpot writesurface=v_ascii pending");
    EXPECT_EQ(run(), std::make_pair(c.code, 0xA5000000u | static_cast<uint32_t>(c.code)));
    EXPECT_NE(output().find(c.text), std::string::npos) << output();
  }
}

}  // namespace
}  // namespace ov::graphics
