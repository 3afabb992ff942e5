// Numeric field conversions, the keyword block and the Cartesian block.
#include "abinitio/frame/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abinitio/frame/input_test_support.h"
#include "abinitio/frame/stdwords.h"

using ovtest::Ended;
using ovtest::Lines;
using ovtest::run_capturing;

namespace {
// s must not be longer than n, since the unsigned difference would wrap to a huge count.
std::string pad(const std::string& s, size_t n = kKeyWidth) { return s + std::string(n - s.size(), ' '); }
}  // namespace

// Expected values are gfortran 12 reads of the same fields (I10 and F20.0,
// which give the nearest double to the decimal written) and the single-
// precision rounding of the table values (Python struct.pack('f', ...)).
TEST(Conversions, IntegerAndRealFields) {
  EXPECT_EQ(icnvt_("50"), 50);
  EXPECT_EQ(icnvt_("  -7      "), -7);
  EXPECT_EQ(icnvt_(""), 0);
  EXPECT_EQ(icnvt_("          "), 0);
  EXPECT_EQ(icnvt_("1 2"), 12);  // blanks inside the field are ignored
  // This value and the next fill the 10-character limit exactly; this one is also the largest
  // 32-bit integer.
  EXPECT_EQ(icnvt_("2147483647"), 2147483647);
  EXPECT_EQ(icnvt_("-214748364"), -214748364);

  struct Case { const char* text; double value; };
  // The rows take all three routes of fcnvt_: a point selects the real reading, as in "1.0-3" with
  // its bare-sign exponent; TRANS and C4-H come from the standard words; "17" falls through to the
  // integer conversion.
  const Case reals[] = {
      {"1.5D-1", 0.15},  {"-1.0E-6", -1.0e-6}, {"1.0-3", 1.0e-3}, {"0", 0.0},
      {"17", 17.0},      {"TRANS", 180.0},     {"CIS", 0.0},      {"C4-H", 1.0900000333786011},
      {"TETRA", 109.47122192382812},           {"RX", 1.0},       {".5", 0.5},
  };
  for (const Case& c : reals)
    EXPECT_EQ(fcnvt_(static_cast<int32_t>(std::string(c.text).size()), c.text), c.value) << c.text;
  // Only the first n characters count; a real with 15 columns as the keyword
  // reader uses them.
  EXPECT_EQ(fcnvt_(15, pad("1.0E-6")), 1.0e-6);
  // The field is cut to "123" before it is converted.
  EXPECT_EQ(fcnvt_(3, "12345"), 123.0);
}

TEST(Conversions, StandardWords) {
  double v = -1;
  int32_t notfound = 0;
  // One word is given padded and the next one bare; both match because the lookup pads each side
  // to 8 characters.
  chkstd_("CL-CL   ", v, notfound);
  EXPECT_EQ(notfound, 0);
  // The table value is a single-precision number widened to double, so comparing with plain 1.99
  // would fail.
  EXPECT_EQ(v, static_cast<double>(1.99f));
  chkstd_("S-CL", v, notfound);
  EXPECT_EQ(v, 2.0);
  // A known value goes in so that the last check can show that a miss leaves it unchanged.
  v = -1;
  chkstd_("C4-X", v, notfound);
  EXPECT_EQ(notfound, 1);
  EXPECT_EQ(v, -1.0);
  // Every row is reachable: no word is shadowed by an earlier equal one.
  for (int r = 0; r < kNumStdWords; ++r) {
    // The lookup stops at the first match, so an earlier equal word with another value would show
    // up here.
    chkstd_(kStdWords[r].word, v, notfound);
    EXPECT_EQ(v, kStdWords[r].value) << kStdWords[r].word;
  }
}

