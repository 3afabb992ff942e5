// The initial Hessian and the frame rotations.  References: the archive
// written by gfortran (testdata/prev_water_archive.f90) and by the engine's
// own writer, numpy's R B R^T and R v (testdata/numpy_rotation_ref.py), and
// the widened single-precision constants worked out by hand.
#include "abinitio/optimise/gethes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "abinitio/frame/archive.h"
#include "abinitio/frame/exit.h"
#include "abinitio/optimise/testing/fixtures.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace fmt = ov::fmt;
using ov::opt::testing::fixture_dir;

const int32_t kWaterZ[3] = {8, 1, 1};
// A proper rotation with no diagonal element 1 (axis (1, 2, 2)/3, 0.7 rad).
std::vector<double> turn() { return ov::opt::testing::read_stepref(fixture_dir() + "/rotation.ref").at("R"); }
// Passing this as R makes chkrot_ report no rotation, so the archive tests that use it compare
// untouched elements.
const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Whole-line match, leading blanks included.
bool has_line(const std::vector<std::string>& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

// A symmetric 9 x 9 test Hessian with distinct elements.
std::vector<double> sample_hessian() {
  // sin(1 + i + j) is the same along an antidiagonal; the i * j term tells such elements apart,
  // for example (0,4) from (1,3), so a misplaced element shows.
  std::vector<double> h(81);
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) h[i + 9 * j] = 0.25 * std::sin(1.0 + i + j) + (i == j ? 0.5 : 0.0) + 0.01 * i * j;
  return h;
}

// An archive as the engine lays it out: titles, job record with the given
// eighth integer, a GEOMETRY section, then the HESSIAN section of the lower
// triangle of h (order stored; rows cut after `rows`).
std::string archive_text(const std::vector<double>& h, int32_t n, int32_t stored, int32_t eighth,
                         const std::string& title2 = "  GEOMETRY OPTIMIZATION:  CHECKPOINT", int32_t rows = -1,
                         const std::string& qualifier = "STO-3G", bool with_hessian = true,
                         const std::string& eol = "\n") {
  // Builds the text by hand rather than through wrarc_, so a test can damage one part at a time:
  // the title, the count, the number of rows or the line ends.
  std::string s = "  INTERMEDIATE ARCHIVE FILE" + eol + title2 + eol;
  // Seven fixed integers, then the eighth, which gethes_ reads as the status.
  for (int32_t v : {3, 7, 5, 15, 0, 1, 5}) s += fmt::I(v, 4);
  s += fmt::I(eighth, 4) + eol;
  s += "GEOMETRY" + eol;
  for (int a = 0; a < 3; ++a) s += fmt::I(kWaterZ[a], 3) + fmt::F(0.1 * a, 14, 7) + fmt::F(0, 14, 7) + fmt::F(0, 14, 7) + eol;
  if (!with_hessian) return s;
  // The qualifier starts in column 11 while the reader takes columns 10-19. STO-3G therefore comes
  // back with one blank before it and three after, as the expected message lines show.
  s += fmt::A("HESSIAN ", 8) + "  " + fmt::A(qualifier, 15) + eol;
  s += fmt::I(stored, 4) + eol;
  // A rows value below stored leaves the count record promising more rows than follow.
  const int32_t last = rows < 0 ? stored : rows;
  for (int32_t i = 1; i <= last; ++i) {
    std::string rec;
    for (int32_t j = 1; j <= i; ++j) {
      // A stored count above n, such as 27 for 9, needs elements h does not have; they are written
      // as 0 to stay inside the vector.
      rec += fmt::D(j <= n && i <= n ? h[(i - 1) + n * (j - 1)] : 0.0, 19, 10, 1);
      // A record closes after four elements and at the end of a row, the layout
      // read_archive_hessian expects: row 6 gives one record of four and one of two.
      if (j % 4 == 0 || j == i) {
        s += rec + eol;
        rec.clear();
      }
    }
  }
  return s;
}

