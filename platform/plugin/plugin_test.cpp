// Plug-ins built by this folder's CMake, loaded, and refused where another
// user could have written them.  The loader checks modes itself, so the
// refusals hold also for root (CI runs as root).
#include "platform/plugin/plugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ov::platform::load_plugin;
using ov::platform::Plugin;

namespace {

class Plugins : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovplugXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
  }
  void TearDown() override { fs::remove_all(T); }
  // A copy of the full plug-in at T/name with the given mode; folders on the
  // way are made with mode 0755.
  std::string copy(const std::string& name, mode_t mode = 0644) {
    const fs::path to = T + "/" + name;
    fs::create_directories(to.parent_path());
    fs::copy_file(FULL_PLUGIN, to, fs::copy_options::overwrite_existing);
    EXPECT_EQ(chmod(to.c_str(), mode), 0);
    return to.string();
  }
  void folder_mode(const std::string& name, mode_t mode) { ASSERT_EQ(chmod((T + "/" + name).c_str(), mode), 0); }
  std::string T;
};

using TypeEntry = int (*)(const char*);

}  // namespace

TEST_F(Plugins, TheThreeEntriesOfALoadedPlugin) {
  const Plugin full = load_plugin(FULL_PLUGIN);
  ASSERT_TRUE(full.loaded()) << full.reason();
  EXPECT_EQ(full.reason(), "");
  const auto type = reinterpret_cast<TypeEntry>(full.symbol("GenericType"));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type("/data/water.demo"), 1);
  EXPECT_EQ(type("/data/water.pdb"), 0);
  EXPECT_NE(full.symbol("GenericRead"), nullptr);
  EXPECT_NE(full.symbol("GenericClose"), nullptr);
  EXPECT_EQ(full.symbol("_GenericRead@20"), nullptr);  // the decorated names are 32-bit Windows only

  const Plugin partial = load_plugin(PARTIAL_PLUGIN);
  ASSERT_TRUE(partial.loaded()) << partial.reason();
  EXPECT_NE(partial.symbol("GenericType"), nullptr);
  EXPECT_EQ(partial.symbol("GenericClose"), nullptr);
  EXPECT_EQ(Plugin().symbol("GenericType"), nullptr);  // nothing loaded
}

TEST_F(Plugins, OnlyLibrariesNoOtherUserCouldHaveWrittenLoad) {
  struct Case {
    std::string name;
    std::string path;
    std::string reason;  // "" loads
  };
  std::vector<Case> cases = {
      {"a relative path", "build/libqvext.so", "not an absolute path"},
      {"an empty path", "", "not an absolute path"},
      {"a missing file", T + "/libqvext.so", "No such file or directory"},
      {"a folder", T, "not a regular file"},
      {"mode 0644", copy("ok/libqvext.so"), ""},
      {"mode 0666", copy("w666/libqvext.so", 0666), "writable by group or others"},
      {"mode 0664", copy("w664/libqvext.so", 0664), "writable by group or others"},
      {"mode 0646", copy("w646/libqvext.so", 0646), "writable by group or others"},
  };
  // Its folder open to others, with or without the sticky bit.
  cases.push_back({"a folder open to others", copy("open/libqvext.so"), "in a folder writable by others"});
  folder_mode("open", 0777);
  cases.push_back({"a sticky folder open to others", copy("sticky/libqvext.so"), "in a folder writable by others"});
  folder_mode("sticky", 01777);
  // A folder further up open to others: refused unless it is sticky (as /tmp).
  cases.push_back({"a folder above open to others", copy("up/lib/libqvext.so"), "in a folder writable by others"});
  folder_mode("up", 0777);
  cases.push_back({"a sticky folder above", copy("upsticky/lib/libqvext.so"), ""});
  folder_mode("upsticky", 01777);
  // A folder open to the group only is the group's business.
  cases.push_back({"a folder open to the group", copy("group/libqvext.so"), ""});
  folder_mode("group", 0775);
  // A symlink is judged by the file it names.
  fs::create_directories(T + "/links");
  fs::create_symlink(T + "/ok/libqvext.so", T + "/links/good.so");
  fs::create_symlink(T + "/w666/libqvext.so", T + "/links/bad.so");
  cases.push_back({"a link to a good file", T + "/links/good.so", ""});
  cases.push_back({"a link to a writable file", T + "/links/bad.so", "writable by group or others"});
  if (geteuid() == 0) {
    const std::string other = copy("other/libqvext.so");
    ASSERT_EQ(chown(other.c_str(), 12345, 12345), 0);
    cases.push_back({"another user's file", other, "not owned by the user or root"});
  }
  for (const Case& c : cases) {
    const Plugin p = load_plugin(c.path);
    EXPECT_EQ(p.reason(), c.reason) << c.name;
    EXPECT_EQ(p.loaded(), c.reason.empty()) << c.name;
    if (p.loaded()) {
      EXPECT_NE(p.symbol("GenericType"), nullptr) << c.name;
    }
  }
}

TEST_F(Plugins, AFileTheSystemLoaderRefusesGivesItsReason) {
  const std::string text = T + "/libtext.so";
  std::ofstream(text) << "not a library\n";
  ASSERT_EQ(chmod(text.c_str(), 0644), 0);
  const Plugin p = load_plugin(text);
  EXPECT_FALSE(p.loaded());
  ASSERT_EQ(dlopen(text.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);
  EXPECT_EQ(p.reason(), dlerror());
  EXPECT_NE(p.reason().find(text), std::string::npos) << p.reason();
}
