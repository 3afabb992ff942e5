// A German locale, compiled by localedef into a folder of the test's own
// (LOCPATH), in force for a program started through start_window_app: numbers
// are still written and read with a decimal point.  The same program without
// the reset writes a decimal comma, which shows the locale was in force.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/window/window_test_support.h"

namespace fs = std::filesystem;
using ov::testing::CommandOutput;
using ov::testing::shell_output;

namespace {

class GermanLocale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/ovlocXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder = tmpl;
    std::string why;
    ASSERT_TRUE(ov::testing::compile_german_locale(folder, &why)) << why;
  }
  static void TearDownTestSuite() { fs::remove_all(folder); }
  static CommandOutput probe(const std::string& args) {
    return shell_output("env LOCPATH='" + folder +
                        "' LC_ALL=de_DE.UTF-8 QT_QPA_PLATFORM=offscreen " LOCALE_PROBE_PATH " " + args +
                        " 2>/dev/null");
  }
  static std::string folder;
};
std::string GermanLocale::folder;

}  // namespace

TEST_F(GermanLocale, TheWindowStartUpKeepsNumbersInTheCLocale) {
  const CommandOutput r = probe("");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "printf 1.500\nQString::number 2.25\nQLocale 2.25\nstrtod 0.5\n");
}

TEST_F(GermanLocale, WithoutTheResetTheLocaleWritesCommas) {
  const CommandOutput r = probe("--no-reset");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "printf 1,500\nQString::number 2.25\nQLocale 2,25\nstrtod 0\n");
}
