/*
 * Checks the conversion between limit texts and numbers, then drives the dialog against registry
 * values seeded by each test. The fixture points XDG_CONFIG_HOME at a fresh temporary folder
 * before a test touches the registry and removes it afterwards. The dialogs are never shown; the
 * tests set their controls, call accept() or reject() directly and then compare the stored values
 * or the raw file text.
 */
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "jobs/joblook/limits.h"
#include "jobs/joblook/limits_dialog.h"
#include "jobs/monitor/monitor.h"
#include "platform/registry/registry.h"

namespace {

using namespace ov::joblook;
namespace reg = ov::platform::registry;

TEST(LimitText, ParseAndShow) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"256", 256},  {"Default", 0}, {"", 0},     {"  40 MB", 40},
               {"12abc", 12}, {"abc12", 0},   {"-5", 0},   {"99999999999", 0xFFFFFFFFu}};
  for (const auto& c : cases) EXPECT_EQ(ParseLimitText(c.text), c.value) << c.text;
  EXPECT_EQ(LimitText(0), "Default");
  EXPECT_EQ(LimitText(260), "260");
}

class LimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovlimXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // mkdtemp replaces the X characters inside tmpl, so the path is copied only after the call.
    T = tmpl;
    setenv("XDG_CONFIG_HOME", T.c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::remove_all(T);
    unsetenv("XDG_CONFIG_HOME");
  }
  static std::string file_text() {
    std::ifstream in(reg::registry_file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string T;
  const std::string key = ov::monitor::kParametersKey;
};

TEST_F(LimitsTest, OpensWithStoredValuesAndStepsTheUpDowns) {
  ASSERT_TRUE(reg::write_dword(key, "JobMemory", 256));
  ASSERT_TRUE(reg::write_dword(key, "MaxJobs", 2));
  CLimitsDlg dlg;
  EXPECT_EQ(dlg.maxJobs()->currentIndex(), 2);
  EXPECT_EQ(dlg.memory()->text(), "256");
  // 256 / 10 rounds down to 25, so the step up below lands on 26 and the edit shows 260, not 266.
  EXPECT_EQ(dlg.memorySpin()->value(), 25);
  EXPECT_EQ(dlg.disk()->text(), "Default");
  EXPECT_EQ(dlg.memorySpin()->maximum(), 4000);
  dlg.memorySpin()->stepUp();
  EXPECT_EQ(dlg.memory()->text(), "260");
  dlg.diskSpin()->setValue(7);
  EXPECT_EQ(dlg.disk()->text(), "700");
  dlg.memorySpin()->setValue(0);
  EXPECT_EQ(dlg.memory()->text(), "Default");
  dlg.maxJobs()->setCurrentIndex(3);
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The up-down was last set to 0, which put "Default" in the edit, and that text is parsed back
  // to 0.
  EXPECT_EQ(reg::read_dword(key, "JobMemory"), 0u);
  EXPECT_EQ(reg::read_dword(key, "JobDisk"), 700u);
  // Looks at the file text and at the monitor's own reader as well, so the name and format are
  // checked beyond what read_dword returns.
  EXPECT_NE(file_text().find("MaxJobs=dword:00000003"), std::string::npos) << file_text();
  EXPECT_EQ(ov::monitor::ReadParameter("MaxJobs"), 3);
}

TEST_F(LimitsTest, CancelLeavesTheFileAlone) {
  ASSERT_TRUE(reg::write_dword(key, "MaxJobs", 1));
  const std::string before = file_text();
  CLimitsDlg dlg;
  dlg.maxJobs()->setCurrentIndex(4);
  dlg.memory()->setText("512");
  dlg.reject();
  // Only accept() writes, so the changed controls must leave no trace in the file.
  EXPECT_EQ(file_text(), before);
}

TEST_F(LimitsTest, MaxJobsAboveTheListIsKept) {
  ASSERT_TRUE(reg::write_dword(key, "MaxJobs", 7));
  CLimitsDlg dlg;
  // The last entry has index 5, so 7 selects nothing and accept() must write back the number read
  // at opening.
  EXPECT_EQ(dlg.maxJobs()->currentIndex(), -1);
  dlg.accept();
  EXPECT_EQ(reg::read_dword(key, "MaxJobs"), 7u);
}

TEST_F(LimitsTest, FailedStoreSaysSoAndStaysOpen) {
  // Stored while the lock can still be taken, so there is file content to compare with after the
  // failed save.
  ASSERT_TRUE(reg::write_dword(key, "MaxJobs", 1));
  const std::string before = file_text();
  // The writers' lock cannot be taken (a folder in its place; root ignores
  // folder permissions, so a read-only folder would not stop the test's writes).
  std::filesystem::remove(reg::registry_file() + ".lock");
  ASSERT_TRUE(std::filesystem::create_directory(reg::registry_file() + ".lock"));
  CLimitsDlg dlg;
  QString told;
  // Replaces the message box, whose modal loop would otherwise wait for a click.
  dlg.setMessage([&](const QString& m) { told = m; });
  dlg.maxJobs()->setCurrentIndex(5);
  // A new dialog's result is 0, the same as Rejected. With -1 in place, any close through accept()
  // or reject() would show.
  dlg.setResult(-1);
  dlg.accept();
  EXPECT_EQ(told, "Unable to save the limits");
  EXPECT_EQ(dlg.result(), -1);  // not closed
  EXPECT_EQ(file_text(), before);
}

}  // namespace
