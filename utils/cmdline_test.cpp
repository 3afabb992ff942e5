/*
 * Checks joining, token reading, descriptor mapping and argument writing through the public
 * functions, comparing paths as text without opening files. The arguments live in globals, so the
 * fixture's cases install their own list with set_args before they call the readers, and the
 * fixture clears it afterwards. It also supplies a unique temporary directory as work base.
 * read_job_args installs a list and gathers what three readers make of it, for the cases on whole
 * job arguments.
 */
#include "utils/cmdline.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/paths/paths.h"
#include "utils/test_support.h"

using ov::testing::CapturedOutput;

namespace {
class CmdLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/ovcmdXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so a test that creates files in it has to delete them
    // itself.
    rmdir(m_dir.c_str());
    // The arguments outlive the fixture; clearing them keeps one test from reading those of
    // another.
    ov::cmdline::set_args({});
  }
  std::string path(const char* desc) {
    char buf[2000];
    int len = -1;
    // The -1 for desclen selects the terminated form of the descriptor. len also starts at -1, so
    // a length left unset fails the check below.
    getfilename2_(desc, buf, &len, -1, 2000);
    EXPECT_EQ(len, static_cast<int>(std::string(buf).size()));
    return buf;
  }
  std::string m_dir;
};
}  // namespace

TEST_F(CmdLine, DescriptorsMapToTheWorkBase) {
  ov::cmdline::set_args({"orbitalis", "*PATH*" + m_dir + "/JOB1?NAME?Mol*1"});
  EXPECT_EQ(path("ARCHIVE"), m_dir + "/JOB1.ovarchive");
  EXPECT_EQ(path("INPUT"), m_dir + "/JOB1.ovinput");
  EXPECT_EQ(path("BASE"), m_dir + "/JOB1");
  // CHARMM and TSDB have install code 0, so their suffix follows JOB1 directly, with no separator.
  // MMFF94 has a nonzero code and leaves the work base out.
  EXPECT_EQ(path("CHARMM"), m_dir + "/JOB1CHARMM.ovp");
  EXPECT_EQ(path("TSDB"), m_dir + "/JOB1ts.DB");
  EXPECT_EQ(path("mmff94"), ov::platform::install_dir() + "/MMFF94.ovp");
  char buf[2000];
  int len = 0;
  getfilename2_("archive  ", buf, &len, 9, 2000);  // blank-padded, case-insensitive
  EXPECT_EQ(std::string(buf), m_dir + "/JOB1.ovarchive");
  std::string name;
  EXPECT_EQ(getdescname_(name), 5);
  EXPECT_EQ(name, "Mol 1");
}

TEST_F(CmdLine, UnknownDescriptorWarnsAndGivesEmptyPath) {
  ov::cmdline::set_args({"orbitalis", "*PATH*" + m_dir + "/JOB1"});
  CapturedOutput out;
  EXPECT_EQ(path("XYZ"), "");
  EXPECT_EQ(out.text(), "WARNING: Illegal file descriptor 'XYZ'\n");
}

TEST_F(CmdLine, TokensAndBlanks) {
  // The '?' of the second marker ends the first value at once. The base is then empty, and the
  // path must be empty too, not a bare ".ovinput".
  ov::cmdline::set_args({"orbitalis", "*PATH*?NAME?"});
  EXPECT_EQ(path("INPUT"), "");
  std::string s;
  EXPECT_EQ(getpathname_(s), 0);
  // With no '?' in the line the path runs to its end.
  ov::cmdline::set_args({"orbitalis", "*PATH*/tmp/a*b/job"});
  getpathname_(s);
  EXPECT_EQ(s, "/tmp/a b/job");
  EXPECT_EQ(getdescname_(s), 0);
  ov::cmdline::set_args({"orbitalis"});
  EXPECT_EQ(path("OUT"), "");
}

TEST_F(CmdLine, JoinedLineDropsArgumentsPast2998) {
  const std::string a(1000, 'a'), b(1000, 'b'), c(1000, 'c');
  // "d" alone would still fit, but it comes after the dropped c and is left out as well.
  ov::cmdline::set_args({"prog", a, b, c, "d"});
  // "prog " + a + " " + b + " " is 2007; c would make it 3008.
  EXPECT_EQ(std::string(GetCommandLine()), "prog " + a + " " + b);
  // A new list has to replace the old join and start again with nothing dropped.
  ov::cmdline::set_args({"prog", "x"});
  EXPECT_EQ(std::string(GetCommandLine()), "prog x");
  EXPECT_EQ(getCmdLine(), 6);
}

