/*
 * Checks the path helpers against the real file system. The TempFolder fixture points TMPDIR at a
 * fresh scratch folder for each of its tests, so that temp_folder builds its per-user folder there
 * and nothing touches the user's own. The tests then follow a work base through its life: the
 * folder is created or refused, bases are reserved by competing processes, files are found by
 * name, and a base is recognised and removed.
 */
#include "platform/paths/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

TEST(InstallDir, IsTheDirectoryOfTheRunningProgram) {
  const std::string dir = ov::platform::install_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  char exe[PATH_MAX] = {0};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  // Holds only while the test program is itself named paths_test.
  EXPECT_EQ(ov::platform::join_path(dir, "paths_test"), std::string(exe));
}

TEST(JoinPath, UsesOneSlash) {
  EXPECT_EQ(ov::platform::join_path("/a/b", "c"), "/a/b/c");
  EXPECT_EQ(ov::platform::join_path("/a/b/", "c"), "/a/b/c");
  EXPECT_EQ(ov::platform::join_path("", "c"), "c");
}

namespace {
// A scratch folder used as $TMPDIR, restored afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovpathsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    const char* old = std::getenv("TMPDIR");
    if (old) saved = old;
    // Kept apart from the saved text, so that a TMPDIR set to an empty string is told from one not
    // set at all.
    had = old != nullptr;
    setenv("TMPDIR", T.c_str(), 1);
    // The path temp_folder is expected to build, without its final slash; SetUp does not create
    // it, so tests can put something else there first.
    mine = T + "/orvane-" + std::to_string(getuid());
  }
  void TearDown() override {
    if (had)
      setenv("TMPDIR", saved.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::filesystem::remove_all(T);
  }
  std::string T, saved, mine;
  bool had = false;
};
}  // namespace

