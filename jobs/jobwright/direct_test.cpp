// What direct mode hands the command-list builder, seen through a recording
// builder.
#include "jobs/jobwright/direct.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/storage/storage_test_support.h"

using namespace ov::jobwright;
using ov::testing::write_file;

namespace {
// The braced assignment in SetUp fills these members by position, so their order has to stay in
// step with it; a swap within the six strings or the four integers would still compile. The
// integers start at -1 because 0 is a genuine answer for an absent archive, so a builder that was
// not called cannot pass for one.
struct Seen {
  std::string keywords, keywords2, property, property2, hessian, wavefunction;
  int32_t one = -1, sixth = -1, eighth = -1, edition = -1;
  ov::zozeza::AtomCounts atoms{};
};

class Direct : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X letters in place, so the template has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/ovdirXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    // A path prefix, not a file: the readers append ".ovinput" and ".ovarchive" to it, and a test
    // that writes neither runs with both missing.
    base = T + "/QV5";
    set_command_list_builder([this](const std::string& k, const std::string& k2, const std::string& p,
                                    const std::string& p2, int32_t one, const std::string& h, const std::string& w,
                                    const ov::zozeza::AtomCounts& a, int32_t sixth, int32_t eighth, int32_t code,
                                    int32_t& status) {
      seen = {k, k2, p, p2, h, w, one, sixth, eighth, code, a};
      // A value that none of the readers return, so build() can tell that the builder's own status
      // comes back and not a reader's result.
      status = 7;
      return std::string("built");
    });
  }
  void TearDown() override {
    // The builder slot is static and the lambda holds this fixture's address, so it must be
    // emptied before the fixture is destroyed.
    set_command_list_builder(nullptr);
    std::filesystem::remove_all(T);
  }
  Seen build(int edition = 4) {
    std::string script;
    EXPECT_EQ(BuildDirectCommands(script, base, edition), 7);
    EXPECT_EQ(script, "built");
    return seen;
  }
  std::string T, base;
  Seen seen;
};
}  // namespace

TEST_F(Direct, KeywordTexts) {
  // Every row runs twice, with LF and then with CR LF line ends, and has to give the same two
  // texts.
  const struct {
    const char* input;
    const char* keywords;
    const char* property;
  } cases[] = {
      // A first line not beginning "C " is the block alone.
      {"rhf sto-3g\nWater\n0 1\nENDCART\n", "RHF STO-3G ", ""},
      {"C opt\nC  mp2\nrhf\ttitle?\nWater\n", "C OPT C  MP2 RHF\tTITLE? ", ""},
      // Two property blocks joined; a graphics block is not taken.
      {"RHF\nt\n0 1\nENDCART\nBEGINPROPIN\nC mulliken\nesp\nENDPROPIN\nBEGINGRAPHIN\nC DENSITY\nEND\n"
       "beginpropin\ndipole\nENDPROPIN\n",
       "RHF ", "C MULLIKEN ESP DIPOLE "},
      // The block's end line is not a keyword line.
      {"RHF\nt\n0 1\nENDCART\nBEGINPROPIN\nENDPROPIN\nBEGINPROPIN\nC A\nENDPROPIN\n", "RHF ", "C A "},
      // A lone CR is no line end: it becomes a blank like the line feed.
      {"RHF\rUHF\nt\n", "RHF UHF ", ""},
      // Without a final line feed.
      {"RHF", "RHF", ""},
  };
  for (const auto& c : cases) {
    write_file(base + ".ovinput", c.input);
    Seen s = build();
    EXPECT_EQ(s.keywords, c.keywords) << c.input;
    EXPECT_EQ(s.property, c.property) << c.input;
    EXPECT_EQ(s.keywords2, "");
    EXPECT_EQ(s.property2, "");
    EXPECT_EQ(s.one, 1);
    // CR LF line ends give the same texts.
    std::string crlf;
    // Only line feeds gain a CR, so the row with a lone CR becomes "RHF\rUHF\r\n": the CR before
    // the line feed is dropped with it, while the inner one still turns into a blank.
    for (const char* p = c.input; *p; ++p) crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    write_file(base + ".ovinput", crlf);
    s = build();
    EXPECT_EQ(s.keywords, c.keywords) << "CR LF " << c.input;
    EXPECT_EQ(s.property, c.property) << "CR LF " << c.input;
  }
}