TEST(Conversions, BadFieldsEndTheRun) {
  struct Case { int32_t n; const char* text; bool integer; const char* line; };
  // n matters only for the real rows. "-2147483648" fits 32 bits but has 11 characters, so it gets
  // the length message. TRANS is a standard word, but a field of 15 columns skips the lookup and
  // ends in the integer conversion, which trims the blanks before quoting it.
  const Case cases[] = {
      {0, "12345678901", true, "  String \"12345678901\" is too long for integer conversion"},
      {0, "1E-6", true, "  Error while attempting to convert \"1E-6\" to an integer"},
      // Beyond 32 bits: refused rather than wrapped.
      {0, "2147483648", true, "  Error while attempting to convert \"2147483648\" to an integer"},
      {0, "-2147483648", true, "  String \"-2147483648\" is too long for integer conversion"},
      {0, "12-3", true, "  Error while attempting to convert \"12-3\" to an integer"},
      {5, "1.2.3", false, "  Error while attempting to convert \"1.2.3\" to a floating point number"},
      {15, "TRANS", false, "  Error while attempting to convert \"TRANS\" to an integer"},
  };
  for (const Case& c : cases) {
    const Ended e = run_capturing([&] {
      if (c.integer) icnvt_(c.text);
      else fcnvt_(c.n, pad(c.text));
    });
    EXPECT_TRUE(e.ended) << c.text;
    EXPECT_EQ(e.code, 1) << c.text;
    EXPECT_TRUE(e.has(c.line)) << e.text;
    EXPECT_TRUE(e.has("  Reason for exit: No error text returned (see output file for details)")) << e.text;
  }
  // The real message keeps its last blank and quotes the n characters as they stand.
  const Ended e = run_capturing([] { fcnvt_(6, "1.2.3 "); });
  // The search includes the newline, so the blank at the end of the message has to be there.
  EXPECT_NE(e.text.find("\"1.2.3 \" to a floating point number \n"), std::string::npos) << e.text;
}

TEST(Words, IfindcAndSplitters) {
  // The "=" stands in position 9, just outside the first 8 characters.
  EXPECT_EQ(ifindc_(8, "MAXCYCLE=50", '='), -1);
  EXPECT_EQ(ifindc_(11, "MAXCYCLE=50", '='), 9);
  Lines l({"  6,0.0, 0.0"});
  int32_t pos = 1, len = 0, eol = 0;
  std::string w;
  std::vector<std::string> words;
  do {
    getstr_(l.get()[0], pos, len, w, eol);
    // Blanks follow the last 0.0, so that word still returns eol 0; one more call finds only
    // separators and returns len 0 with eol 1, which must not add an empty word.
    if (len) words.push_back(w);
  } while (!eol);
  EXPECT_EQ(words, (std::vector<std::string>{"6", "0.0", "0.0"}));
}

namespace {
struct Pairs {
  std::vector<std::string> keys, values;
  int32_t q = 0;
};

Pairs split(const std::vector<std::string>& text) {
  Lines l(text);
  Pairs p;
  p.q = 1;
  int32_t nkeys = -1;
  getkey_(l.get(), l.n(), p.q, nkeys, p.keys, p.values);
  EXPECT_EQ(nkeys, static_cast<int32_t>(p.keys.size()));
  for (auto& k : p.keys) k = ov::fmt::rtrim(k);
  for (auto& v : p.values) v = ov::fmt::rtrim(v);
  return p;
}

using KV = std::vector<std::pair<std::string, std::string>>;
// Relies on keys and values having equal length, which getkey_ keeps by adding to both at once.
KV pairs_of(const Pairs& p) {
  KV out;
  for (size_t i = 0; i < p.keys.size(); ++i) out.emplace_back(p.keys[i], p.values[i]);
  return out;
}
}  // namespace

