// Whole-program runs of the built engine, as the job driver would start it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace fs = std::filesystem;

namespace {
class Orbitalis : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovrunXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
  }
  void TearDown() override { fs::remove_all(T); }

  // Runs a shell command line (the engine is $ORB) and returns its exit status.
  int run(const std::string& cmd, bool with_status_file = true) {
    std::string line = "ORB='" + std::string(ORBITALIS_PATH) + "'; ";
    line += with_status_file ? "export ORVANE_STATUS_FILE='" + T + "/st'; " : "unset ORVANE_STATUS_FILE; ";
    line += cmd + " </dev/null >'" + T + "/stdout' 2>'" + T + "/stderr'";
    const int w = std::system(("bash -c \"" + escape(line) + "\"").c_str());
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  static std::string escape(const std::string& s) {
    std::string o;
    for (char c : s) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') o.push_back('\\');
      o.push_back(c);
    }
    return o;
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(T + "/" + name) << text; }
  std::vector<std::string> lines(const std::string& name) {
    std::ifstream in(T + "/" + name);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::optional<uint32_t> status() { return ov::platform::read_status_file(T + "/st"); }
  static bool has_line(const std::vector<std::string>& l, const std::string& want) {
    for (const auto& x : l)
      if (x == want) return true;
    return false;
  }
  std::string T;
};

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

TEST_F(Orbitalis, MissingInputInAFolderWithABlank) {
  fs::create_directory(T + "/a b");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/a*b/job'"), 99);
  const auto l = lines("a b/job.txt");
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], " Unable to open file input file " + T + "/a b/job.ovinput");
  EXPECT_EQ(l[1], "  Reason for exit: HF unable to open input file");
  EXPECT_EQ(l[2].rfind("  Fast HF Program CPU Time :", 0), 0u);
  EXPECT_EQ(l[3].rfind("  Fast HF Program Wall Time:", 0), 0u);
  EXPECT_EQ(l[4], "");
  EXPECT_EQ(status(), 0xA3000063u);
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(T)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a b", "st", "stdout", "stderr"}));  // no temporary left
  fs::remove(T + "/st");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/a*b/job'", false), 99);
  EXPECT_FALSE(fs::exists(T + "/st"));
}

TEST_F(Orbitalis, EndJobOnlyIsASuccessfulEnd) {
  for (const char* text : {"ENDJOB\n", ""}) {
    write("job.ovinput", text);
    EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), 0);
    const auto l = lines("job.txt");
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1].substr(0, 44), "ORVANE 'Zenith Fast HF Program:  (PC/x86c)  ");
    EXPECT_EQ(l[1].substr(62, 6), "build ");
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(l[2].substr(0, 38), "  Job run on machine :" + std::string(16, ' '));
    EXPECT_EQ(rtrim(l[2].substr(38)), std::string(host).substr(0, 40));
    EXPECT_EQ(l[3].substr(0, 23), "  Calculation started: ");
    EXPECT_EQ(l[3].size(), 49u);
    EXPECT_EQ(l[4], "  Reason for exit: Successful completion");
    EXPECT_EQ(l[7], "");
    EXPECT_EQ(status(), 0xA3000000u);
  }
}

TEST_F(Orbitalis, WaterReachesTheJobSetUp) {
  fs::copy_file(std::string(EXAMPLES_DIR) + "/water.ovinput", T + "/job.ovinput");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), 1);
  const auto l = lines("job.txt");
  EXPECT_TRUE(has_line(l, "  Input lines collected:    7"));
  EXPECT_TRUE(has_line(l, "  Reason for exit: Job set-up not available"));
  EXPECT_EQ(status(), 0xA3000001u);
}

TEST_F(Orbitalis, LineCollectionLimits) {
  struct Case { std::string text; int code; const char* line; };
  const std::string head = "RHF\nTitle\n0 1\n";
  std::string x224, h221;
  for (int i = 0; i < 224; ++i) x224 += "X\n";
  for (int i = 0; i < 221; ++i) h221 += "H 0 0 " + std::to_string(i) + "\n";
  const Case cases[] = {
      // Case-folded end marker; the line after it is not collected.
      {head + "H 0 0 0\nH 0 0 0.74\nendcart\nNOT AN ATOM\n", 1, "  Input lines collected:    6"},
      // Blank lines count.
      {"\nTitle\n0 1\nH 0 0 0\nH 0 0 0.74\nENDCART\n", 1, "  Input lines collected:    6"},
      {x224 + "Y\n", 1, "  Too many atoms for job, or invalid input file."},
      // A blank 225th line: 225 lines kept, no read past the line array.
      {head + h221 + "\n", 1, "  Reason for exit: No error text returned (see output file for details)"},
  };
  for (const Case& c : cases) {
    write("job.ovinput", c.text);
    EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), c.code);
    EXPECT_TRUE(has_line(lines("job.txt"), c.line)) << c.line;
  }
}