// Gives each test its own directory and job path, so an archive written by one cannot be picked up
// by another. run and run_to_end wrap gethes_ for water, for calls that return and calls that end
// the run.
class GetHes : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovgethesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    // The job path decides where PREVARC is looked for: T/job.ovprevarc, the name write_prevarc
    // uses.
    ov::cmdline::set_args({"orbitalis", "*PATH*" + T + "/job"});
    OVSetExitCB(AbInitioExit);
  }
  void TearDown() override {
    // Clears the arguments so that the path of a deleted directory does not reach later tests.
    ov::cmdline::set_args({});
    fs::remove_all(T);
  }
  // Binary mode keeps CR LF as given. The temporary stream closes at the end of the statement, so
  // the file is complete before gethes_ opens it.
  void write_prevarc(const std::string& text) { std::ofstream(T + "/job.ovprevarc", std::ios::binary) << text; }
  // gethes_ for water with source `source`; returns the captured lines.
  std::vector<std::string> run(int32_t source, const double* R, int32_t ts = 0) {
    ov::testing::CapturedOutput out;
    iopt.fill(0);
    iopt[kOptHessian] = source;
    iopt[kOptTsopt] = ts;
    iopt[kOptPrint] = 1;
    // -7 and 5 are values gethes_ does not produce here, so an element or flag it failed to set
    // would show up in the comparisons.
    H.assign(81, -7.0);
    symcheck = 5;
    gethes_(3, 9, kWaterZ, R, iopt.data(), symcheck, work, H.data());
    return out.lines();
  }
  // The exit code of a gethes_ that must end the run, with its lines.
  int32_t run_to_end(int32_t source, std::vector<std::string>& lines) {
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    iopt.fill(0);
    iopt[kOptHessian] = source;
    H.assign(81, -7.0);
    // Stays -1 if gethes_ returns normally, which then differs from the expected exit code of 1.
    int32_t code = -1;
    try {
      gethes_(3, 9, kWaterZ, kIdentity, iopt.data(), symcheck, work, H.data());
    } catch (const ov::testing::ProcessEnd& e) {
      // The trap turns the end of the process into an exception carrying the code, so the test can
      // go on and look at H as it was at that moment.
      code = e.code;
    }
    lines = out.lines();
    return code;
  }
  std::string T;
  std::array<int32_t, kNumOptionWords> iopt{};
  std::vector<double> H;
  int32_t symcheck = 0;
  double work[9] = {};
};

// The guess exactly, or within tol where a rotation has turned its atom
// blocks (multiples of the unit matrix, unchanged but for rounding).
void expect_diagonal_guess(const std::vector<double>& H, const int32_t* Z, int32_t natoms, double tol = 0.0) {
  const int32_t n = 3 * natoms;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      // i / 3 is the atom of coordinate i. The same widened 0.01f as in gethes_ is needed for the
      // exact comparison.
      const double want = i == j ? 1.0 + static_cast<double>(0.01f) * Z[i / 3] : 0.0;
      if (tol > 0.0)
        EXPECT_NEAR(H[i + n * j], want, tol) << i << " " << j;
      else
        EXPECT_EQ(H[i + n * j], want) << i << " " << j;
    }
}

TEST_F(GetHes, DiagonalGuessWithoutArchive) {
  // Hydrogen, carbon and oxygen: the weights of the widened 0.01f.
  const int32_t Z[3] = {1, 6, 8};
  ov::testing::CapturedOutput out;
  // All options 0: source 0 without a transition-state search becomes 5, which looks for the
  // archive. None was written in this test's directory, so the three-line message appears and the
  // guess stands.
  std::array<int32_t, kNumOptionWords> opt{};
  std::vector<double> h(81, 3.0);
  int32_t flag = 0;
  gethes_(3, 9, Z, kIdentity, opt.data(), flag, work, h.data());
  const std::vector<std::string> lines = out.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "  Trying to read from nonexistent archive (2)");
  EXPECT_EQ(lines[2], "");
  // 1 + 0.01f widened, for Z = 1. The next two are the y coordinate of atom 2 (Z = 6) and the z
  // coordinate of atom 3 (Z = 8).
  EXPECT_EQ(h[0], 1.0099999997764826);
  EXPECT_EQ(h[4 + 9 * 4], 1.0599999986588955);
  EXPECT_EQ(h[8 + 9 * 8], 1.0799999982118607);
  expect_diagonal_guess(h, Z, 3);
  EXPECT_EQ(flag, -1);
}

