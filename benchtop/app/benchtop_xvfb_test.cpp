// The benchtop program on a real display (the test's own Xvfb): its window
// read back from the screen, with the background colour and the toolbar
// style of the stored preferences.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QUrl>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "benchtop/app/testing/script_rects.h"
#include "platform/registry/registry.h"
#include "platform/window/window_test_support.h"

namespace {

using benchtop_test::Rect;

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OnTheScreen, TheMainFrameShowsTheBackgroundToolbarsAndStatusBar) {
  ov::testing::TempFolder folder;
  const std::string& T = folder.path;
  // The preferences of the edition: background (32, 64, 96), small icons.
  setenv("XDG_CONFIG_HOME", (T + "/config").c_str(), 1);
  const std::string key = "Software\\Calverin\\Orvane Lumen\\Preferences";
  ASSERT_TRUE(ov::platform::registry::write_dword(key, "Color18", 0xFF604020u));
  ASSERT_TRUE(ov::platform::registry::write_dword(key, "ToolbarStyle", 1));

  // ORVANE_SHOT_DIR keeps the picture for a person to look at.
  const char* keep = getenv("ORVANE_SHOT_DIR");
  const std::string shot = (keep ? std::string(keep) : T) + "/benchtop_frame.png";
  std::ofstream(T + "/shot.txt") << "screenshot " << shot << "\nquit\n";
  const auto [status, out] =
      ov::testing::shell_output("timeout 120 " BENCHTOP_PATH " --script '" + T + "/shot.txt' 2>/dev/null");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(status, 0) << out;

  auto rects = benchtop_test::script_rects(out);
  ASSERT_EQ(rects["frame"].size(), 1u) << out;
  ASSERT_EQ(rects["view"].size(), 1u) << out;
  ASSERT_EQ(rects["toolbar"].size(), 4u) << out;
  ASSERT_EQ(rects["status"].size(), 1u) << out;
  const Rect frame = rects["frame"][0], view = rects["view"][0], bar = rects["status"][0];
  EXPECT_EQ(frame.w, 1025);
  EXPECT_EQ(frame.h, 725);

  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  // The 3-D window's centre has the background colour, drawn by OpenGL.
  const QRgb centre = image.pixel(view.x + view.w / 2, view.y + view.h / 2);
  EXPECT_NEAR(qRed(centre), 32, 2);
  EXPECT_NEAR(qGreen(centre), 64, 2);
  EXPECT_NEAR(qBlue(centre), 96, 2);
  // The toolbars stand in one row at the top, and their buttons are drawn.
  std::set<QRgb> seen;
  for (const Rect& t : rects["toolbar"]) {
    EXPECT_EQ(t.y, rects["toolbar"][0].y);
    EXPECT_LT(t.y, view.y);
    for (int y = t.y; y < t.y + t.h; ++y)
      for (int x = t.x; x < t.x + t.w; ++x) seen.insert(image.pixel(x, y));
  }
  EXPECT_GT(seen.size(), 2u);
  // The status bar at the bottom of the frame.
  EXPECT_EQ(bar.y + bar.h, frame.y + frame.h);
  EXPECT_EQ(bar.w, frame.w);
}

// The point group of water on its pane, drawn: the pane's area holds more
// than one colour (its text).
TEST(OnTheScreen, ThePointGroupPaneShowsWatersGroup) {
  ov::testing::TempFolder folder;
  const std::string& T = folder.path;
  const char* keep = getenv("ORVANE_SHOT_DIR");
  const std::string shot = (keep ? std::string(keep) : T) + "/benchtop_point_group.png";
  std::ofstream(T + "/shot.txt") << "new\nread-input " SYMMETRY_TESTDATA "/water_yz.xyz\nprint panes\nscreenshot " << shot
                                 << "\nquit\n";
  const auto [status, out] = ov::testing::shell_output("XDG_CONFIG_HOME='" + T + "/config' timeout 120 " BENCHTOP_PATH
                                                       " --script '" + T + "/shot.txt' 2>/dev/null");
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("61460 \"C2v\""), std::string::npos) << out;
  auto rects = benchtop_test::script_rects(out);
  ASSERT_EQ(rects["pane61460"].size(), 1u) << out;
  const Rect pane = rects["pane61460"][0];
  EXPECT_GT(pane.w, 0);
  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  std::set<QRgb> seen;
  for (int y = pane.y; y < pane.y + pane.h; ++y)
    for (int x = pane.x; x < pane.x + pane.w; ++x) seen.insert(image.pixel(x, y));
  EXPECT_GT(seen.size(), 1u);
}

// On-Line Help on a real display: the desktop's opener (a stand-in
// xdg-open on PATH that writes down what it was given) gets the installed
// start page beside the program, percent-encoded.
TEST(OnTheScreen, OnLineHelpHandsTheInstalledPageToTheDesktopsOpener) {
  ov::testing::TempFolder folder;
  const std::string& T = folder.path;
  const std::string program = BENCHTOP_PATH;
  const std::string page = program.substr(0, program.rfind('/')) + "/Orvane Home.html";
  struct stat st {};
  ASSERT_EQ(stat(page.c_str(), &st), 0) << page;
  const std::string tools = T + "/opener";
  ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
  std::ofstream(tools + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + T + "/opened'\n";
  ASSERT_EQ(chmod((tools + "/xdg-open").c_str(), 0755), 0);
  std::ofstream(T + "/help.txt") << "run 32923\nquit\n";
  const auto [status, out] = ov::testing::shell_output(
      "env -u BROWSER -u DEFAULT_BROWSER PATH='" + tools + "' XDG_CONFIG_HOME='" + T + "/config' /usr/bin/timeout 120 " +
      program + " --script '" + T + "/help.txt' 2>/dev/null");
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("box "), std::string::npos) << out;
  // The opener runs detached: wait for its line.
  for (int i = 0; i < 100 && read_text(T + "/opened").empty(); ++i) usleep(50000);
  const std::string expected = QUrl::fromLocalFile(QString::fromStdString(page)).toEncoded().toStdString();
  EXPECT_EQ(read_text(T + "/opened"), expected + "\n");
  EXPECT_NE(expected.find("Orvane%20Home.html"), std::string::npos);
}

}  // namespace
