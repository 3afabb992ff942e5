// The built isosurf computing requests over the engine's water archive, run
// in the job's folder as the job driver runs it, its results decoded from
// the files.  The grids are read-in closed forms, so every figure is known:
// f = x^2 + y^2 + z^2 (Angstrom^2) over -3..3 Angstrom in steps of 0.1.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "graphics/common/exit.h"
#include "graphics/isosurf/isosurf.h"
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
using testing::write_file;

constexpr int kNodes = 61;  // -3.0, -2.9, ..., 3.0 Angstrom
double node(int i) { return -3.0 + 0.1 * i; }

// A text grid file of g(x, y, z) over the sphere grid's nodes, origin
// shifted by `shift` steps along x.
std::string text_grid(const std::function<double(double, double, double)>& g, int shift = 0) {
  std::string t;
  char line[128];
  const double lo = node(shift), hi = node(kNodes - 1 + shift);
  std::snprintf(line, sizeof line, "%f %f %f %d\n", lo, hi, 0.1, kNodes);
  t += line;
  std::snprintf(line, sizeof line, "%f %f %f %d\n", -3.0, 3.0, 0.1, kNodes);
  t += line;
  t += line;
  int on_line = 0;
  for (int k = 0; k < kNodes; ++k)
    for (int j = 0; j < kNodes; ++j)
      for (int i = 0; i < kNodes; ++i) {
        // Eight to a line: the reader takes lines of up to 105 characters.
        std::snprintf(line, sizeof line, "%f%s", g(node(i + shift), node(j), node(k)), ++on_line == 8 ? "\n" : " ");
        if (on_line == 8) on_line = 0;
        t += line;
      }
  return t + "\n";
}

double sphere(double x, double y, double z) { return x * x + y * y + z * z; }

std::string request_form(const std::string& text) {
  std::string bytes = "Quorvel PC" + std::string(20, '\0') + text;
  bytes.resize(150, '\0');
  return bytes;
}

struct ProgramRun {
  int status;                      // exit status, -1 for a signal
  std::optional<uint32_t> record;  // the status record
};

// The engine's water job, made once per test program and copied into each
// job folder.  Its folder goes at the end of the tests, never at the exit of
// a death test's child.
TestJob* g_engine = nullptr;
struct EngineFolder : ::testing::Environment {
  void TearDown() override { delete g_engine; }
};
::testing::Environment* const g_engine_folder = ::testing::AddGlobalTestEnvironment(new EngineFolder);

const std::string& engine_water() {
  if (!g_engine) g_engine = new TestJob;
  TestJob& engine = *g_engine;
  static const bool made = [&engine] {
    std::filesystem::copy_file(std::string(TESTDATA) + "/../../../examples/water.ovinput", engine.base() + ".ovinput");
    const std::string command = "ORVANE_STATUS_FILE='" + engine.dir() + "/status' '" ORBITALIS_PATH "' '*PATH*" +
                                engine.base() + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }();
  EXPECT_TRUE(made);
  return engine.base();
}

class IsosurfRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* suffix : {".ovarchive", ".ovinput"})
      std::filesystem::copy_file(engine_water() + suffix, job.base() + suffix);
  }
  void file(const std::string& name, const std::string& text) const { write_file(job.dir() + "/" + name, text); }
  std::string read(const std::string& name) const { return read_file(job.dir() + "/" + name); }
  void request(int tag, const std::string& text) const {
    file("job_" + std::to_string(tag) + ".ovgraphic", request_form(text));
  }
  decoded_file result(int tag) const { return decode_graphics_file(read("job_" + std::to_string(tag) + ".ovgraphic")); }
  std::string output() const { return read("job.txt"); }
  // isosurf in the job folder, names in requests relative to it; an address
  // space limit (bytes) applies to the child alone.
  ProgramRun run(rlim_t address_space = 0) const {
    const std::string status = job.dir() + "/status";
    std::remove(status.c_str());
    const std::string arg = "*PATH*" + job.base();
    // Everything the child needs is made before the fork: between fork and
    // exec it calls only async-signal-safe functions.
    std::vector<std::string> env = {"ORVANE_STATUS_FILE=" + status, "OPENBLAS_NUM_THREADS=1"};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "ORVANE_STATUS_FILE=", 19) != 0 && std::strncmp(*e, "OPENBLAS_NUM_THREADS=", 21) != 0)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char program[] = "isosurf";
    std::vector<char> path(arg.begin(), arg.end());
    path.push_back('\0');
    char* argv[] = {program, path.data(), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(job.dir().c_str()) != 0) _exit(120);
      if (address_space) {
        const rlimit limit{address_space, address_space};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(121);
      }
      execve(ISOSURF_PATH, argv, envp.data());
      _exit(122);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ov::platform::read_status_file(status)};
  }

  TestJob job;
};