TEST_F(GetHes, SourcesWithoutArchive) {
  struct Case {
    int32_t source;
    const char* line;
  };
  // FreeLine puts one blank in front of its text, hence three blanks before Hessian where the
  // source string has two.
  const Case cases[] = {
      {6, "   Hessian initialized as a unit matrix"},
      {-10, "   Hessian initialized as a unit matrix"},
      {1, " Warning! Partial Hessian read not implemented"},
      {9, " Warning! Partial Hessian read not implemented"},
      {-12, " Warning! Partial Hessian read not implemented"},
      {3, " Warning! Internal coordinates not implemented"},
      {4, " Warning! Partial hessian calculation not implemented"},
      {-4, " Warning! Partial hessian calculation not implemented"},
  };
  // An archive that must not be read by any of these.
  write_prevarc(archive_text(sample_hessian(), 9, 9, 99));
  // A rotation with no 1 on its diagonal, so chkrot_ asks for the turn whenever gethes_ consults
  // it.
  const std::vector<double> R = turn();
  for (const Case& c : cases) {
    const std::vector<std::string> lines = run(c.source, R.data());
    // Comparing the whole output also shows that the archive was not opened, since reading it
    // would add a line of its own.
    EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.source;
    // Source 1 is turned by R, the others are not.
    expect_diagonal_guess(H, kWaterZ, 3, c.source == 1 ? 1e-15 : 0.0);
    // The archive on disk carries 99, so a read would have made this 0.
    EXPECT_EQ(symcheck, -1) << c.source;
    // Of these sources, -10 alone is rewritten in the caller's option words.
    EXPECT_EQ(iopt[kOptHessian], c.source == -10 ? 6 : c.source);
  }
}

// R B R^T of every atom block, computed here independently of rothes_.
std::vector<double> turned(const std::vector<double>& h, const double* R, int32_t natoms) {
  // Writes R B R^T as one double sum over k and l, without the intermediate matrix of rothes_, so
  // an error in either product there is not repeated here.
  const int32_t n = 3 * natoms;
  std::vector<double> out(h.size(), 0.0);
  for (int32_t I = 0; I < natoms; ++I)
    for (int32_t J = 0; J < natoms; ++J)
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          double s = 0.0;
          for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) s += R[a + 3 * k] * h[(3 * I + k) + n * (3 * J + l)] * R[b + 3 * l];
          out[(3 * I + a) + n * (3 * J + b)] = s;
        }
  return out;
}

TEST_F(GetHes, ArchiveSourcesAndTheRotation) {
  const std::vector<double> h = sample_hessian();
  write_prevarc(archive_text(h, 9, 9, 0));
  const std::vector<double> R = turn();
  struct Case {
    int32_t source, ts;
    bool rotated;
  };
  // 5 and 8 (no HESS keyword) read the engine's own archive of the standard
  // orientation; 2 and 7 expect the input frame.
  const Case cases[] = {{0, 0, false}, {0, 1, false}, {5, 0, false}, {8, 0, false}, {-5, 0, false},
                        {2, 0, true},  {7, 0, true},  {-7, 0, false}};
  // Source 0 goes through 5 with ts = 0 and through 8 with ts = 1. The pair 7 and -7 pins the sign
  // rule: both read the archive, but the negative one is left unturned.
  for (const Case& c : cases) {
    const std::vector<std::string> lines = run(c.source, R.data(), c.ts);
    EXPECT_TRUE(has_line(lines, "   Hessian from  STO-3G    calculation used.")) << c.source;
    // The eighth integer is 0 here, so the symmetry check stays on.
    EXPECT_EQ(symcheck, -1);
    const std::vector<double> want = c.rotated ? turned(h, R.data(), 3) : h;
    for (int k = 0; k < 81; ++k) {
      const double v = std::fabs(want[k]) < 1e-8 ? 0.0 : want[k];
      EXPECT_NEAR(H[k], v, 1e-10 * std::fabs(v) + 1e-14) << c.source << " " << k;
    }
  }
  // A blank qualifier has its own message.
  write_prevarc(archive_text(h, 9, 9, 0, "  GEOMETRY OPTIMIZATION:  CHECKPOINT", -1, ""));
  // An empty qualifier is padded with blanks by the writer, so the ten columns read back are
  // blank.
  const std::vector<std::string> lines = run(5, kIdentity);
  EXPECT_TRUE(has_line(lines, "  Hessian will be taken from archive file"));
}