TEST_F(Direct, LongKeywordBlocksArriveWhole) {
  // The first line holds 3000 characters before its line feed; a fixed line buffer smaller than
  // that would split or cut it.
  const std::string line = "C " + std::string(2998, 'K') + "\n";
  write_file(base + ".ovinput", line + "RHF\nt\n");
  EXPECT_EQ(build().keywords, "C " + std::string(2998, 'K') + " RHF ");
}

TEST_F(Direct, AtomCountsByNumber) {
  // "8 title" and "1 1" are the title and charge lines, skipped although they begin with numbers,
  // so 8 is counted once. "O" does not parse, 104 and -1 fall outside the array, and the
  // lower-case "endcart" ends the block before the 6.
  write_file(base + ".ovinput",
             "C OPT\nRHF\n8 title\n1 1\n8 0 0 0\n  1 0 0 1\n1 0 1 0\nO 0 0 0\n104 0 0 0\n0 0 0 0\n103 1 1 1\n-1 0 0 0\n"
             "endcart\n6 0 0 0\n");
  const Seen s = build();
  ov::zozeza::AtomCounts expected{};
  expected[8] = 1;
  expected[1] = 2;
  expected[0] = 1;
  expected[103] = 1;
  EXPECT_EQ(s.atoms, expected);
}

TEST_F(Direct, ArchiveSummaryAndEdition) {
  // Without files: empty texts, zero counts and integers.
  for (const auto& [edition, code] : {std::pair{4, 1}, std::pair{8, 3}, std::pair{0, 5}, std::pair{5, 5}}) {
    const Seen s = build(edition);
    EXPECT_EQ(s.edition, code) << edition;
    EXPECT_EQ(s.keywords, "");
    EXPECT_EQ(s.hessian, "");
    EXPECT_EQ(s.wavefunction, "");
    EXPECT_EQ(s.sixth, 0);
    EXPECT_EQ(s.eighth, 0);
    EXPECT_EQ(s.atoms, ov::zozeza::AtomCounts{});
  }
  // Cut into fields of four columns, the third line gives 21 as the sixth and -3 as the eighth.
  // Labels match in either case and a later line replaces an earlier one, so "uhf" wins over "rhf"
  // and the bare HESSIAN line wipes out "exact".
  write_file(base + ".ovarchive",
             "title\r\nsub\r\n   3   7   4  12   0  21   7  -3 RHF      6-31G*\r\nWAVEFUNC  rhf   x\r\n"
             "HESSIAN\tguess\r\nwavefunc uhf\r\nHESSIAN  exact more\r\nHESSIAN\r\n");
  const Seen s = build();
  EXPECT_EQ(s.sixth, 21);
  EXPECT_EQ(s.eighth, -3);
  EXPECT_EQ(s.wavefunction, "UHF");
  EXPECT_EQ(s.hessian, "");  // the last HESSIAN line has no word
  // Six fields are just enough for the sixth to be taken; the eighth keeps its initial 0.
  write_file(base + ".ovarchive", "t\ns\n   3   7   4  12   0  21\nHESSIAN exact\n");
  const Seen short_line = build();
  EXPECT_EQ(short_line.sixth, 21);
  EXPECT_EQ(short_line.eighth, 0);
  EXPECT_EQ(short_line.hessian, "EXACT");
}

TEST(DirectBlanks, TabLineFeedAndSpaceOnly) {
  EXPECT_TRUE(IsBlank(' '));
  EXPECT_TRUE(IsBlank('\t'));
  EXPECT_TRUE(IsBlank('\n'));
  EXPECT_FALSE(IsBlank('\r'));
  EXPECT_FALSE(IsBlank('\0'));
  EXPECT_FALSE(IsBlank('x'));
}
