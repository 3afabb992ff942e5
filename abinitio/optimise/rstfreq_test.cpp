// The frequency restart read: a checkpoint written by ovfreq_ through the
// archive writer reads back whole, and every damaged or foreign archive is
// refused with its message and code 1 before any row is used.
#include "abinitio/optimise/rstfreq.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/optimise/ovfreq.h"
#include "abinitio/optimise/testing/freq_harness.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/test_support.h"

namespace {

namespace fs = std::filesystem;
using ov::opt::testing::FreqHarness;
using ov::opt::testing::freq_calls;

// Splits at each newline and drops it; a final newline adds no empty last element, and a carriage
// return before a newline stays in the line.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}
// Ends every line with eol, the last one too, so split(join(lines)) gives back the same lines for
// the default eol.
std::string join(const std::vector<std::string>& lines, const std::string& eol = "\n") {
  std::string s;
  for (const auto& l : lines) s += l + eol;
  return s;
}

// Each test gets its own temporary directory, where job.ovarchive is what a run writes and
// job.ovprevarc is what rstfreq_ reads. checkpoint() produces the first as lines, a test edits
// those lines, write_prevarc() stores them as the second, and read() runs the restart on them.
class RstFreq : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/ovrstfreqXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    ov::cmdline::set_args({"orbitalis", "*PATH*" + T + "/job"});
    OVSetExitCB(AbInitioExit);
  }
  void TearDown() override {
    ov::opt::testing::install_model(nullptr);
    ov::cmdline::set_args({});
    fs::remove_all(T);
  }
  // The checkpoint of water's first unique atom (the run fails on the next
  // gradient); h keeps the rows it had.
  std::vector<std::string> checkpoint(FreqHarness& h) {
    // Static, so that the address given to install_model stays valid after this method returns,
    // until TearDown installs nullptr.
    static const auto model = ov::opt::testing::water_model();
    ov::opt::testing::install_model(&model);
    freq_calls = {};
    // The counters are reset just before this, so the failing call is counted from the start of
    // this run even when a test calls checkpoint() again.
    freq_calls.fail_at = 5;
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    // The run is expected to end the process; the trap turns that into an exception, and the
    // archive it left is read afterwards.
    try {
      ovfreq_(h.a);
    } catch (const ov::testing::ProcessEnd&) {
    }
    std::ifstream in(T + "/job.ovarchive");
    std::stringstream ss;
    ss << in.rdbuf();
    return split(ss.str());
  }
  // Binary mode keeps the line ends as given, which the carriage-return case relies on. The
  // temporary stream is closed at the end of the statement, so the file is complete before
  // rstfreq_ opens it.
  void write_prevarc(const std::string& text) { std::ofstream(T + "/job.ovprevarc", std::ios::binary) << text; }
  // rstfreq_ for n coordinates at coord; its exit code (0 when it returned).
  int32_t read(int32_t n, const double* coord, std::vector<double>& H, int32_t& start,
               std::vector<std::string>& lines) {
    // The values -7 here and -5 for start are marks no valid read leaves behind: a refusal must
    // leave them in place, which shows that nothing was written before the checks had passed.
    H.assign(static_cast<size_t>(n) * n, -7.0);
    start = -5;
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    int32_t code = 0;
    try {
      rstfreq_(n, start, H.data(), coord);
    } catch (const ov::testing::ProcessEnd& e) {
      code = e.code;
    }
    lines = out.lines();
    return code;
  }
  // Index of the section's label line, or arc.size() when there is none. rfind from position 0 is
  // a prefix test, and the blank in the prefix keeps longer labels such as HESSIANX from matching.
  static size_t hessian_line(const std::vector<std::string>& arc) {
    for (size_t k = 0; k < arc.size(); ++k)
      if (arc[k].rfind("HESSIAN ", 0) == 0) return k;
    return arc.size();
  }
  // Water's undisplaced coordinates (a run that ends inside a displacement
  // leaves its own displaced).
  static std::vector<double> water_xyz() {
    return FreqHarness({8, 1, 1}, ov::opt::testing::model_water_geometry(), true).xyz;
  }
  std::string T;
};