TEST_F(GetHes, JobRecordOf99ClearsTheSymmetryCheck) {
  // 98 and 1 are the counterexamples: the test is for a magnitude of exactly 99, not for a nonzero
  // status. run sets symcheck to 5 before each call, so no result carries over.
  for (int32_t k : {99, -99, 98, 1}) {
    write_prevarc(archive_text(sample_hessian(), 9, 9, k));
    run(5, kIdentity);
    EXPECT_EQ(symcheck, std::abs(k) == 99 ? 0 : -1) << k;
  }
}

TEST_F(GetHes, CrlfRecordsRead) {
  const std::vector<double> h = sample_hessian();
  // The title, job, label, count and element records end in CR LF here, so the stripping in
  // Records is tested on each kind.
  write_prevarc(archive_text(h, 9, 9, 0, "  GEOMETRY OPTIMIZATION:  CHECKPOINT", -1, "STO-3G", true, "\r\n"));
  run(5, kIdentity);
  for (int k = 0; k < 81; ++k) EXPECT_NEAR(H[k], h[k], 1e-10 * std::fabs(h[k])) << k;
}

TEST_F(GetHes, DamagedArchivesEndTheRun) {
  const std::vector<double> h = sample_hessian();
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> want;  // lines in this order
  };
  // Each text fails at a different stage: no label before the end of the file, a wrong count, the
  // second title, the first record of row 7 when six rows were written, the very first record, and
  // a bad number.
  const Case cases[] = {
      {"no HESSIAN section",
       archive_text(h, 9, 9, 0, "  GEOMETRY OPTIMIZATION:  CHECKPOINT", -1, "STO-3G", false),
       {"", "  No Hessian information found on archive", ""}},
      {"another parameter count",
       archive_text(h, 9, 27, 0),
       {"", "  Call from GETHES", "    Hessian on archive file has  27 parameters",
        "    Current system has   9 parameters", "    Archive entry incompatible with current system"}},
      {"frequency checkpoint",
       archive_text(h, 9, 9, 3, "  NUMERICAL FREQUENCY:  CHECKPOINT"),
       {"  Archive Hessian is an unfinished frequency checkpoint"}},
      {"truncated triangle",
       archive_text(h, 9, 9, 0, "  GEOMETRY OPTIMIZATION:  CHECKPOINT", 6),
       {"", "  No Hessian information found on archive", ""}},
      {"empty file", "", {"", "  No Hessian information found on archive", ""}},
      {"unreadable element",
       archive_text(h, 9, 9, 0) + "", {"", "  No Hessian information found on archive", ""}},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // The last D in the text is the exponent letter of element (9,9). The 44 elements before it
    // parse, which makes this the strictest check that rows reach H after the final one is read
    // and not before.
    if (std::string(c.what) == "unreadable element") text.replace(text.rfind("D"), 1, "X");
    write_prevarc(text);
    std::vector<std::string> lines;
    EXPECT_EQ(run_to_end(5, lines), 1) << c.what;
    // Looks for the expected lines as one consecutive run, so other output may come before or
    // after them.
    auto at = std::search(lines.begin(), lines.end(), c.want.begin(), c.want.end());
    EXPECT_NE(at, lines.end()) << c.what;
    // Nothing of the archive reached the Hessian: the guess stands.
    expect_diagonal_guess(H, kWaterZ, 3);
  }
}

TEST_F(GetHes, ReadsTheGfortranArchiveExactly) {
  // The archive of prev_water_archive.f90; each element must be the double
  // nearest to the decimal gfortran wrote (strtod of the field).
  ov::cmdline::set_args({"orbitalis", "*PATH*" + fixture_dir() + "/prev_water"});
  // Reads the same file a second time, independently of gethes_, to collect the reference numbers
  // from the raw text.
  std::ifstream in(fixture_dir() + "/prev_water.ovprevarc");
  std::vector<std::string> recs;
  for (std::string l; std::getline(in, l);) recs.push_back(l);
  ASSERT_EQ(recs.size(), 24u);  // titles, job, GEOMETRY (4), label, count, 15 rows
  std::vector<double> fields;
  // Records 0 to 8 are the titles, job, geometry, label and count; the elements start at 9, in
  // fields of 19 columns.
  for (size_t r = 9; r < recs.size(); ++r)
    for (size_t c = 0; c + 19 <= recs[r].size(); c += 19) {
      std::string f = recs[r].substr(c, 19);
      // strtod does not take D as an exponent letter, so it is changed to E first.
      std::replace(f.begin(), f.end(), 'D', 'E');
      fields.push_back(std::strtod(f.c_str(), nullptr));
    }
  // The lower triangle of a 9 x 9 matrix: 9 * 10 / 2 = 45.
  ASSERT_EQ(fields.size(), 45u);
  run(5, kIdentity);
  const std::vector<double> psi4 = ov::opt::testing::read_values(fixture_dir() + "/water.hess");
  // k follows the file's order, row by row through the lower triangle: element (3,1) is field 3 *
  // 4 / 2 + 1 = 7.
  size_t k = 0;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j <= i; ++j, ++k) {
      EXPECT_EQ(H[i + 9 * j], fields[k]) << i << " " << j;
      // The mirrored element must be the identical double, as it is copied and not read again.
      EXPECT_EQ(H[j + 9 * i], fields[k]) << i << " " << j;
      // 5e-11 is half a unit in the tenth decimal of a mantissa of at least 1, the rounding of the
      // written field.
      EXPECT_NEAR(H[i + 9 * j], psi4[i + 9 * j], 5e-11 * std::fabs(psi4[i + 9 * j]) + 1e-30);
    }
}