TEST(KeywordBlock, PairsAndTitleLine) {
  struct Case { std::vector<std::string> text; KV pairs; int32_t title_line; };
  // title_line is the 1-based line after the block. In the "C OPT" case the first word C carries
  // the block on to MP2, so the last line has index 1 and q becomes 3; the C itself is stored as a
  // key. An empty line ends the block at once and gives no pairs. The 25-letter names are cut to
  // 20.
  const Case cases[] = {
      {{"MAXCYCLE=50", "t"}, {{"MAXCYCLE", "50"}}, 2},
      {{"MAXCYCLE= 50", "t"}, {{"MAXCYCLE", "50"}}, 2},
      {{"MAXCYCLE =50", "t"}, {{"MAXCYCLE", "50"}}, 2},
      {{"MAXCYCLE = 50", "t"}, {{"MAXCYCLE", "50"}}, 2},
      {{"OPT MAXCYCLE=50", "t"}, {{"OPT", ""}, {"MAXCYCLE", "50"}}, 2},
      {{"OPT MAXCYCLE =5 rhf", "t"}, {{"OPT", ""}, {"MAXCYCLE", "5"}, {"RHF", ""}}, 2},
      {{"C OPT", "MP2", "title"}, {{"C", ""}, {"OPT", ""}, {"MP2", ""}}, 3},
      {{"", "title"}, {}, 2},
      {{"CONVERGE=1.0E-6 GUESS=CORE", "t"}, {{"CONVERGE", "1.0E-6"}, {"GUESS", "CORE"}}, 2},
      {{"ABCDEFGHIJKLMNOPQRSTUVWXY", "t"}, {{"ABCDEFGHIJKLMNOPQRST", ""}}, 2},
      {{"K=ABCDEFGHIJKLMNOPQRSTUVWXY", "t"}, {{"K", "ABCDEFGHIJKLMNOPQRST"}}, 2},
  };
  for (const Case& c : cases) {
    const Pairs p = split(c.text);
    EXPECT_EQ(pairs_of(p), c.pairs) << c.text[0];
    EXPECT_EQ(p.q, c.title_line) << c.text[0];
  }
}

TEST(KeywordBlock, WordsReachingColumn80) {
  // The collection refuses text beyond column 80, so a word ending in column
  // 80 is whole: it is a key like any other (a basis name there once gave
  // STO-3G without a word).  A first word running to column 80 still
  // continues the block.
  const std::string basis_at_80 = "INCORE" + std::string(68, ' ') + "6-31G*";
  ASSERT_EQ(basis_at_80.size(), 80u);
  const Pairs p = split({basis_at_80, "title"});
  EXPECT_EQ(pairs_of(p), (KV{{"INCORE", ""}, {"6-31G*", ""}}));
  EXPECT_EQ(p.q, 2);
  // 9 + 70 + 1 characters put the value itself in column 80, where it must still be found for the
  // open "PRINTLEV=".
  const Pairs p1 = split({"PRINTLEV=" + std::string(70, ' ') + "2", "title"});
  EXPECT_EQ(pairs_of(p1), (KV{{"PRINTLEV", "2"}}));
  const Pairs p2 = split({std::string(74, ' ') + "INCORE", "UHF", "title"});
  EXPECT_EQ(pairs_of(p2), (KV{{"INCORE", ""}, {"UHF", ""}}));
  EXPECT_EQ(p2.q, 3);
}

TEST(KeywordBlock, MoreThanThirtyPairs) {
  std::string line;
  // 30 times "C " fills 60 columns. Each C is a key of its own and the first one continues the
  // block, so UHF becomes the 31st pair.
  for (int i = 0; i < 30; ++i) line += "C ";
  const Pairs p = split({line, "UHF", "title"});
  ASSERT_EQ(p.keys.size(), 31u);
  EXPECT_EQ(p.keys[30], "UHF");
}

TEST(KeywordBlock, Errors) {
  struct Case { std::vector<std::string> text; const char* line; };
  // The message holds the key in 8 characters, which is why MAXCYCLEXYZ appears as MAXCYCLE. In
  // the last case both lines start with C, so no line ends the block.
  const Case cases[] = {
      {{"MAXCYCLE =", "t"}, "  Unable to find value for keywordMAXCYCLE"},
      {{"OPT MAXCYCLE=", "t"}, "  Unable to find value for keywordMAXCYCLE"},
      {{"MAXCYCLEXYZ =", "t"}, "  Unable to find value for keywordMAXCYCLE"},
      {{"C OPT", "C MP2"}, "  Unable to locate end of keyword input"},
  };
  for (const Case& c : cases) {
    const Ended e = run_capturing([&] { split(c.text); });
    EXPECT_TRUE(e.ended);
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(e.has(c.line)) << e.text;
  }
}