bool has_line(const std::vector<std::string>& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

TEST_F(RstFreq, ACheckpointReadsBackWholeWithEitherLineEnd) {
  FreqHarness h({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
  const auto arc = checkpoint(h);
  // A label record cut to "HESSIAN" reads as "HESSIAN " (blank-padded).
  auto short_label = arc;
  // The label is replaced in a copy, so the first two cases below still use the full label record.
  short_label[hessian_line(arc)] = "HESSIAN";
  for (const auto& [lines_of, eol] : {std::pair{arc, std::string("\n")}, std::pair{arc, std::string("\r\n")},
                                      std::pair{short_label, std::string("\n")}}) {
    write_prevarc(join(lines_of, eol));
    std::vector<double> H;
    int32_t start = 0;
    std::vector<std::string> lines;
    // The vector returned by water_xyz() lives until the end of this full expression, so the
    // pointer taken from it is valid throughout the call. 9 is 3 coordinates for each of 3 atoms.
    ASSERT_EQ(read(9, water_xyz().data(), H, start, lines), 0);
    EXPECT_EQ(start, 2);
    // One completed position gives start = 2. The 3 is the atom count n / 3 = 9 / 3, since
    // rstfreq_ is not told how many atoms are unique.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("  Restarting frequency at atom  2 of  3") != std::string::npos;
    }));
    // D19.10 keeps eleven significant digits.
    for (size_t k = 0; k < H.size(); ++k) EXPECT_NEAR(H[k], h.H[k], 1e-10 * std::max(1.0, std::fabs(H[k])));
  }
}