TEST_F(GetHes, WriterRoundTrip) {
  // The engine's archive writer and reader: ten digits kept, |v| < 1e-8
  // written as 0.
  std::vector<double> h = sample_hessian();
  // One pair on each side of the 1e-8 limit: 4e-9 must come back as 0 and -3e-7 must survive. Both
  // are set in both triangles to keep h symmetric.
  h[3 + 9 * 1] = h[1 + 9 * 3] = 4e-9;
  h[5 + 9 * 2] = h[2 + 9 * 5] = -3e-7;
  const int32_t ian[3] = {8, 1, 1};
  const double xyz[9] = {0, 0, 0.22, 0, 1.43, -0.89, 0, -1.43, -0.89};
  // One shell, one primitive and one basis function: the least that fills the other sections,
  // which gethes_ skips on its way to the label.
  const int32_t shells[5] = {0, 1, 1, 0, 0};
  const double exx[1] = {1.0};
  const double cxx[4] = {1.0, 0, 0, 0};
  std::array<int32_t, kNumOptionWords> opt{};
  opt[kOptPrint] = 1;
  const double energies[2] = {-75.0, 0.0};
  double ev[1] = {-0.5}, c[1] = {1.0}, evb[1] = {0.0}, cb[1] = {0.0};
  char group[3] = {'C', 'N', 'V'};
  // The writer gets its own copy, so h stays the reference whatever happens to the argument.
  std::vector<double> hw = h;
  {
    // Captures what the writer prints; the block ends the capture before run starts its own.
    ov::testing::CapturedOutput quiet;
    wrarc_({.title1 = "  INTERMEDIATE ARCHIVE FILE",
            .title2 = "  GEOMETRY OPTIMIZATION:  CHECKPOINT",
            .runtype = 3,
            .ncentres = 3,
            .ian = ian,
            .xyz = xyz,
            .basis = "STO-3G",
            .nbf = 1,
            .nshell = 1,
            .shells = shells,
            .nprim = 1,
            .exx = exx,
            .cxx = cxx,
            .iopt = opt.data(),
            .nmo = 1,
            .energies = energies,
            .eva = ev,
            .ca = c,
            .evb = evb,
            .cb = cb,
            .nhess = 9,
            .hess = hw.data(),
            .group = group,
            .order = 2});
  }
  // The writer leaves the current archive; gethes_ reads the previous one, so the file is renamed
  // as if a new job had started.
  fs::rename(T + "/job.ovarchive", T + "/job.ovprevarc");
  run(5, kIdentity);
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) {
      // Takes the reference from the lower triangle for both (i, j) and (j, i), matching how the
      // reader fills the matrix.
      const double v = h[std::max(i, j) + 9 * std::min(i, j)];
      if (std::fabs(v) < 1e-8)
        EXPECT_EQ(H[i + 9 * j], 0.0) << i << " " << j;
      else
        EXPECT_NEAR(H[i + 9 * j], v, 5e-11 * std::fabs(v)) << i << " " << j;
    }
}