TEST_F(CmdLine, TokensReadTheWholeJoinedLine) {
  // Past 1027 characters a token is still found and its value kept whole.
  const std::string longdir = "/" + std::string(1500, 'd');
  // The marker starts at offset 206 and the value runs from 212 to 1717, inside the 2998 limit.
  ov::cmdline::set_args({"prog", std::string(200, 'x'), "*PATH*" + longdir + "/job"});
  std::string s;
  getpathname_(s);
  EXPECT_EQ(s, longdir + "/job");
}

TEST_F(CmdLine, PathPastTheCapacityEnds) {
  // With the trap in place the end of the program arrives as a ProcessEnd exception, so the test
  // can go on to check the message.
  ov::testing::ExitTrap trap;
  CapturedOutput out;
  ov::cmdline::set_args({"orbitalis", "*PATH*" + m_dir + "/JOB1"});
  char buf[10];
  int len = 0;
  try {
    // The directory name has 16 characters and "/JOB1.ovinput" 13, so 30 bytes are needed with the
    // terminator and 10 are offered.
    getfilename2_("INPUT", buf, &len, -1, 10);
    FAIL() << "returned";
  } catch (const ov::testing::ProcessEnd& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(out.text().find(m_dir + "/JOB1.ovinput"), std::string::npos);
}

// FileName gets its directory as a parameter and reads no arguments, so this test does without the
// fixture.
TEST(FileName, ShortNamesAndInputDirectory) {
  // The directory is cut back to "/tmp/job/" and the short name of INPUT is added, which gives the
  // same text again.
  EXPECT_EQ(*FileName("/tmp/job/input.cur", "INPUT"), "/tmp/job/input.cur");
  EXPECT_EQ(*FileName("/tmp/job", "XYZ"), "/tmp/job/XYZ");
  EXPECT_EQ(*FileName("/tmp/job", "ARCHIVE"), "/tmp/job/archive");
  EXPECT_EQ(*FileName("/tmp/job", "Archive"), "/tmp/job/Archive");  // keys are case-sensitive here
  EXPECT_FALSE(FileName(nullptr, "INPUT").has_value());
}

TEST(DescriptorTable, ThirtyRowsEndedByEmptyKey) {
  int n = 0;
  for (const auto* d = ov::cmdline::descriptor_table(); d->key[0]; ++d) ++n;
  // Adding or removing a row of the table means changing this count.
  EXPECT_EQ(n, 30);
}

namespace {
struct JobArgs {
  ArgumentStatus path_status, name_status;
  std::string path, name;
  int edition;
};
// The list stays installed, so a caller can go on with other readers on the same line. Unsuited to
// a value that is too long: len is then the length needed while the text is empty, and the length
// checks here would fail.
JobArgs read_job_args(const std::vector<std::string>& args) {
  ov::cmdline::set_args(args);
  JobArgs r;
  char buf[1024];
  int len = -1;
  r.path_status = GetPathArgument(buf, &len, 1024);
  // Copied now because buf is reused for the name.
  r.path = buf;
  EXPECT_EQ(len, static_cast<int>(r.path.size()));
  r.name_status = GetNameArgument(buf, &len, 1024);
  r.name = buf;
  r.edition = GetProductArgument();
  return r;
}
}  // namespace

TEST_F(CmdLine, JobArgumentReaders) {
  const std::string T = m_dir;
  struct Case {
    std::string arg, path, name;
    int edition;
  };
  // Each reader takes the first occurrence of its own marker, in whatever order they stand. With
  // two paths in the line, the edition value is "3 PATH /second" and gives 3; "x4" begins with no
  // number and gives 0.
  const Case cases[] = {
      {"*PATH*" + T + "/My*Docs/a.orvane?PROD?4", T + "/My Docs/a.orvane", "", 4},
      {"*PATH*" + T + "/a.orvane", T + "/a.orvane", "", 0},
      {"*PATH*/a?PROD?x4", "/a", "", 0},
      {"*PATH*/a?PROD?", "/a", "", 0},
      {"*PATH*/a?PROD?*12", "/a", "", 12},  // a blank before the number is skipped
      {"*PATH*/a?PROD?99999999999", "/a", "", 0},  // beyond int: not an edition
      {"*PATH*/first?PROD?3*PATH*/second?PROD?5", "/first", "", 3},
      {"*PATH*?NAME?x", "", "x", 0},
      {"?NAME?My*Doc?PROD?7*PATH*/w/QV1", "/w/QV1", "My Doc", 7},
      {"nothing here", "", "", 0},
  };
  for (const Case& c : cases) {
    const JobArgs r = read_job_args({"jobwright", c.arg});
    EXPECT_EQ(r.path_status, ArgumentStatus::Ok) << c.arg;
    EXPECT_EQ(r.path, c.path) << c.arg;
    EXPECT_EQ(r.name, c.name) << c.arg;
    EXPECT_EQ(r.edition, c.edition) << c.arg;
  }
}

TEST_F(CmdLine, OverlongAndDroppedValuesAreReportedNotCut) {
  // 1023 characters fit a 1024-byte buffer, 1024 do not.
  JobArgs r = read_job_args({"jobwright", "*PATH*/" + std::string(1022, 'p')});
  EXPECT_EQ(r.path_status, ArgumentStatus::Ok);
  EXPECT_EQ(r.path.size(), 1023u);
  // The slash and 1023 letters make 1024 characters, one too many beside the terminator.
  ov::cmdline::set_args({"jobwright", "*PATH*/" + std::string(1023, 'p') + "?NAME?d"});
  // The old contents show that a refused value empties the buffer.
  char buf[1024] = "junk";
  int len = 0;
  EXPECT_EQ(GetPathArgument(buf, &len, 1024), ArgumentStatus::TooLong);
  EXPECT_EQ(len, 1024);
  EXPECT_STREQ(buf, "");
  // Each reader searches anew, so the overlong path does not affect the name.
  EXPECT_EQ(GetNameArgument(buf, &len, 1024), ArgumentStatus::Ok);
  EXPECT_STREQ(buf, "d");

  // The join keeps 2998 characters; a value that runs into the dropped part,
  // or a marker that lies there, is refused instead of read as cut or absent.
  const std::string filler(1500, 'f');
  // The first three arguments take 1519 characters and the fourth would pass 2998. The path finds
  // its next '?' only at offset 3021, in the dropped part.
  r = read_job_args({"jobwright", filler, "*PATH*/a", std::string(1500, 'g'), "?PROD?4"});
  EXPECT_EQ(r.path_status, ArgumentStatus::Dropped);
  EXPECT_EQ(r.path, "");
  // Starts at -1 so that the 0 expected below must come from the call.
  int edition = -1;
  EXPECT_EQ(GetProductArgument(&edition), ArgumentStatus::Dropped);
  EXPECT_EQ(edition, 0);
  std::string s = "old";
  // This reader has no status: a dropped path looks like an absent one, and the old text is
  // overwritten.
  EXPECT_EQ(getpathname_(s), 0);
  r = read_job_args({"jobwright", filler, std::string(1500, 'g'), "?NAME?d"});
  EXPECT_EQ(r.path_status, ArgumentStatus::Ok);  // absent: no marker anywhere
  EXPECT_EQ(r.name_status, ArgumentStatus::Dropped);
  // A value that ends at a '?' inside the kept part is read whole.
  r = read_job_args({"jobwright", "*PATH*/a?PROD?2", filler, std::string(1500, 'g')});
  // The path starts at offset 16 and its '?' stands at 18, while 1526 characters are kept.
  EXPECT_EQ(r.path_status, ArgumentStatus::Ok);
  EXPECT_EQ(r.path, "/a");
  // ... while "?PROD?"'s value runs on to the end of the whole line, into the
  // dropped part.
  EXPECT_EQ(GetProductArgument(&edition), ArgumentStatus::Dropped);
}

TEST_F(CmdLine, JobArgumentWriterRoundTrip) {
  const std::string T = m_dir;
  auto arg = ov::cmdline::make_job_argument(T + "/o v/QV77", T + "/My Docs/a.orvane", 4);
  ASSERT_TRUE(arg.has_value());
  EXPECT_EQ(*arg, "*PATH*" + T + "/o*v/QV77?NAME?" + T + "/My*Docs/a.orvane?PROD?4");
  const JobArgs r = read_job_args({"jobwright", *arg});
  EXPECT_EQ(r.path, T + "/o v/QV77");
  EXPECT_EQ(r.name, T + "/My Docs/a.orvane");
  EXPECT_EQ(r.edition, 4);
  // Document mode: no "?NAME?" token.
  EXPECT_EQ(*ov::cmdline::make_job_argument("/d/a b.orvane", "", 0), "*PATH*/d/a*b.orvane?PROD?0");

  struct Refused {
    std::string base, document;
  };
  // Each entry has one reason for refusal: a reserved character in either value, an empty base, or
  // 1024 characters in either value.
  const Refused refused[] = {
      {"/w/a?b", ""},         {"/w/a*b", ""},         {"/w/a", "x?NAME?y"},
      {"/w/a", "x*y"},        {"", "/d.orvane"},      {"/" + std::string(1023, 'w'), ""},
      {"/w", "/" + std::string(1023, 'd')},
  };
  for (const Refused& c : refused)
    EXPECT_FALSE(ov::cmdline::make_job_argument(c.base, c.document, 4).has_value()) << c.base << " " << c.document;
  // The slash and 1022 letters make 1023 characters, the longest base accepted.
  EXPECT_TRUE(ov::cmdline::make_job_argument("/" + std::string(1022, 'w'), "", 4).has_value());
}
