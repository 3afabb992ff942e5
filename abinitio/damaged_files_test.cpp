// Whole-program runs of the built engine on damaged copies of the files a
// job reads besides its input: the previous archive (ABASIS, GUESS=READ) and
// the general basis file (XBASIS).  Each damaged copy must end the run with
// a non-zero code and a message naming the line, without a signal, a
// sanitizer report or an archive; the undamaged files give the psi4 energies.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace fs = std::filesystem;

namespace {

// psi4 1.3.2 (testdata/hf_energies.txt).
constexpr double kWaterSto3g = -74.96306312, kWater631gs = -76.01049617, kAmmoniaSto3g = -55.45408424;

const char* const kWater = "Water\n0 1\nO 0 0 0\nH 0 0.757 0.587\nH 0 -0.757 0.587\nENDCART\n";
const char* const kAmmonia =
    "Ammonia\n0 1\nN 0 0 0\nH 0.9377 0 -0.3816\nH -0.46885 0.8120720211 -0.3816\nH -0.46885 -0.8120720211 -0.3816\n"
    "ENDCART\n";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Line k (1-based) of text replaced.
std::string with_line(const std::string& text, size_t k, const std::string& line) {
  std::istringstream in(text);
  std::string out, l;
  for (size_t n = 1; std::getline(in, l); ++n) out += (n == k ? line : l) + "\n";
  return out;
}

struct JobRun {
  int code = -1;                  // -1: ended by a signal
  std::vector<std::string> out;   // the output text
  std::vector<std::string> said;  // standard output and error (sanitizer reports)
  bool archived = false;
  double energy = NAN;  // the E(HF) line
  bool has(const std::string& line) const {
    for (const auto& l : out)
      if (l.compare(0, line.size(), line) == 0 && l.find_first_not_of(' ', line.size()) == std::string::npos)
        return true;
    return false;
  }
};

class DamagedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovdamagedXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
  }
  void TearDown() override { fs::remove_all(T); }

  // One job in the test's folder; prevarc and basis are written beside the
  // input when not empty.
  JobRun job(const std::string& keywords, const std::string& molecule, const std::string& prevarc = "",
          const std::string& basis = "") {
    for (const char* f : {"job.ovarchive", "job.ovprevarc", "basis", "job.txt"}) fs::remove(T + "/" + f);
    put(T + "/job.ovinput", keywords + "\n" + molecule);
    if (!prevarc.empty()) put(T + "/job.ovprevarc", prevarc);
    if (!basis.empty()) put(T + "/basis", basis);
    JobRun r;
    const auto c = ov::testing::run_command("cd '" + T + "' && '" + ORBITALIS_PATH + "' '*PATH*" + T +
                                            "/job' </dev/null 2>&1");
    r.code = c.status;
    r.said = c.lines;
    std::istringstream in(slurp(T + "/job.txt"));
    for (std::string l; std::getline(in, l);) {
      r.out.push_back(l);
      if (l.rfind("  E(HF)  =", 0) == 0) r.energy = std::stod(l.substr(10));
    }
    r.archived = fs::is_regular_file(T + "/job.ovarchive");
    return r;
  }
  std::string archive() { return slurp(T + "/job.ovarchive"); }

  struct Case {
    std::string what, keywords, molecule, prevarc, basis;
    int code;
    std::vector<std::string> lines;  // in the output text
  };
  void expect_refused(const Case& c) {
    SCOPED_TRACE(c.what);
    const JobRun r = job(c.keywords, c.molecule, c.prevarc, c.basis);
    EXPECT_EQ(r.code, c.code);
    for (const std::string& l : c.lines) EXPECT_TRUE(r.has(l)) << l;
    for (const std::string& l : r.said) ADD_FAILURE() << "said: " << l;  // a sanitizer report or a crash
    EXPECT_FALSE(r.archived);
    EXPECT_FALSE(r.has("  Reason for exit: Successful completion"));
    EXPECT_TRUE(std::isnan(r.energy));
  }
  std::string T;
};

