// The installed converter on the test's own X display, looked at through
// the window probe preloaded into it: its title and default fields, a PC to
// Unix conversion of the fixture set with its information box, the dialog on
// the screen, and the about box.
#include <gtest/gtest.h>

#include <QImage>
#include <QMessageBox>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/window/window_test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

}  // namespace

TEST(ConverterProgram, ConvertsAndReportsOnTheScreen) {
  ov::testing::TempFolder folder;
  const std::string& T = folder.path;
  const std::string U = T + "/unix", P = T + "/pc", home = T + "/home";
  for (const std::string& f : {U, P, home}) fs::create_directory(f);
  for (const auto& e : fs::directory_iterator(std::string(TESTDATA) + "/pc"))
    fs::copy_file(e.path(), P + "/" + e.path().filename().string());
  const std::string report = T + "/report", shot = T + "/converter.png", leaks = T + "/lsan.supp";
  // Under a sanitizer build on X, LeakSanitizer reports the resources that
  // libQt6Gui and libQt6Widgets register while they load, when Qt's own
  // list of them is gone before the check at exit; nothing of the program's.
  std::ofstream(leaks) << "leak:qRegisterResourceData\n";

  const std::string command = "cd '" + T + "' && env HOME='" + home + "' LD_PRELOAD=" WINDOW_PROBE_PATH
                              " ORVANE_PROBE_REPORT='" + report + "' ORVANE_PROBE_SHOT='" + shot +
                              "' ORVANE_PROBE_UNIX='" + U + "' ORVANE_PROBE_PC='" + P +
                              "' ORVANE_PROBE_NAME=water ASAN_OPTIONS=verify_asan_link_order=0 LSAN_OPTIONS=suppressions='" +
                              leaks + "' timeout 120 " CONVERTER_PATH
                              " 2>&1";
  const auto [status, out] = ov::testing::shell_output(command);
  EXPECT_EQ(status, 0) << out;
  if (const char* keep = std::getenv("ORVANE_KEEP_SCREENSHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);

  const std::vector<std::string> lines = lines_of(report);
  ASSERT_GE(lines.size(), 2u) << out;
  EXPECT_EQ(lines[0], "title\tUnix Orvane  - PC Orvane -  File Converter");
  std::istringstream g(lines[1]);
  std::string word;
  int x = 0, y = 0, w = 0, h = 0;
  g >> word >> x >> y >> w >> h;
  EXPECT_EQ(word, "geometry");
  const std::vector<std::string> expected = {
      "edit\t1000\t" + home + "/unixMolecules",
      "edit\t1003\t" + home + "/Molecules",
      "edit\t1005\tmoleculeName",
      "box\t" + std::to_string(static_cast<int>(QMessageBox::Information)) + "\t10 files placed in: " + U,
      "shot\t1",
      "about\tAbout Converter\t100",
      "label\tConverter Version 1.1",
      "end",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(U), fs::directory_iterator()), 10);

  // The dialog is drawn: its area holds text, edits and buttons, many colours.
  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  ASSERT_GT(w, 300);
  ASSERT_GT(h, 150);
  std::map<QRgb, int> colours;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (image.valid(i, j)) ++colours[image.pixel(i, j)];
  EXPECT_GT(colours.size(), 10u);
}
