// The colour dialog in the real program on a real display (the test's own
// Xvfb): with nothing picked it edits the background, which the 3-D window
// shows at once, and Default puts the background's default back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/window/window_test_support.h"

namespace {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The rectangles the script's screenshots print, by name, in order.
std::map<std::string, std::vector<Rect>> rects_of(const std::string& out) {
  std::map<std::string, std::vector<Rect>> rects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word, name;
    Rect r;
    if (words >> word >> name >> r.x >> r.y >> r.w >> r.h && word == "rect") rects[name].push_back(r);
  }
  return rects;
}

TEST(SetColorOnTheScreen, TheSlidersColourTheBackgroundAndDefaultRestoresIt) {
  ov::testing::TempFolder folder;
  const std::string& T = folder.path;
  setenv("XDG_CONFIG_HOME", (T + "/config").c_str(), 1);
  const char* keep = getenv("ORVANE_SHOT_DIR");
  const std::string dir = keep ? std::string(keep) : T;
  const std::string red = dir + "/set_color_red.png", back = dir + "/set_color_default.png";
  // Red 100 %, green and blue 0 %: positions 0, 100, 100 (0 is the top).
  std::ofstream(T + "/script.txt") << "new\nrun 32902\nslide 303 1134 0\nslide 303 1142 100\nslide 303 1143 100\n"
                                   << "screenshot " << red << "\nclick 303 1145\nscreenshot " << back << "\nscreenshot " << back
                                   << "\nquit\n";
  const auto [status, out] =
      ov::testing::shell_output("timeout 120 " BENCHTOP_PATH " --script '" + T + "/script.txt' 2>/dev/null");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(status, 0) << out;
  auto rects = rects_of(out);
  // The repaint after a button press can reach the screen after the first
  // picture's wait: the second picture is the one read.
  ASSERT_EQ(rects["view"].size(), 3u) << out;
  const Rect view = rects["view"][0];

  const QImage first(QString::fromStdString(red));
  ASSERT_FALSE(first.isNull());
  const QRgb corner = first.pixel(view.x + 2, view.y + 2);
  EXPECT_NEAR(qRed(corner), 255, 1);
  EXPECT_NEAR(qGreen(corner), 0, 1);
  EXPECT_NEAR(qBlue(corner), 0, 1);

  // The background's default is black.
  const QImage second(QString::fromStdString(back));
  ASSERT_FALSE(second.isNull());
  const QRgb after = second.pixel(view.x + 2, view.y + 2);
  EXPECT_NEAR(qRed(after), 0, 1);
  EXPECT_NEAR(qGreen(after), 0, 1);
  EXPECT_NEAR(qBlue(after), 0, 1);
}

}  // namespace