TEST_F(DamagedFiles, PreviousArchive) {
  const JobRun first = job("INCORE STO-3G", kWater);
  ASSERT_EQ(first.code, 0);
  EXPECT_NEAR(first.energy, kWaterSto3g, 1e-6);
  const std::string water = archive();
  const JobRun again = job("INCORE ABASIS", kWater, water);
  ASSERT_EQ(again.code, 0);
  EXPECT_NEAR(again.energy, kWaterSto3g, 1e-6);

  const JobRun nh3 = job("INCORE STO-3G", kAmmonia);
  ASSERT_EQ(nh3.code, 0);
  const std::string ammonia = archive();
  const JobRun read = job("INCORE STO-3G GUESS=READ", kAmmonia, ammonia);
  ASSERT_EQ(read.code, 0);
  EXPECT_NEAR(read.energy, kAmmoniaSto3g, 1e-6);

  const std::string at9 = "  ***ERROR*** Cannot read previous archive at line 9";
  std::vector<Case> cases;
  // The first shell record of the water archive (line 9), as the mutation
  // fuzzer left it: crashes in the integral set-up before.
  for (const char* rec : {"   0   3   0   1   0", "   0   3 999   1   0", "   0  -3   1   1   0", "   0   3   1   0   0",
                          "   0   3   1 999   0", "", "   0 2147483647   1   1   0"})
    cases.push_back({std::string("shell record \"") + rec + "\"", "INCORE ABASIS", kWater, with_line(water, 9, rec), "",
                     5, {at9}});
  cases.push_back({"exponent field cut short", "INCORE ABASIS", kWater,
                   replaced(water, "   1.3070932007D+02", "   1.30709"), "", 5,
                   {"  ***ERROR*** Cannot read previous archive at line 13"}});
  cases.push_back({"archive cut inside its last centre line", "INCORE STO-3G GUESS=READ", kAmmonia,
                   ammonia.substr(0, 402), "", 1,
                   {"  Unreadable line for centre 4 of 4 in the previous archive",
                    "  Line 8 ends at column 19; a centre line has 45 columns"}});
  for (const Case& c : cases) expect_refused(c);
}

TEST_F(DamagedFiles, GeneralBasisFile) {
  const std::string h2o = slurp(std::string(BASIS_TESTDATA) + "/h2o.basis");
  const JobRun good = job("INCORE XBASIS", kWater, "", h2o);
  ASSERT_EQ(good.code, 0);
  EXPECT_NEAR(good.energy, kWater631gs, 1e-6);

  // H's three-primitive shell last, so that a cut falls in the last shell.
  const std::string s3 = "S 3\n     18.7311370   0.03349460\n      2.8253937   0.23472695\n      0.6401217   0.81375733\n";
  const std::string s1 = "S 1\n      0.1612778   1.0000000\n";
  const std::string reordered = replaced(h2o, s3 + s1, s1 + s3);
  const JobRun same = job("INCORE XBASIS", kWater, "", reordered);
  ASSERT_EQ(same.code, 0);
  EXPECT_NEAR(same.energy, kWater631gs, 1e-6);

  const std::string heading = "  Error in general basis set input";
  const std::vector<Case> cases = {
      {"cut inside its last number, no ENDBAS", "INCORE XBASIS", kWater, "",
       reordered.substr(0, reordered.find("0.81375733") + 2), 1,
       {heading, "  Unexpected end of input on line 23: the file ends without a line end or ENDBAS"}},
      {"coefficient missing", "INCORE XBASIS", kWater, "", replaced(h2o, "825.2349500   0.0139501", "825.2349500"), 1,
       {heading, "  Too few numbers on line  4 for a primitive of shell type S (2 needed)"}},
      {"blank inside a number", "INCORE XBASIS", kWater, "", replaced(h2o, "188.0469600", "188.0 69600"), 1,
       {heading, "  Number 3 on line  5 is in a column shell type S does not use"}},
      {"a lone point", "INCORE XBASIS", kWater, "", replaced(h2o, "825.2349500   0.0139501", "825.2349500   ."), 1,
       {heading, "  Unable to read \".\" as a real number on line  4"}},
      {"NAN", "INCORE XBASIS", kWater, "", replaced(h2o, "825.2349500", "NAN"), 1,
       {heading, "  Unable to read \"NAN\" as a real number on line  4"}},
      {"1.0Q5", "INCORE XBASIS", kWater, "", replaced(h2o, "0.0139501", "1.0Q5"), 1,
       {heading, "  Unable to read \"1.0Q5\" as a real number on line  4"}},
  };
  for (const Case& c : cases) expect_refused(c);
}

}  // namespace
