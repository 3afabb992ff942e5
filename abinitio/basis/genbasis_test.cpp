/*
 * Runs fndgbas_ on basis files written into a throwaway directory tree, then checks either the
 * arrays it filled or the lines and exit code it stopped with. The tests go through the run method
 * of the fixture class, which writes the file, moves into its directory, makes the call and moves
 * back. A code of -1 means the call returned; 1, 86 and 87 are job exits. The arrays stay in b
 * until the next run replaces them, so a test must look at them before it runs again. Good files
 * are measured against the built-in 6-31G* set for water.
 */
#include "abinitio/basis/genbasis.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/basis_test_support.h"

namespace fs = std::filesystem;
using ov::basis::testing::build;
using ov::basis::testing::Ended;
using ov::basis::testing::run_to_end;

namespace {
// Atomic numbers in atom order. Oxygen comes first, so a file that defines no element at all is
// reported for atomic number 8.
const std::vector<int32_t> kH2O = {8, 1, 1};

// Binary mode keeps the line ends as they are on disk, which matters because tests cut and replace
// exact substrings. A file that does not open gives an empty string.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(BASIS_TESTDATA) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Puts a CR before each LF, so that the same basis can be fed with the other kind of line end.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Owns a temporary root directory and remembers the working directory, because the directory name
// is itself an input: fndgbas_ derives the file name from it.
class GeneralBasis : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal. m_root takes the finished name afterwards.
    char tmpl[] = "/tmp/ovbasisXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    m_home = fs::current_path();
  }
  void TearDown() override {
    // Leave the tree before deleting it; the process must not be left standing in a removed
    // directory.
    fs::current_path(m_home);
    fs::remove_all(m_root);
  }

  // Writes file into the directory dir (created), runs fndgbas_ there.
  Ended run(const std::string& dir, const std::string& file, const std::string& text,
            const std::vector<int32_t>& z = kH2O, int32_t pured = 0, int64_t shell_cap = -1, int64_t prim_cap = -1) {
    const fs::path d = m_root / dir;
    // The directory name selects the file looked for: in h2o it is h2o.basis, then basis. An empty
    // file name writes nothing and leaves only the directory.
    fs::create_directories(d);
    if (!file.empty()) std::ofstream(d / file, std::ios::binary) << text;
    fs::current_path(d);
    maxorbs = ov::basis::estimate_basis_limits(static_cast<int32_t>(z.size()), z.data(), false);
    // Fresh arrays for every run, so that values left by an earlier run cannot pass for results of
    // this one.
    b = BasisArrays{};
    b.allocate(maxorbs);
    const int32_t flags[2] = {pured, 0};
    const Ended e = run_to_end([&] {
      // A negative capacity stands for the full room of the arrays. A test that passes a smaller
      // number lowers only the limit told to fndgbas_, while the arrays keep their allocated size.
      fndgbas_(static_cast<int32_t>(z.size()), z.data(), flags, shell_cap < 0 ? b.shell_capacity() : shell_cap,
               b.nshell, b.shell_info.data(), b.nbf, prim_cap < 0 ? b.primitive_capacity() : prim_cap, b.nprim,
               b.EXX.data(), b.CXX.data());
    });
    // Reached for job exits too, since run_to_end hands them back as a result. Tests delete the
    // run directory right after this call.
    fs::current_path(m_home);
    return e;
  }

  // The lines of an input error: heading, detail (and more), exit 1.
  static void expect_error(const Ended& e, const std::vector<std::string>& detail) {
    EXPECT_EQ(e.code, 1);
    ASSERT_GE(e.lines.size(), detail.size() + 3);
    EXPECT_EQ(e.lines[0], "");
    EXPECT_EQ(e.lines[1], "  Error in general basis set input");
    for (size_t k = 0; k < detail.size(); ++k) EXPECT_EQ(e.lines[2 + k], detail[k]);
    EXPECT_EQ(e.lines[2 + detail.size()], "");
  }

  // Root of the temporary tree, and the working directory to return to after each run.
  fs::path m_root, m_home;
  BasisArrays b;
};