// Item by item: the grid read in, its surface at f = 4 (a sphere of radius
// 2 Angstrom) with estimated normals, the request file overwritten and the
// request table.
TEST_F(IsosurfRun, SphereFromAReadInGrid) {
  file("sphere.txt", text_grid(sphere));
  request(1, "Grid1: readvolume=sphere.txt[ascii]");
  request(2, "S1: surface=Grid1 value=4.0 pending");
  const ProgramRun r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.record, 0xA5000000u);
  const decoded_file d = result(2);
  ASSERT_TRUE(d.ok) << output();
  EXPECT_EQ(d.signature, "su_marchPC");
  EXPECT_EQ(d.title, "s1: surface=grid1 value=4.0 completed");
  EXPECT_EQ(d.atomic_numbers, (std::vector<int32_t>{8, 1, 1}));
  ASSERT_EQ(d.coordinates.size(), 9u);
  EXPECT_NEAR(d.coordinates[4], 0.757, 1e-4);  // the first hydrogen's y, Angstrom

  const testing::decoded_surface& s = d.surfaces[0];
  ASSERT_FALSE(s.x.empty());
  const mesh_summary m = summarise_strips(s.meshes, s.x.data(), s.y.data(), s.z.data());
  EXPECT_TRUE(m.closed);
  EXPECT_NEAR(m.area, 4 * std::numbers::pi * 4.0, 0.01 * 50.265);
  double worst = 1;
  for (size_t p = 0; p < s.x.size(); ++p) {
    const double r = std::sqrt(s.x[p] * s.x[p] + s.y[p] * s.y[p] + s.z[p] * s.z[p]);
    EXPECT_NEAR(r, 2.0, 0.02);
    // Estimated normals follow +grad f; the file holds them negated.
    worst = std::min(worst, -(s.nx[p] * s.x[p] + s.ny[p] * s.y[p] + s.nz[p] * s.z[p]) / r);
  }
  EXPECT_GT(worst, 0.99);

  const std::string text = output();
  EXPECT_NE(text.find("\nSurface    Type        Property    S.mo P.mo Resolution  Value   Size   Time\n\n"
                      "    2    Grid op.                               0.500    4.000  2.000 "),
            std::string::npos)
      << text;
  EXPECT_EQ(read("job_1.ovgraphic"), request_form("Grid1: readvolume=sphere.txt[ascii]"));
}