namespace {
// The arrays have room for 8 centres and are filled with -7, which getcart_ does not store as an
// atomic number, a centre count or the dummy mark -1, so an untouched entry can be recognised.
struct Cart {
  int32_t natoms = -1;
  int32_t q = 1;
  std::vector<int32_t> z = std::vector<int32_t>(8, -7);
  std::vector<double> xyz = std::vector<double>(24, -7.0);
  std::vector<int32_t> map = std::vector<int32_t>(8, -7);
};

// maxat must stay at or below 8, the size of the vectors in Cart, because getcart_ checks the
// block against maxat alone.
Cart cart(const std::vector<std::string>& text, int32_t mode = -1, int32_t maxat = 8) {
  Lines l(text);
  Cart c;
  getcart_(l.get(), l.n(), c.q, maxat, c.natoms, c.z.data(), c.xyz.data(), c.map.data(), mode);
  return c;
}
}  // namespace

TEST(CartesianBlock, SymbolsNumbersAndDummies) {
  struct Case { const char* line; int32_t z; };
  const Case cases[] = {
      {"Cl 0.0 0.0 1.7", 17}, {"C1 0 0 0", 6},  {"CA 0 0 0", 20}, {"6,0.0,0.0,0.0", 6},
      {"h 0 0 0", 1},         {"XE 0 0 0", 54}, {"I 0 0 0", 53},  {"110 0 0 0", 110},
  };
  for (const Case& k : cases) {
    const Cart c = cart({k.line, "ENDCART"});
    EXPECT_EQ(c.natoms, 1) << k.line;
    EXPECT_EQ(c.z[0], k.z) << k.line;
    EXPECT_EQ(c.map[0], 1) << k.line;
    EXPECT_EQ(c.q, 3) << k.line;
  }
  const Cart d = cart({"X 0 0 1", "O 1 2 3", "- 0 0 0", "0 9 9 9", "H 4 5 6", "endcart"});
  EXPECT_EQ(d.natoms, 2);
  EXPECT_EQ((std::vector<int32_t>(d.map.begin(), d.map.begin() + 5)), (std::vector<int32_t>{-1, 1, -1, -1, 2}));
  EXPECT_EQ((std::vector<int32_t>(d.z.begin(), d.z.begin() + 2)), (std::vector<int32_t>{8, 1}));
  EXPECT_EQ((std::vector<double>(d.xyz.begin(), d.xyz.begin() + 6)), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(CartesianBlock, CoordinateWords) {
  // Coordinates go through fcnvt_, so integers and standard words are as good as reals; TRANS
  // stands for 180.0.
  const Cart c = cart({"C 1.5D-1 0 TRANS", "H C4-H -1.0 .25", "ENDCART"});
  ASSERT_EQ(c.natoms, 2);
  EXPECT_EQ((std::vector<double>(c.xyz.begin(), c.xyz.begin() + 6)),
            (std::vector<double>{0.15, 0.0, 180.0, 1.0900000333786011, -1.0, 0.25}));
}

TEST(CartesianBlock, CoordinatesUpToTheBound) {
  // The bound itself is still accepted, whether written as a real, an integer or with an exponent.
  const Cart c = cart({"H 1000000.0 -1000000 1.0E6", "ENDCART"});
  ASSERT_EQ(c.natoms, 1);
  EXPECT_EQ((std::vector<double>(c.xyz.begin(), c.xyz.begin() + 3)), (std::vector<double>{1e6, -1e6, 1e6}));
}

TEST(CartesianBlock, ModeZeroReadsNoCoordinates) {
  // With mode -1 the bare "O" would end the run for want of a coordinate; mode 0 goes to the next
  // line once z and map are set.
  const Cart c = cart({"O", "H", "X", "ENDCART"}, 0);
  EXPECT_EQ(c.natoms, 2);
  EXPECT_EQ(c.z[1], 1);
  EXPECT_EQ(c.xyz[0], -7.0);
  EXPECT_EQ(c.map[2], -1);
}

TEST(CartesianBlock, NoEndLine) {
  // ENDCARTESIAN ends the line collection but is not the end of the block.
  const Cart c = cart({"H 0 0 0", "ENDCARTESIAN"});
  // natoms is set to 0 before the search for the end line, so it does not keep its starting -1,
  // while q stays where it was.
  EXPECT_EQ(c.natoms, 0);
  EXPECT_EQ(c.q, 1);
}

TEST(CartesianBlock, Errors) {
  struct Case { std::vector<std::string> text; const char* line; bool blank_after; };
  // Q1X is looked up as "Q ", hence the two blanks in its message. In the row with 78 blanks the
  // first coordinate sits in column 80 and pos goes back to 1; without the eol check in getcart_,
  // the H would be read again as coordinate 2. -1.0D999 must fail the magnitude test as well.
  const Case cases[] = {
      {{"ZZ 0 0 0", "ENDCART"}, "  Unable to identify atom type ZZ in atomic symbol ZZ", false},
      {{"H 0 0 0", "Q1X 0 0 0", "ENDCART"}, "  Unable to identify atom type Q  in atomic symbol Q1X", false},
      {{"111 0 0 0", "ENDCART"}, "  Atomic number 111 on line   1 of the Cartesian block is above 110", true},
      {{"H 0 0 0", "", "ENDCART"}, "  Unable to find atomic number on line   2", true},
      {{"H 0 0", "ENDCART"}, "  Unable to find coordinate number   3 on line   1", true},
      {{"H 0 0 ABC", "ENDCART"}, "  Error while attempting to convert \"ABC\" to an integer", true},
      {{"H" + std::string(78, ' ') + "1", "ENDCART"}, "  Unable to find coordinate number   2 on line   1", true},
      {{"12345678901 0 0 0", "ENDCART"}, "  String \"12345678901\" is too long for integer conversion", true},
      // Far from the origin a coordinate keeps too few decimals; the dummy
      // line counts for the line, not for the atom.
      {{"X 0 0 0", "H 0 0 0", "H 0 -1000000.001 0", "ENDCART"},
       "  Coordinate number   2 of atom   2 (line   3 of the Cartesian block) is beyond 1000000 in magnitude", true},
      {{"H 1.0E30 0 0", "ENDCART"},
       "  Coordinate number   1 of atom   1 (line   1 of the Cartesian block) is beyond 1000000 in magnitude", true},
      {{"H 0 0 -1.0D999", "ENDCART"},
       "  Coordinate number   3 of atom   1 (line   1 of the Cartesian block) is beyond 1000000 in magnitude", true},
  };
  for (const Case& c : cases) {
    const Ended e = run_capturing([&] { cart(c.text); });
    EXPECT_TRUE(e.ended) << c.line;
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(e.has(c.line)) << e.text;
    // Layout: empty line, message, and an empty line except after the unknown symbol.
    const size_t at = e.text.find(c.line);
    ASSERT_NE(at, std::string::npos);
    const size_t nl = e.text.find('\n', at);
    // The character after the message's own newline is another newline exactly when an empty line
    // follows.
    EXPECT_EQ(e.text.compare(nl + 1, 1, "\n") == 0, c.blank_after) << c.line;
  }
}

TEST(CartesianBlock, LongerThanTheArraysIsRefused) {
  // The limit counts block lines, dummies included, because map needs an entry for each; the
  // refusal comes before anything is stored in the arrays.
  const Ended e = run_capturing([] { cart({"H 0 0 0", "H 0 0 1", "H 0 0 2", "ENDCART"}, -1, 2); });
  EXPECT_TRUE(e.ended);
  EXPECT_TRUE(e.has("  The Cartesian block has 3 lines; this job has room for 2 centres")) << e.text;
}