void expect_same_basis(const BasisArrays& got, const BasisArrays& want) {
  // The counts are asserted first because the loops below index both sets of arrays by the wanted
  // counts.
  ASSERT_EQ(got.nshell, want.nshell);
  ASSERT_EQ(got.nprim, want.nprim);
  EXPECT_EQ(got.nbf, want.nbf);
  // Each shell has a record of 5 integers, compared exactly; each primitive has one exponent and 4
  // coefficients.
  for (int32_t k = 0; k < 5 * want.nshell; ++k) EXPECT_EQ(got.shell_info[k], want.shell_info[k]) << k;
  // A wanted zero must come back as exactly zero. Other values may differ by a relative 1e-6, so a
  // wanted 2.0 accepts an error of 2e-6.
  auto close = [](double a, double w) { return w == 0.0 ? a == 0.0 : std::fabs(a - w) <= 1e-6 * std::fabs(w); };
  for (int32_t k = 0; k < want.nprim; ++k) EXPECT_TRUE(close(got.EXX[k], want.EXX[k])) << k;
  for (int32_t k = 0; k < 4 * want.nprim; ++k)
    EXPECT_TRUE(close(got.CXX[k], want.CXX[k])) << k << ": " << got.CXX[k] << " " << want.CXX[k];
}
}  // namespace

TEST_F(GeneralBasis, SameAsTheBuiltInSet) {
  const std::string text = fixture("h2o.basis");
  struct Case {
    const char* dir;
    const char* file;
    std::string text;
  };
  // The cases cover a file named after its directory, the fallback name basis, and CR LF line
  // ends.
  const Case cases[] = {
      {"h2o", "h2o.basis", text},
      {"other", "basis", text},
      {"h2o", "h2o.basis", crlf(text)},
  };
  const BasisArrays want = build("6-31G*", kH2O);
  // Oxygen gives 1 + 4 + 4 + 6 functions from its S, two SP and D shells, and each hydrogen gives
  // 2 from two S shells: 15 + 4 = 19. With a pure D shell the 6 becomes 5, hence 18 at the end of
  // the test.
  EXPECT_EQ(want.nbf, 19);
  for (const Case& c : cases) {
    const Ended e = run(c.dir, c.file, c.text);
    EXPECT_EQ(e.code, -1) << c.dir << "/" << c.file;
    EXPECT_TRUE(e.lines.empty());
    expect_same_basis(b, want);
    fs::remove_all(m_root / c.dir);
  }
  // PURED makes the D shell pure, as it does the built-in 6-31G* d shells.
  EXPECT_EQ(run("h2o", "h2o.basis", text, kH2O, 1).code, -1);
  expect_same_basis(b, build("6-31G*", kH2O, 1));
  EXPECT_EQ(b.nbf, 18);
}