// Requests that fail or make nothing: each is told, the run goes on and the
// exit code stays 0.
TEST_F(IsosurfRun, FailuresLeaveTheExitCodeZero) {
  file("sphere.txt", text_grid(sphere));
  request(1, "surface=lipo pending");
  request(2, "surface=extreme1+2 pending");
  request(3, "surface=bhomo pending");
  request(4, "x=-100~100 y=-100~100 z=-100~100 resolution=0.01 volume=density pending");
  request(5, "Grid1: readvolume=sphere.txt[ascii]");
  request(6, "surface=Grid1 value=4.0 pending");
  const ProgramRun r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.record, 0xA5000000u);
  const std::string text = output();
  EXPECT_NE(text.find("\nLipophilic potential calculation not supported\nUnable to process Request # 1, err=7\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(read("job_1.ovgraphic").rfind("Quorvel PC", 0), 0u);
  EXPECT_NE(text.find("\nDensity Extrema Search (1) not implemented\n.\nExtrema Surfaces not implemented\n."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Request # 2, err="), std::string::npos);
  EXPECT_EQ(read("job_2.ovgraphic"), request_form("surface=extreme1+2 pending"));
  EXPECT_NE(text.find("\nUndefined label (bhomo)\nUnable to process Request # 3, err=17\n"), std::string::npos)
      << text;
  const size_t refused = text.find(" Too many grid points required.");
  ASSERT_NE(refused, std::string::npos) << text;
  EXPECT_NE(text.find("\nUnable to create grid in graphical object\nUnable to process Request # 4, err=2\n", refused),
            std::string::npos)
      << text;
  EXPECT_EQ(result(6).signature, "su_marchPC");
  EXPECT_EQ(text.find("Request # 6, err="), std::string::npos);
}

// 600 x 600 x 600 points are allowed, but their values alone need 864 MB:
// under a 512 MB address space the grid cannot be made, and the request
// after it still runs.
TEST_F(IsosurfRun, HugeGridUnderAnAddressSpaceLimit) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
  // 317.24 Angstrom is 599.497 bohr: 600 points in steps of 1 bohr.
  request(1, "x=0~317.24 y=0~317.24 z=0~317.24 resolution=1.0 volume=density pending");
  request(2, "surface=extreme1+2 pending");
  const ProgramRun r = run(rlim_t{512} << 20);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.record, 0xA5000000u);
  const std::string text = output();
  EXPECT_EQ(text.find("Too many grid points"), std::string::npos) << text;
  EXPECT_NE(text.find("\nUnable to create grid in graphical object\nUnable to process Request # 1, err=2\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Extrema Surfaces not implemented"), std::string::npos) << text;
}

// Point lists take the read-in grid's values at their points.
TEST_F(IsosurfRun, SamplingAtListedPoints) {
  file("sphere.txt", text_grid(sphere));
  // Ten interior nodes (indices along x, y, z), away from f = 0.
  const int nodes[10][3] = {{1, 1, 1},   {59, 59, 59}, {30, 30, 31}, {10, 20, 30}, {45, 5, 17},
                            {33, 58, 2}, {12, 12, 50}, {29, 31, 40}, {1, 59, 30}, {50, 40, 30}};
  std::string list = "10\n";
  for (const auto& n : nodes) {
    char line[96];
    std::snprintf(line, sizeof line, "%f %f %f\n", node(n[0]), node(n[1]), node(n[2]));
    list += line;
  }
  file("nodes.txt", list);
  file("far.txt", "2\n0.5 0.5 0.5\n3.5 0 0\n");
  request(1, "Grid1: readvolume=sphere.txt[ascii]");
  request(2, "readsurface=nodes.txt[ascii] property=Grid1 writesurface=vals_ascii pending");
  request(3, "readsurface=far.txt[ascii] property=Grid1 writesurface=far_ascii pending");
  request(4, "readsurface=nodes.txt[ascii] property=Nogrid writesurface=none_ascii pending");
  request(5, "readsurface=nodes.txt[ascii] property=Grid1.+.Grid1 writesurface=sum_ascii pending");
  request(6, "readsurface=nodes.txt[ascii] property=Grid1.r.Grid1 writesurface=r_ascii pending");
  const ProgramRun r = run();
  EXPECT_EQ(r.status, 0);
  const auto rows = testing::text_point_rows(read("job_vals.sur"));
  ASSERT_EQ(rows.size(), 10u) << output();
  for (size_t p = 0; p < rows.size(); ++p) {
    ASSERT_EQ(rows[p].size(), 4u);
    const double f = sphere(node(nodes[p][0]), node(nodes[p][1]), node(nodes[p][2]));
    EXPECT_NEAR(rows[p][3], f, 1e-5 * f) << p;
  }
  const std::string text = output();
  EXPECT_NE(text.find("\nGrid-mapping failed (6)\nUnable to process Request # 3, err=7\n"), std::string::npos)
      << text;
  EXPECT_FALSE(std::filesystem::exists(job.dir() + "/job_far.sur"));
  // No object carries the label: the sampler's 17, the request's 7.
  EXPECT_NE(text.find("\nGrid-mapping failed (17)\nUnable to process Request # 4, err=7\n"), std::string::npos)
      << text;
  EXPECT_FALSE(std::filesystem::exists(job.dir() + "/job_none.sur"));
  // Properties combine point by point; the comparisons do not map.
  const auto sums = testing::text_point_rows(read("job_sum.sur"));
  ASSERT_EQ(sums.size(), 10u);
  for (size_t p = 0; p < sums.size(); ++p) EXPECT_NEAR(sums[p][3], 2 * rows[p][3], 1e-6 * rows[p][3]) << p;
  EXPECT_NE(text.find("\nLocal correlation cannot be mapped directly\nUnable to process Request # 6, err=7\n"),
            std::string::npos)
      << text;
}

// Local correlation and similarity, differences and quotients of read-in
// grids, each checked on the whole grid list it writes.
TEST_F(IsosurfRun, VolumeComparisonsAndCombinations) {
  file("sphere.txt", text_grid(sphere));
  file("double.txt", text_grid([](double x, double y, double z) { return 2 * sphere(x, y, z); }));
  file("shifted.txt", text_grid(sphere, 1));
  request(1, "Grid1: readvolume=sphere.txt[ascii]");
  request(2, "Grid2: readvolume=double.txt[ascii]");
  request(3, "Grid3: readvolume=shifted.txt[ascii]");
  request(4, "V: volume=Grid1.r.Grid1 writevolume=c_ascii pending");
  request(5, "volume=Grid1.p.Grid2 writevolume=p_ascii pending");
  request(6, "volume=Grid1.r.Grid3 writevolume=bad_ascii pending");
  request(7, "volume=Grid1 writevolume=g1_ascii pending");
  request(8, "Z: volume=Grid1.-.Grid1 writevolume=z_ascii pending");
  request(9, "volume=Grid1./.Z writevolume=q_ascii pending");
  const ProgramRun r = run();
  EXPECT_EQ(r.status, 0);
  const std::string text = output();
  const size_t all = size_t{kNodes} * kNodes * kNodes;

  const decoded_file v = result(4);
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(v.signature, "volume  PC");
  EXPECT_EQ(v.nx, kNodes);
  const auto c = testing::text_grid_values(read("job_c.sur"));
  ASSERT_EQ(c.size(), all) << text;
  double off = 0;
  for (double x : c) off = std::max(off, std::abs(x - 1));
  EXPECT_LT(off, 1e-6);

  const auto p = testing::text_grid_values(read("job_p.sur"));
  ASSERT_EQ(p.size(), all);
  const size_t origin = (size_t{30} * kNodes + 30) * kNodes + 30;
  for (size_t i = 0; i < all; ++i) {
    if (i == origin)
      EXPECT_EQ(p[i], 0.0);
    else if (std::abs(p[i] - 0.5) > 1e-6)
      ADD_FAILURE() << i << " " << p[i];
  }

  EXPECT_NE(text.find("\nUnable to calculate local correlation\nUnable to process Request # 6, err=7\n"),
            std::string::npos)
      << text;
  EXPECT_FALSE(std::filesystem::exists(job.dir() + "/job_bad.sur"));
  const auto g1 = testing::text_grid_values(read("job_g1.sur"));
  ASSERT_EQ(g1.size(), all);
  for (int k = 0; k < kNodes; k += 6)
    for (int j = 0; j < kNodes; j += 5)
      for (int i = 0; i < kNodes; i += 4) {
        const double f = sphere(node(i), node(j), node(k));
        EXPECT_NEAR(g1[(size_t(k) * kNodes + j) * kNodes + i], f, 1e-6 + 1e-6 * f);
      }

  for (const char* name : {"job_z.sur", "job_q.sur"}) {
    const auto z = testing::text_grid_values(read(name));
    ASSERT_EQ(z.size(), all) << name;
    for (double x : z) ASSERT_EQ(x, 0.0) << name;
  }
}

// With the stop flag already set every processable request is refused with
// 14 until the first slot without one; the run ends with 14.
TEST(IsosurfDeathTest, StopFlagRefusesEveryRequest) {
  TestJob job;
  for (const char* suffix : {".ovarchive", ".ovinput"})
    std::filesystem::copy_file(engine_water() + suffix, job.base() + suffix);
  for (int tag = 1; tag <= 3; ++tag)
    write_file(job.base() + "_" + std::to_string(tag) + ".ovgraphic", request_form("surface=density pending"));
  write_file(job.base() + "_4.ovgraphic", request_form("s4: surface=density completed"));
  write_file(job.base() + "_5.ovgraphic", request_form("surface=density pending"));
  const std::string status = job.dir() + "/status";
  const std::string arg = "*PATH*" + job.base();
  char program[] = "isosurf";
  std::vector<char> path(arg.begin(), arg.end());
  path.push_back('\0');
  char* argv[] = {program, path.data(), nullptr};
  EXPECT_EXIT(
      {
        setenv("ORVANE_STATUS_FILE", status.c_str(), 1);
        request_stop(0, 0, 0);
        graphics_main(2, argv);
      },
      ::testing::ExitedWithCode(14), "");
  EXPECT_EQ(ov::platform::read_status_file(status), 0xA500000Eu);
  const std::string text = read_file(job.base() + ".txt");
  for (int n = 1; n <= 3; ++n)
    EXPECT_NE(text.find("\nUnable to process Request # " + std::to_string(n) + ", err=14\n"), std::string::npos)
        << text;
  EXPECT_EQ(text.find("Request # 5"), std::string::npos) << text;
  EXPECT_EQ(text.find("Density calculation failed"), std::string::npos) << text;
  EXPECT_NE(text.find("  Reason for exit: No Message Returned\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace ov::graphics