TEST_F(TempFolder, IsCreatedPrivateAndEndsWithASlash) {
  EXPECT_EQ(ov::platform::temp_folder(), mine + "/");
  struct stat st{};
  ASSERT_EQ(lstat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(ov::platform::temp_folder(), mine + "/");  // the second call finds it
  // Trailing slashes of TMPDIR are trimmed before joining, so the result has no doubled slash.
  setenv("TMPDIR", (T + "//").c_str(), 1);
  EXPECT_EQ(ov::platform::temp_folder(), mine + "/");
}

TEST_F(TempFolder, UnsafeFoldersAreRefused) {
  ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
  // chmod sets the mode exactly, while the mode given to mkdir is cut by the umask.
  ASSERT_EQ(chmod(mine.c_str(), 0777), 0);
  EXPECT_EQ(ov::platform::temp_folder(), std::nullopt);
  ASSERT_EQ(chmod(mine.c_str(), 0750), 0);
  EXPECT_EQ(ov::platform::temp_folder(), std::nullopt);
  ASSERT_EQ(rmdir(mine.c_str()), 0);
  ASSERT_EQ(mkdir((T + "/elsewhere").c_str(), 0700), 0);
  // The target is a private folder of the user's that would pass by itself, so only the link can
  // be the reason for the refusal.
  ASSERT_EQ(symlink((T + "/elsewhere").c_str(), mine.c_str()), 0);
  EXPECT_EQ(ov::platform::temp_folder(), std::nullopt);
  ASSERT_EQ(unlink(mine.c_str()), 0);
  // With a plain file in the way mkdir reports EEXIST, and the folder test after it has to refuse.
  ASSERT_EQ(close(open(mine.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  EXPECT_EQ(ov::platform::temp_folder(), std::nullopt);
  // Texts a job command line cannot carry, and paths a work base cannot fit.
  std::string deep = T;
  // Each round adds 201 characters: from the 18 of the scratch path the length goes 219, 420, 621,
  // 822, 1023. Parts of 200 characters stay below the usual limit of 255 for one name, so the
  // folders can really be made and only the length check refuses them.
  while (deep.size() < 990) {
    deep += "/" + std::string(200, 'x');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  for (const std::string& bad : {T + "/a?b", T + "/a*b", deep}) {
    // The deep folder exists already from the loop above, so its mkdir may fail.
    ASSERT_TRUE(mkdir(bad.c_str(), 0700) == 0 || bad == deep) << bad;
    setenv("TMPDIR", bad.c_str(), 1);
    EXPECT_EQ(ov::platform::temp_folder(), std::nullopt) << bad;
  }
}

TEST_F(TempFolder, ReservationsOfFourProcessesAreDistinctPrivateFolders) {
  const std::string folder = *ov::platform::temp_folder();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<pid_t> kids;
  for (int k = 0; k < 4; ++k) {
    // The children reserve in the same folder at the same time and report each base as one line
    // through the pipe.
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      for (int i = 0; i < 50; ++i) {
        const auto base = ov::platform::reserve_work_base(folder);
        const std::string line = (base ? *base : "none") + "\n";
        // A line this short goes into the pipe in one piece, so lines of different children do not
        // mix.
        if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
      }
      // _exit skips the exit handlers and stream buffers copied from the parent, which would
      // otherwise run or be written twice.
      _exit(0);
    }
    kids.push_back(pid);
  }
  // Without this the parent would hold a write end itself, and the read loop below would never see
  // the end of the data.
  close(fds[1]);
  std::string text;
  char buf[4096];
  // Reading comes before waiting: a child blocked on a full pipe would never end.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  for (const pid_t pid : kids) {
    int w = 0;
    ASSERT_EQ(waitpid(pid, &w, 0), pid);
    EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0);
  }
  std::set<std::string> bases;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A failed reservation arrives as "none" and stops the test here.
    ASSERT_EQ(line.rfind(folder + "QV", 0), 0u) << line;
    const std::string number = line.substr(folder.size() + 2);
    ASSERT_FALSE(number.empty());
    ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
    EXPECT_LE(std::stoi(number), 32767);
    struct stat st{};
    ASSERT_EQ(lstat(line.c_str(), &st), 0) << line;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    bases.insert(line);
  }
  // 4 processes times 50 reservations; the set would merge a base given out twice and come out
  // smaller.
  EXPECT_EQ(bases.size(), 200u);
}

TEST_F(TempFolder, FindFilesComparesPrefixAndSuffixExactly) {
  for (const char* name : {"QV1_3.ovgraphic", "QV1_12.ovgraphic", "QV12_3.ovgraphic", "qv1_4.ovgraphic",
                           "QV1_5.OVGRAPHIC", "QV1_[a].ovgraphic", "QV1.txt"})
    ASSERT_EQ(close(open((T + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  ASSERT_EQ(mkdir((T + "/QV1_9.ovgraphic").c_str(), 0700), 0);  // a folder is not a file
  // The order is by character, not by number: "QV1_12" comes before "QV1_3" because '1' is below
  // '3', and '[' sorts after the digits. QV12_3 is left out because its fourth character is '2',
  // not '_'.
  EXPECT_EQ(ov::platform::find_files(T, "QV1_", ".ovgraphic"),
            (std::vector<std::string>{"QV1_12.ovgraphic", "QV1_3.ovgraphic", "QV1_[a].ovgraphic"}));
  EXPECT_EQ(ov::platform::find_files(T, "QV1.", ""), (std::vector<std::string>{"QV1.txt"}));
  EXPECT_TRUE(ov::platform::find_files(T + "/none", "", "").empty());
}

// Only a name reserve_work_base could have made, in the user's own
// temporary folder, is a work base: the monitor table's keys are removed
// as job file sets only when they are.
TEST_F(TempFolder, WorkBasesAreTheTemporaryFolderAndQVAndANumber) {
  const std::string folder = *ov::platform::temp_folder();
  const std::string reserved = *ov::platform::reserve_work_base(folder);
  struct Case {
    std::string base;
    bool yes;
  };
  // The refusals reach different checks: "QV32768" has a valid form and fails on its value, "QV"
  // is too short, "QV1/.." fits the length but is not all digits, and T + "/QV12" lies beside the
  // per-user folder, not in it.
  for (const Case& c : std::vector<Case>{{reserved, true},
                                         {folder + "QV0", true},
                                         {folder + "QV32767", true},
                                         {folder + "QV32768", false},
                                         {folder + "QV", false},
                                         {folder + "QV12a", false},
                                         {folder + "QV-1", false},
                                         {folder + "QV1/..", false},
                                         {folder + "qv12", false},
                                         {T + "/QV12", false},
                                         {"/tmp/QV12", false},
                                         {"", false}})
    EXPECT_EQ(ov::platform::is_work_base(c.base), c.yes) << c.base;
  // Its removal takes the folder and the set's files, nothing else.
  for (const std::string& f : {reserved + ".txt", reserved + "-temp.ovinput", reserved + "/inner", reserved + "1.txt",
                               reserved + "_3.ovgraphic"})
    ASSERT_EQ(close(open(f.c_str(), O_CREAT | O_WRONLY, 0600)), 0) << f;
  ov::platform::remove_work_base(reserved);
  EXPECT_FALSE(std::filesystem::exists(reserved));
  EXPECT_FALSE(std::filesystem::exists(reserved + ".txt"));
  EXPECT_FALSE(std::filesystem::exists(reserved + "-temp.ovinput"));
  EXPECT_TRUE(std::filesystem::exists(reserved + "1.txt"));
  EXPECT_TRUE(std::filesystem::exists(reserved + "_3.ovgraphic"));
}
