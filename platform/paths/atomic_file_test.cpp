/*
 * Exercises AtomicFile on real files in a fresh folder per test. The checks look from outside, at
 * the target's bytes, the names left in the folder and the permission bits, so a stray temporary
 * shows up as an extra name. Failure is forced in two ways: a folder that does not exist, and a
 * rename hook that refuses.
 */
#include "platform/paths/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using ov::platform::AtomicFile;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/ovatomicXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
  }
  void TearDown() override {
    // The hook outlives a test and may hold references to its locals, so it is cleared here even
    // if the test stopped early.
    ov::platform::hooks::set_before_rename({});
    fs::remove_all(T);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Names in the folder, the hidden ones included.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& e : fs::directory_iterator(T)) all.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the lists comparable.
    std::sort(all.begin(), all.end());
    return all;
  }
  std::string T;
};

}  // namespace

TEST_F(AtomicFileTest, CommitReplacesTheTargetWhole) {
  // The unnamed stream closes at the end of the statement, so the bytes are in the file before
  // AtomicFile starts. The old text is longer than the new, so a leftover tail would show.
  std::ofstream(T + "/a.txt") << "old text that is longer";
  {
    AtomicFile f(T + "/a.txt");
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(f.write("new"));
    // The explicit length keeps the zero byte, which a plain literal would end at; 3 + 6 bytes
    // make the 9 compared below.
    EXPECT_TRUE(f.write(std::string_view("\0bytes", 6)));
    // Until the commit the old bytes are all a reader sees.
    EXPECT_EQ(read(T + "/a.txt"), "old text that is longer");
    EXPECT_TRUE(f.commit());
  }
  EXPECT_EQ(read(T + "/a.txt"), std::string("new\0bytes", 9));
  EXPECT_EQ(names(), std::vector<std::string>{"a.txt"});
}

TEST_F(AtomicFileTest, TheTemporaryIsHiddenBesideTheTargetWithItsExtension) {
  AtomicFile f(T + "/N_1.ovgraphic");
  ASSERT_TRUE(f.ok());
  const std::vector<std::string> during = names();
  ASSERT_EQ(during.size(), 1u);
  const std::string& temp = during[0];
  // The six characters in the middle are random, so only the start and the end of the name can be
  // checked.
  EXPECT_EQ(temp.rfind(".N_1.", 0), 0u) << temp;
  EXPECT_EQ(temp.substr(temp.size() - 10), ".ovgraphic") << temp;
}

TEST_F(AtomicFileTest, DroppedUncommittedLeavesTheTargetAndNoTemporary) {
  std::ofstream(T + "/keep") << "good";
  {
    AtomicFile f(T + "/keep");
    ASSERT_TRUE(f.ok());
    f.write("half a fi");
  }
  EXPECT_EQ(read(T + "/keep"), "good");
  EXPECT_EQ(names(), std::vector<std::string>{"keep"});
  {
    AtomicFile f(T + "/new");
    f.write("x");
  }
  EXPECT_EQ(names(), std::vector<std::string>{"keep"});
}

TEST_F(AtomicFileTest, AFailedCommitLeavesTheOldBytes) {
  std::ofstream(T + "/keep") << "good";
  std::string seen_temp;
  ov::platform::hooks::set_before_rename([&](const std::string& temp, const std::string& target) {
    seen_temp = temp;
    EXPECT_EQ(target, T + "/keep");
    EXPECT_EQ(read(temp), "replacement");  // on disk, whole, before the rename
    return false;
  });
  AtomicFile f(T + "/keep");
  f.write("replacement");
  EXPECT_FALSE(f.commit());
  // Shows that the hook really ran, and so that the commit failed at the rename step and not
  // earlier.
  EXPECT_FALSE(seen_temp.empty());
  EXPECT_EQ(read(T + "/keep"), "good");
  EXPECT_EQ(names(), std::vector<std::string>{"keep"});
}

TEST_F(AtomicFileTest, AMissingFolderIsNotOk) {
  AtomicFile f(T + "/none/x");
  EXPECT_FALSE(f.ok());
  EXPECT_FALSE(f.write("x"));
  EXPECT_FALSE(f.commit());
  EXPECT_FALSE(fs::exists(T + "/none"));
}

TEST_F(AtomicFileTest, KeepsTheTargetsModeAndGivesANewFileTheUsersDefault) {
  std::ofstream(T + "/script") << "old";
  // 0750 has execute bits, which a new file's 0666 could never yield, so a match means the mode
  // was taken from the old target.
  ASSERT_EQ(chmod((T + "/script").c_str(), 0750), 0);
  AtomicFile a(T + "/script");
  a.write("new");
  ASSERT_TRUE(a.commit());
  struct stat st{};
  ASSERT_EQ(stat((T + "/script").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  // The mask belongs to the whole process, so it is put back before the assertion that could leave
  // the test.
  const mode_t before = umask(027);
  AtomicFile b(T + "/fresh");
  b.write("x");
  const bool committed = b.commit();
  umask(before);
  ASSERT_TRUE(committed);
  ASSERT_EQ(stat((T + "/fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 under the mask, as a plain fopen gives
}