TEST_F(RstFreq, RefusalsEndWithCode1AndLeaveTheMatrix) {
  FreqHarness h({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
  const auto arc = checkpoint(h);
  const size_t at = hessian_line(arc);
  ASSERT_LT(at, arc.size());

  // Each case makes one change to a good checkpoint, so the message it gets can only come from
  // that change.
  struct Case {
    const char* what;
    std::vector<std::string> file;  // empty: no previous archive
    std::vector<std::string> want;
  };
  auto final_archive = arc;
  final_archive[1] = "  FINAL ARCHIVE FILE";
  auto status_zero = arc;
  // Overwrites the four characters at offset 28 of the third line with a zero. The length stays
  // the same, so the other columns do not shift.
  status_zero[2].replace(28, 4, "   0");
  auto moved = arc;
  for (size_t k = 0; k < moved.size(); ++k)
    if (moved[k] == "GEOMETRY") {
      // The second line after the label is the second atom; y follows three leading characters and
      // the 14-wide x field. The replacement is also 14 wide, and its error of 1e-5 is ten times
      // the accepted 1e-6.
      moved[k + 2].replace(3 + 14, 14, "     1.4330100");  // the first hydrogen's y, 1e-5 off
      break;
    }
  auto truncated = arc;
  // Keeps the label, the line after it and 10 of the 27 records (9 rows of 3): rows 1 to 3 and the
  // first record of row 4.
  truncated.resize(at + 2 + 10);
  auto label = arc;
  label[at].replace(0, 8, "HESSIANX");
  auto no_geometry = arc;
  // Only the label line goes; the coordinate lines stay, so the section can no longer be found
  // although its numbers are there.
  no_geometry.erase(std::find(no_geometry.begin(), no_geometry.end(), "GEOMETRY"));
  const std::vector<Case> cases = {
      {"missing", {}, {"  Trying to read from nonexistent archive (for restart)"}},
      {"final archive", final_archive, {"  Previous archive is not a frequency checkpoint"}},
      {"status position", status_zero, {"  Previous archive is not a frequency checkpoint"}},
      {"moved geometry", moved, {"    Archive entry incompatible with current system"}},
      {"no geometry", no_geometry, {"    Archive entry incompatible with current system"}},
      {"truncated rows", truncated, {"  No Hessian information found on archive"}},
      {"HESSIANX", label, {"  No Hessian information found on archive"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The "missing" case writes nothing, so an archive left by an earlier case would be read in
    // its place without this removal.
    fs::remove(T + "/job.ovprevarc");
    if (!c.file.empty()) write_prevarc(join(c.file));
    std::vector<double> H;
    int32_t start = 0;
    std::vector<std::string> lines;
    EXPECT_EQ(read(9, water_xyz().data(), H, start, lines), 1);
    for (const auto& w : c.want) EXPECT_TRUE(has_line(lines, w)) << w;
    EXPECT_EQ(H, std::vector<double>(81, -7.0));
    EXPECT_EQ(start, -5);
  }
}

// The HESSIAN section must hold its dimension's rows in the four-per-line
// layout of finite values: a record moved, added, shortened or holding an
// overflow is refused with the damage message before any row is used.
TEST_F(RstFreq, ADamagedHessianSectionIsRefused) {
  FreqHarness h({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
  const auto arc = checkpoint(h);
  const size_t row2 = hessian_line(arc) + 2 + 3;  // row 2's first record (9 values: 4, 4, 1)
  // 8 rows of 3 records are 24 lines. The last damage case appends a line and counts on it
  // following row 9 directly.
  ASSERT_EQ(row2 + 24, arc.size());  // rows 2-9 end the file
  const auto value = [](double v) { return ov::fmt::D(v, 19, 10); };
  struct Case {
    const char* what;
    std::vector<std::string> file;
    std::string line;     // the damage line
    std::string expected;  // what it says the record should hold
  };
  std::vector<Case> cases;
  // Edits a fresh copy of arc each time, so damages do not add up from case to case.
  const auto add = [&](const char* what, const std::function<void(std::vector<std::string>&)>& edit,
                       const std::string& line, const std::string& expected) {
    auto file = arc;
    edit(file);
    cases.push_back({what, file, line, expected});
  };
  // Reported lines count from 1 while indices count from 0: a fault in f[row2 + 2] is reported at
  // line row2 + 3.
  const std::string at = "  ***ERROR*** Cannot read previous archive at line ";
  // Row 3's first record, with four values, now stands where the single ninth value of row 2
  // belongs.
  add("row 2's last record after row 3's first", [&](auto& f) { std::swap(f[row2 + 2], f[row2 + 3]); },
      at + std::to_string(row2 + 3), "1 number of Hessian row 2 and nothing after them");
  // The inserted copy has four valid values and passes as the row's second record. The damage
  // shows one line later, where the old second record stands in the place of the one-value record.
  add("a record added inside row 2", [&](auto& f) { f.insert(f.begin() + row2 + 1, f[row2]); },
      at + std::to_string(row2 + 3), "1 number of Hessian row 2 and nothing after them");
  // 57 columns are three fields of 19, so the fourth value is gone; a full record has 4 x 19 = 76.
  add("row 2 one value short", [&](auto& f) { f[row2 + 1].resize(57); }, at + std::to_string(row2 + 2),
      "4 numbers of Hessian row 2 (76 columns)");
  add("a blank field", [&](auto& f) { f[row2 + 1].replace(19, 19, std::string(19, ' ')); },
      at + std::to_string(row2 + 2), "4 numbers of Hessian row 2");
  // Larger than the largest double, about 1.8e308, so the value itself is not finite.
  add("1e309", [&](auto& f) { f[row2 + 1].replace(19, 19, "  1.0000000000D+309"); },
      at + std::to_string(row2 + 2), "4 numbers of Hessian row 2");
  // Without a point the field's last ten digits are decimals, so 1e309 is
  // 1e299: finite, yet its square is not, and no later step can carry it.
  add("1e309 as the issue wrote it", [&](auto& f) { f[row2 + 1].replace(19, 19, "              1e309"); },
      at + std::to_string(row2 + 2), "4 numbers of Hessian row 2 whose squares are finite");
  // The value is finite, but its square, 1.96e308, is above the largest double.
  add("1.4D+154", [&](auto& f) { f[row2 + 1].replace(19, 19, "  1.4000000000D+154"); },
      at + std::to_string(row2 + 2), "4 numbers of Hessian row 2 whose squares are finite");
  // f[row2 + 4] is row 3's second record, because row 2 takes the three lines from row2 on.
  add("NaN", [&](auto& f) { f[row2 + 4].replace(0, 19, "                NaN"); }, at + std::to_string(row2 + 5),
      "4 numbers of Hessian row 3");
  add("a record past the ninth row", [&](auto& f) { f.push_back(value(1.0)); }, at + std::to_string(arc.size() + 1),
      "the next section after the 9 Hessian rows");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_prevarc(join(c.file));
    std::vector<double> H;
    int32_t start = 0;
    std::vector<std::string> lines;
    EXPECT_EQ(read(9, water_xyz().data(), H, start, lines), 1);
    const auto l = std::find(lines.begin(), lines.end(), c.line);
    ASSERT_NE(l, lines.end());
    ASSERT_LT(l + 1, lines.end());
    // "  Expected " is 11 characters long. Only the prefix is compared, so a case may give just
    // the start of the expected text.
    EXPECT_EQ((l + 1)->substr(0, 11 + c.expected.size()), "  Expected " + c.expected);
    EXPECT_EQ(H, std::vector<double>(81, -7.0));
    EXPECT_EQ(start, -5);
  }
  // A section that ends the file, or is followed by another one, is whole;
  // so is one whose largest value still has a finite square.
  for (const char* after : {"", "OPTCYC  ", "large"}) {
    // "large" selects the edited value and is never written as a label. Its square, 1.69e308,
    // still fits a double, which with the 1.4D+154 case above brackets the limit.
    auto file = arc;
    if (after == std::string("large"))
      file[row2 + 1].replace(19, 19, "  1.3000000000D+154");
    else if (*after)
      file.insert(file.end(), {after, "     1  0.000000  0.000000"});
    write_prevarc(join(file));
    std::vector<double> H;
    int32_t start = 0;
    std::vector<std::string> lines;
    EXPECT_EQ(read(9, water_xyz().data(), H, start, lines), 0) << after;
    EXPECT_EQ(start, 2);
  }
}

// Four atoms give n = 12 against the archive's 9. The coordinates are all zero and match no water
// geometry either, so the two count lines show that the dimension is what was reported.
TEST_F(RstFreq, AnotherAtomCountGivesTheDimensionLines) {
  FreqHarness h({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
  write_prevarc(join(checkpoint(h)));
  const std::vector<double> four(12, 0.0);
  std::vector<double> H;
  int32_t start = 0;
  std::vector<std::string> lines;
  EXPECT_EQ(read(12, four.data(), H, start, lines), 1);
  const auto call = std::find(lines.begin(), lines.end(), "    Call from RSTFREQ");
  ASSERT_NE(call, lines.end());
  ASSERT_LT(call + 3, lines.end());
  EXPECT_EQ(*(call - 1), "");
  EXPECT_EQ(*(call + 1), "    Hessian on archive file has   9 parameters");
  EXPECT_EQ(*(call + 2), "    Current system has  12 parameters");
  EXPECT_EQ(*(call + 3), "    Archive entry incompatible with current system");
}

// Only the first atom's three rows are filled. Start 1 counts no atoms and start 2 counts atom 1,
// so both pass. Start 3 counts atom 2, whose rows are zero, and is refused even with nunique = 3;
// start 4 counts three positions, more than nunique = 2.
TEST_F(RstFreq, CompletedPositionsMustFitTheUniqueAtomsAndHoldRows) {
  const int32_t unique[3] = {1, 2, 3};
  std::vector<double> H(81, 0.0);
  for (int j = 0; j < 9; ++j) H[0 + 9 * j] = H[1 + 9 * j] = H[2 + 9 * j] = 0.5;
  struct Case {
    int32_t start, nunique;
    bool ok;
  };
  for (const Case& c : {Case{1, 2, true}, Case{2, 2, true}, Case{3, 2, false}, Case{4, 2, false}, Case{3, 3, false}}) {
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    int32_t code = 0;
    try {
      check_restart_rows(9, c.start, c.nunique, unique, H.data());
    } catch (const ov::testing::ProcessEnd& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.ok ? 0 : 1) << c.start << " of " << c.nunique;
    if (!c.ok) {
      EXPECT_TRUE(has_line(out.lines(), "    Archive entry incompatible with current system"));
    }
  }
}

}  // namespace