TEST_F(Orbitalis, GradientFileMode) {
  write("g_g.ovinput", "ENDJOB\n");
  write("g_g.xyz", "stale\n");
  write("g_g.jb", "stale\n");
  EXPECT_EQ(run("\"$ORB\" Gradfeed '*PATH*" + T + "/g'"), 0);
  EXPECT_TRUE(has_line(lines("g.verbose"), "  Reason for exit: Successful completion"));
  EXPECT_FALSE(fs::exists(T + "/g_g.xyz"));
  EXPECT_FALSE(fs::exists(T + "/g_g.jb"));
  EXPECT_FALSE(fs::exists(T + "/g.txt"));

  // Started under the name Gradfeed.exe itself: an ordinary job.
  write("g.ovinput", "ENDJOB\n");
  write("g_g.xyz", "kept\n");
  EXPECT_EQ(run("(exec -a Gradfeed.exe \"$ORB\" '*PATH*" + T + "/g')"), 0);
  EXPECT_TRUE(has_line(lines("g.txt"), "  Reason for exit: Successful completion"));
  EXPECT_TRUE(fs::exists(T + "/g_g.xyz"));
}

TEST_F(Orbitalis, WithoutPathOutputStaysOnStandardOutput) {
  EXPECT_EQ(run("\"$ORB\""), 99);
  const auto l = lines("stdout");
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l[0], " Unable to open file input file");
}

TEST_F(Orbitalis, UnwritableOutputIsRefused) {
  write("job.ovinput", "ENDJOB\n");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/no/such/job'"), 1);
  EXPECT_FALSE(lines("stderr").empty());
}

TEST_F(Orbitalis, InputErrorsEndTheRun) {
  write("job.ovinput", "RHF FOO\nTitle\n0 1\nH 0 0 0\nH 0 0 0.74\nENDCART\n");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), 1);
  std::vector<std::string> l = lines("job.txt");
  for (auto& x : l) x = rtrim(x);
  EXPECT_TRUE(has_line(l, "  Unrecognizable keyword: FOO"));
  EXPECT_TRUE(has_line(l, "  Reason for exit: No error text returned (see output file for details)"));
  EXPECT_EQ(status(), 0xA3000001u);

  // The previous archive of the job path is read, and must match the block.
  fs::copy_file("frame/testdata/water.ovprevarc", T + "/job.ovprevarc");  // tests run in abinitio/
  write("job.ovinput", "RHF\nTitle\n0 1\nO 0 0 0\nH 0 0 1\nENDCART\n");
  EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), 1);
  EXPECT_TRUE(has_line(lines("job.txt"), "  input and prev. archive are inconsistent 3 2"));
  EXPECT_EQ(status(), 0xA3000001u);
}

TEST_F(Orbitalis, TitleFollowsTheBanner) {
  std::ifstream in(std::string(EXAMPLES_DIR) + "/water.ovinput");
  std::stringstream text;
  text << in.rdbuf();
  std::string lower = text.str();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& input : {text.str(), lower}) {
    write("job.ovinput", input);
    EXPECT_EQ(run("\"$ORB\" '*PATH*" + T + "/job'"), 1);
    std::vector<std::string> l = lines("job.txt");
    for (auto& x : l) x = rtrim(x);
    ASSERT_GE(l.size(), 11u);
    EXPECT_EQ(l[3].substr(0, 23), "  Calculation started: ");
    const std::vector<std::string> after(l.begin() + 4, l.begin() + 11);
    EXPECT_EQ(after, (std::vector<std::string>{"", "  WATER", "", "  Input lines collected:    7",
                                               "  Job set-up not available yet; no calculation is done", "",
                                               "  Reason for exit: Job set-up not available"}));
    EXPECT_TRUE(has_line(l, "  Reason for exit: Job set-up not available"));
    EXPECT_EQ(status(), 0xA3000001u);
  }
}