// A basis file that cannot be opened or read is named as such, with its path
// and the system's reason, before any parsing (it used to end with "Unable
// to find ENDBAS marker", as if a file had been read).  The directory's own
// name wins over "basis", so a file of another name is not looked at.
TEST_F(GeneralBasis, NoFile) {
  const std::string none = ": No such file or directory";
  // An @ stands for the temporary root, whose name differs from run to run. A file name ending in
  // a slash asks for a directory of that name, which gives the case where the reading fails and
  // not the search.
  const struct {
    const char *dir, *file;
    std::vector<std::string> lines;
  } cases[] = {
      {"h2o", "", {"  XBASIS: no basis file could be opened:", "    @/h2o/h2o.basis" + none, "    @/h2o/basis" + none}},
      {"other", "h2o.basis", {"  XBASIS: no basis file could be opened:", "    @/other/other.basis" + none,
                              "    @/other/basis" + none}},
      {"folder", "basis/", {"  XBASIS: the basis file could not be read:", "    @/folder/basis: Is a directory"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    const std::string file = c.file;
    if (!file.empty() && file.back() == '/') fs::create_directories(m_root / c.dir / file);
    // For the first and third kind of case run gets no file name, so it writes nothing over what
    // was prepared here.
    const Ended e = file.empty() || file.back() == '/' ? run(c.dir, "", "") : run(c.dir, file, fixture("h2o.basis"));
    EXPECT_EQ(e.code, 1);
    std::vector<std::string> want{""};
    for (std::string l : c.lines) {
      const size_t at = l.find('@');
      if (at != std::string::npos) l.replace(at, 1, m_root.string());
      want.push_back(l);
    }
    want.push_back("");
    ASSERT_GE(e.lines.size(), want.size());
    // Compares only the leading lines, up to and including the closing blank.
    EXPECT_EQ(std::vector<std::string>(e.lines.begin(), e.lines.begin() + static_cast<long>(want.size())), want);
  }
}

TEST_F(GeneralBasis, FirstBlockPerElementAndAtomOrder) {
  const std::string text =
      "H 1\nS 1\n 0.5 1.0\n"
      "C 1\nS 1\n 2.0 1.0\n"
      "C 1\nSP 1\n 3.0 1.0 1.0\n";
  // Both carbons must take the first C block, with exponent 2.0. Had the SP block been used, each
  // would bring 4 functions and nbf would be 9, not 3. The H block stands first in the file, yet
  // the shells follow the atom order.
  EXPECT_EQ(run("ch", "ch.basis", text, {6, 1, 6}).code, -1);
  ASSERT_EQ(b.nshell, 3);
  EXPECT_EQ(b.nbf, 3);
  const double expected[3] = {2.0, 0.5, 2.0};
  for (int32_t i = 1; i <= 3; ++i) {
    // With one shell per atom and one primitive per shell, the shell, atom and first primitive
    // numbers coincide.
    EXPECT_EQ(b.atom(i), i);
    EXPECT_EQ(b.first(i), i);
    EXPECT_EQ(b.exponent(i), expected[i - 1]);
    // One normalised s primitive: (2a/pi)^(3/4).
    EXPECT_NEAR(b.coef(i, 1), std::pow(2.0 * expected[i - 1] / std::numbers::pi, 0.75), 1e-11);
  }
}

TEST_F(GeneralBasis, ElementTokens) {
  const std::string prim = "S 1\n 1.0 1.0\n";
  // Helium is accepted by number and by its upper-case symbol; the two other spellings are refused
  // on the first line.
  EXPECT_EQ(run("a", "a.basis", "2 1\n" + prim, {2}).code, -1);
  EXPECT_EQ(run("b", "b.basis", "HE 1\n" + prim, {2}).code, -1);
  expect_error(run("c", "c.basis", "he 1\n" + prim, {2}), {"  Unable to recognize atomic symbol he found", "  on line  1"});
  expect_error(run("d", "d.basis", "He 1\n" + prim, {2}), {"  Unable to recognize atomic symbol He found", "  on line  1"});
}

TEST_F(GeneralBasis, InputErrors) {
  struct Case {
    std::string text;
    std::vector<std::string> detail;
  };
  const Case cases[] = {
      {"H 1\nS 1\n 1.0 1.0\nENDBAS\nO 1\nS 1\n 1.0 1.0\n",
       {"  Unable to recognize atomic symbol EN found", "  on line  4"}},
      {"", {"  Basis set for atomic number  8 has not been specified"}},
      {"! only a comment\n# and another\n", {"  Basis set for atomic number  8 has not been specified"}},
      {"\nO 1\n", {"  Unable to find atomic number or symbol on line  1"}},
      {"O\n", {"  Unable to find number of shells on line  1"}},
      {"O 1\n\n", {"  Unable to find shell type on line  2"}},
      {"O 1\nF 1\n 1.0 1.0\n", {"  Unrecognizable shell type given on line  2"}},
      {"O 1\nSP\n", {"  Unable to find number of gaussians on line  2"}},
      {"O 1\nS 1\n\n", {"  Unable to find exponent on line  3"}},
      {"O 2\nS 1\n 1.0 1.0\n", {"  Unexpected end of input encountered while reading shell  2 for atom  1"}},
      {"H 1\nS 1\n 1.0 1.0\nO 1\nS 0\n", {"  Number of gaussians must be at least 1 on line  5"}},
      // The integral code divides by the p coefficient of an sp shell.
      {"O 1\nSP 2\n 1.0 1.0 0.5\n 0.3 1.0 0.0\n", {"  Zero or missing p coefficient of an SP shell on line  4"}},
      {"O 1\nSP 1\n 1.0 1.0\n", {"  Zero or missing p coefficient of an SP shell on line  3"}},
      // A token reaching column 80 counts as missing.
      {"O" + std::string(78, ' ') + "1\n", {"  Unable to find number of shells on line  1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_error(run("h2o", "h2o.basis", c.text), c.detail);
    fs::remove_all(m_root / "h2o");
  }
}

TEST_F(GeneralBasis, PrimitiveOnTheEndMarkerEndsTheInput) {
  // Written or supplied, the end marker ends the input inside the shell.
  for (const char* text : {"O 1\nS 2\n 1.0 1.0\n", "O 1\nS 2\n 1.0 1.0\nENDBAS\n"}) {
    SCOPED_TRACE(text);
    expect_error(run("h2o", "h2o.basis", text),
                 {"  Unexpected end of input encountered while reading shell  1 for atom  1", "  on line  4"});
    fs::remove_all(m_root / "h2o");
  }
}

// Damaged copies of a basis file that used to read as a wrong basis: each
// stops with the heading and a line naming the line.
TEST_F(GeneralBasis, DamagedLinesAreRefused) {
  const std::string text = fixture("h2o.basis");
  // Changes the first occurrence only. If the text is not found, replace throws out_of_range, so a
  // changed fixture cannot quietly turn a damaged case into an undamaged one.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // The fixture's kept lines: O 4 (1), S 6 (2), its primitives (3-8), SP 3
  // (9), ... D 1 (15) and its primitive (16), H 2 (17), S 3 (18), its
  // primitives (19-21), S 1 (22), 23, ENDBAS (24).
  const std::string last_s = "S 3\n     18.7311370   0.03349460\n      2.8253937   0.23472695\n"
                             "      0.6401217   0.81375733\n";
  // Swaps the two hydrogen shells so that the file ends in a coefficient with many digits. Cutting
  // it two characters into 0.81375733 leaves "0.", which still converts as a real; only the
  // missing line end tells that the number was cut.
  const std::string h_last = replaced("H 2\n" + last_s + "S 1\n      0.1612778   1.0000000\n",
                                      "H 2\nS 1\n      0.1612778   1.0000000\n" + last_s);
  struct Case {
    std::string what, file;
    std::vector<std::string> detail;
  };
  const Case cases[] = {
      {"file cut inside its last number, no ENDBAS", h_last.substr(0, h_last.find("0.81375733") + 2),
       {"  Unexpected end of input on line 23: the file ends without a line end or ENDBAS"}},
      {"file cut after a line, inside a shell", text.substr(0, text.find("      0.6401217")),
       {"  Unexpected end of input encountered while reading shell  1 for atom  2", "  on line 21"}},
      {"coefficient missing", replaced("    825.2349500   0.0139501", "    825.2349500"),
       {"  Too few numbers on line  4 for a primitive of shell type S (2 needed)"}},
      {"blank inside a number", replaced("188.0469600", "188.0 69600"),
       {"  Number 3 on line  5 is in a column shell type S does not use"}},
      {"a lone point", replaced("    825.2349500   0.0139501", "    825.2349500   ."),
       {"  Unable to read \".\" as a real number on line  4"}},
      {"NAN", replaced("    825.2349500", "    NAN"), {"  Unable to read \"NAN\" as a real number on line  4"}},
      {"1.0Q5", replaced("0.0139501", "1.0Q5"), {"  Unable to read \"1.0Q5\" as a real number on line  4"}},
      {"an infinite exponent", replaced("825.2349500", "1.0D999"),
       {"  Unable to read \"1.0D999\" as a real number on line  4"}},
      {"D line with one coefficient", replaced("0.8000000   0.0   0.0   1.0000000", "0.8000000   1.0000000"),
       {"  Too few numbers on line 16 for a primitive of shell type D (4 needed)"}},
      {"D coefficient in the s column", replaced("0.8000000   0.0   0.0   1.0000000", "0.8000000   1.0 0.0 1.0"),
       {"  Number 2 on line 16 is in a column shell type D does not use"}},
      {"P line with one coefficient", "O 1\nP 1\n 0.7 0.9\n",
       {"  Too few numbers on line  3 for a primitive of shell type P (3 needed)"}},
      {"SP line with a d coefficient", "O 1\nSP 1\n 0.7 0.9 0.5 0.1\n",
       {"  Number 4 on line  3 is in a column shell type SP does not use"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_error(run("h2o", "h2o.basis", c.file), c.detail);
    fs::remove_all(m_root / "h2o");
  }
}

TEST_F(GeneralBasis, FilesThatReadRightStillDo) {
  const BasisArrays want = build("6-31G*", kH2O);
  const std::string text = fixture("h2o.basis");
  // No ENDBAS after a closed line; no line end after ENDBAS; reals written
  // as integers or with an exponent.
  std::string no_marker = text.substr(0, text.find("ENDBAS"));
  // Drops the last character, the line end after ENDBAS.
  std::string unclosed_marker = text.substr(0, text.size() - 1);
  std::string exponents = text;
  // Both replacements keep the value: 1.0000000 becomes 1, and 5484.6717000 becomes 5.4846717D3.
  // The length 11 covers the two blanks and the number but leaves the line end and ENDBAS in
  // place.
  exponents.replace(exponents.find("  1.0000000\nENDBAS"), 11, "  1");
  exponents.replace(exponents.find("5484.6717000"), 12, "5.4846717D3");
  for (const std::string& t : {no_marker, unclosed_marker, exponents}) {
    SCOPED_TRACE(t.substr(t.size() - 20));
    const Ended e = run("h2o", "h2o.basis", t);
    EXPECT_EQ(e.code, -1) << (e.lines.size() > 2 ? e.lines[2] : "");
    expect_same_basis(b, want);
    fs::remove_all(m_root / "h2o");
  }
}

TEST_F(GeneralBasis, LineLimit) {
  // 133 blocks of 3 lines: 399 kept lines, 400 with the appended ENDBAS.
  std::string blocks;
  // The limit is 399, so the appended marker alone makes this file too long. The leading comment
  // line does not add to the count.
  for (int k = 0; k < 133; ++k) blocks += "O 1\nS 1\n 1.0 1.0\n";
  Ended e = run("a", "a.basis", "! comments do not count\n" + blocks);
  EXPECT_EQ(e.code, 1);
  ASSERT_GE(e.lines.size(), 1u);
  EXPECT_EQ(e.lines[0], " WARNING: Too many lines in basis set definition");
  // A 5-line block, 131 of 3 lines and ENDBAS: 399 kept lines pass.
  std::string fits = "H 1\nS 3\n 3.0 0.2\n 1.0 0.5\n 0.3 0.4\n";
  // 5 + 131 * 3 + 1 = 399. The first block must be H, or the hydrogens would have no basis. The
  // repeated O blocks add nothing beyond the first, so one shell per atom gives 3.
  for (int k = 0; k < 131; ++k) fits += "O 1\nS 1\n 1.0 1.0\n";
  e = run("b", "b.basis", fits + "ENDBAS\n");
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(b.nshell, 3);
}

TEST_F(GeneralBasis, ZeroCoefficientsAreGuarded) {
  // D with zero d coefficients; P with a zero p coefficient.  (Lines that
  // leave the coefficient out are refused: DamagedLinesAreRefused.)
  const std::string text = "O 2\nD 2\n 1.0 0 0 0\n 0.3 0 0 0.0\nP 1\n 0.7 0.0 0\n";
  // Zero coefficients give a zero norm, and dividing by it would turn them into NaN. Primitives 1
  // and 2 belong to the D shell and 3 to the P shell; slot 3 holds d and slot 2 holds p
  // coefficients.
  EXPECT_EQ(run("o", "o.basis", text, {8}, 1).code, -1);
  ASSERT_EQ(b.nshell, 2);
  EXPECT_EQ(b.nbf, 8);  // pure d 5 + p 3
  for (int32_t k = 1; k <= 3; ++k)
    for (int slot = 1; slot <= 4; ++slot) EXPECT_FALSE(std::isnan(b.coef(k, slot)));
  EXPECT_EQ(b.coef(1, 3), 0.0);
  EXPECT_EQ(b.coef(3, 2), 0.0);
  EXPECT_EQ(b.pure(1), 1);
  EXPECT_EQ(b.pure(2), 1);
}

TEST_F(GeneralBasis, Capacities) {
  const std::string text = fixture("h2o.basis");
  // 6-31G* water: 8 shells, 19 primitives.
  Ended e = run("h2o", "h2o.basis", text, kH2O, 0, 7, 100);
  EXPECT_EQ(e.code, 86);
  ASSERT_GE(e.lines.size(), 2u);
  EXPECT_EQ(e.lines[1], "  Maximum number of shells exceeded.  Want     7 but found     7");
  // Seven records of 5 fill the first 35 entries. Everything from there on must still be zero,
  // which shows that the eighth shell was refused before it was stored.
  for (size_t k = 5 * 7; k < b.shell_info.size(); ++k) ASSERT_EQ(b.shell_info[k], 0);

  e = run("h2o", "h2o.basis", text, kH2O, 0, 8, 18);
  EXPECT_EQ(e.code, 87);
  ASSERT_GE(e.lines.size(), 2u);
  EXPECT_EQ(e.lines[1], "  Maximum number of gaussians exceeded -   19");
  // The same check for primitives: with room for 18, the nineteenth exponent must not be written.
  for (size_t k = 18; k < b.EXX.size(); ++k) ASSERT_EQ(b.EXX[k], 0.0);

  // An exact fit of 8 shells and 19 primitives is accepted.
  EXPECT_EQ(run("h2o", "h2o.basis", text, kH2O, 0, 8, 19).code, -1);
  EXPECT_EQ(b.nbf, 19);
}