TEST(FrameRotation, AgainstNumpy) {
  const auto ref = ov::opt::testing::read_stepref(fixture_dir() + "/rotation.ref");
  const std::vector<double>& R = ref.at("R");
  // Copies, because rothes_ and rotdg_ overwrite their input with the result.
  std::vector<double> B = ref.at("B"), v = ref.at("v"), w = ref.at("w");
  double work[9];
  // Two atoms, n = 6: four blocks, of which the two off-diagonal ones show whether R and R^T act
  // on the correct sides.
  rothes_(2, 6, R.data(), work, B.data());
  for (int k = 0; k < 36; ++k) EXPECT_NEAR(B[k], ref.at("RBRt")[k], 1e-14) << k;
  std::vector<double> A(6), C(6);
  rotdg_(2, R.data(), A.data(), C.data(), v.data(), w.data());
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(v[k], ref.at("Rv")[k], 1e-14) << k;
    EXPECT_NEAR(w[k], ref.at("Rw")[k], 1e-14) << k;
  }
  // The unit matrix changes nothing, bit for bit.
  std::vector<double> B0 = ref.at("B"), v0 = ref.at("v"), w0 = ref.at("w");
  // Products with 1 and 0 and sums with 0 are exact, so plain equality can be asked for, without a
  // tolerance.
  std::vector<double> B1 = B0, v1 = v0, w1 = w0;
  rothes_(2, 6, kIdentity, work, B1.data());
  rotdg_(2, kIdentity, A.data(), C.data(), v1.data(), w1.data());
  EXPECT_EQ(B1, B0);
  EXPECT_EQ(v1, v0);
  EXPECT_EQ(w1, w0);
}

TEST(FrameRotation, RotationNeededUnlessTheDiagonalIsExactlyOne) {
  // Not a true rotation, as its first column is longer than 1. It pins down that the off-diagonal
  // elements are not looked at.
  const double skew[9] = {1, 0.3, 0, -0.3, 1, 0.2, 0, -0.2, 1};  // diagonal 1: counts as none
  // 1 - 1e-16 rounds to the largest double below 1, the smallest departure the exact comparison
  // can meet.
  const double near[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1 - 1e-16};
  // Neither 0 nor -1, so the first check proves that chkrot_ sets the flag in the no-rotation case
  // too.
  int32_t flag = 7;
  chkrot_(kIdentity, 0, flag);
  EXPECT_EQ(flag, 0);
  chkrot_(skew, 0, flag);
  EXPECT_EQ(flag, 0);
  chkrot_(near, 0, flag);
  EXPECT_EQ(flag, -1);
  const std::vector<double> R = turn();
  ov::testing::CapturedOutput out;
  // 4 is the lowest print level that lists the matrix; the calls above use 0.
  chkrot_(R.data(), 4, flag);
  EXPECT_EQ(flag, -1);
  const std::vector<std::string> lines = out.lines();
  // A blank line, the flag, the heading and three rows.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "ROTATE =  -1");
  EXPECT_EQ(lines[2], " The Rotation Matrix");
  // The first row of a column-ordered matrix is elements 0, 3 and 6; a transposed listing would
  // show 0, 1 and 2.
  EXPECT_EQ(lines[3], " " + fmt::F(R[0], 12, 6) + fmt::F(R[3], 12, 6) + fmt::F(R[6], 12, 6));
}

TEST(FreezeHess, FrozenAtomThree) {
  const int32_t natoms = 4, n = 12;
  std::vector<double> H(n * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) H[i + n * j] = 0.1 * (i + 1) + 0.01 * (j + 1) + (i == j ? 2.0 : 0.0);
  const std::vector<double> before = H;
  // 0 marks the atom to be replaced, here the third.
  const int32_t frozen[4] = {1, 1, 0, 1};
  freezehess_(natoms, n, H.data(), frozen);
  // 1 + 3 * 0.1f, then the same plus 0.02f and 0.04f, with the floats widened before the
  // arithmetic.
  const double diag[3] = {1.3000000044703484, 1.3200000040233135, 1.3400000035762787};
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Zero-based, coordinates 6 to 8 belong to atom 3.
      const bool row3 = i / 3 == 2, col3 = j / 3 == 2;
      if (row3 && col3)
        EXPECT_EQ(H[i + n * j], i == j ? diag[i - 6] : 0.0) << i << " " << j;
      else if (row3 || col3)
        EXPECT_EQ(H[i + n * j], 0.0) << i << " " << j;
      else
        EXPECT_EQ(H[i + n * j], before[i + n * j]) << i << " " << j;
    }
}

}  // namespace
