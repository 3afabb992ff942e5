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
    char tmpl[] = "/tmp/ovcmdXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override {
    rmdir(m_dir.c_str());
    ov::cmdline::set_args({});
  }
  std::string path(const char* desc) {
    char buf[2000];
    int len = -1;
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
  ov::cmdline::set_args({"orbitalis", "*PATH*?NAME?"});
  EXPECT_EQ(path("INPUT"), "");
  std::string s;
  EXPECT_EQ(getpathname_(s), 0);
  ov::cmdline::set_args({"orbitalis", "*PATH*/tmp/a*b/job"});
  getpathname_(s);
  EXPECT_EQ(s, "/tmp/a b/job");
  EXPECT_EQ(getdescname_(s), 0);
  ov::cmdline::set_args({"orbitalis"});
  EXPECT_EQ(path("OUT"), "");
}

TEST_F(CmdLine, JoinedLineDropsArgumentsPast2998) {
  const std::string a(1000, 'a'), b(1000, 'b'), c(1000, 'c');
  ov::cmdline::set_args({"prog", a, b, c, "d"});
  // "prog " + a + " " + b + " " is 2007; c would make it 3008.
  EXPECT_EQ(std::string(GetCommandLine()), "prog " + a + " " + b);
  ov::cmdline::set_args({"prog", "x"});
  EXPECT_EQ(std::string(GetCommandLine()), "prog x");
  EXPECT_EQ(getCmdLine(), 6);
}

TEST_F(CmdLine, TokensReadTheWholeJoinedLine) {
  // Past 1027 characters a token is still found and its value kept whole.
  const std::string longdir = "/" + std::string(1500, 'd');
  ov::cmdline::set_args({"prog", std::string(200, 'x'), "*PATH*" + longdir + "/job"});
  std::string s;
  getpathname_(s);
  EXPECT_EQ(s, longdir + "/job");
}

TEST_F(CmdLine, PathPastTheCapacityEnds) {
  ov::testing::ExitTrap trap;
  CapturedOutput out;
  ov::cmdline::set_args({"orbitalis", "*PATH*" + m_dir + "/JOB1"});
  char buf[10];
  int len = 0;
  try {
    getfilename2_("INPUT", buf, &len, -1, 10);
    FAIL() << "returned";
  } catch (const ov::testing::ProcessEnd& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(out.text().find(m_dir + "/JOB1.ovinput"), std::string::npos);
}

TEST(FileName, ShortNamesAndInputDirectory) {
  EXPECT_EQ(*FileName("/tmp/job/input.cur", "INPUT"), "/tmp/job/input.cur");
  EXPECT_EQ(*FileName("/tmp/job", "XYZ"), "/tmp/job/XYZ");
  EXPECT_EQ(*FileName("/tmp/job", "ARCHIVE"), "/tmp/job/archive");
  EXPECT_EQ(*FileName("/tmp/job", "Archive"), "/tmp/job/Archive");  // keys are case-sensitive here
  EXPECT_FALSE(FileName(nullptr, "INPUT").has_value());
}

TEST(DescriptorTable, ThirtyRowsEndedByEmptyKey) {
  int n = 0;
  for (const auto* d = ov::cmdline::descriptor_table(); d->key[0]; ++d) ++n;
  EXPECT_EQ(n, 30);
}
