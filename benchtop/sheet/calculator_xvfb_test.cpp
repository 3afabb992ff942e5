// The calculator on a real X display (the test's own Xvfb): after
// "2 + 3 × 4 =" the screen read back shows the result at the display's right
// end and nothing at its left.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>

#include "benchtop/sheet/calculator.h"
#include "platform/window/controls.h"
#include "platform/window/window_test_support.h"

using ov::benchtop::CCalculatorDlg;

namespace {

// How many pixels of the rectangle differ from `background`.
int differing(const QImage& image, const QRect& r, QRgb background) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.valid(x, y) && image.pixel(x, y) != background) ++n;
  return n;
}

// The colour most pixels of the rectangle have.
QRgb commonest(const QImage& image, const QRect& r) {
  std::map<QRgb, int> seen;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.valid(x, y)) ++seen[image.pixel(x, y)];
  QRgb best = 0;
  int most = -1;
  for (const auto& [colour, count] : seen)
    if (count > most) best = colour, most = count;
  return best;
}

}  // namespace

TEST(CalculatorOnTheScreen, TheResultIsDrawnRightAligned) {
  ov::testing::TempFolder folder;
  CCalculatorDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const std::pair<int, const char*> keys[] = {{13, "2"}, {1518, "+"}, {14, "3"}, {8, "×"}, {1521, "4"}, {1520, "="}};
  for (const auto& [id, caption] : keys) {
    auto* button = ov::platform::window::find_control<QPushButton>(&dialog, id);
    ASSERT_NE(button, nullptr) << caption;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  auto* display = ov::platform::window::find_control<QLineEdit>(&dialog, CCalculatorDlg::IDC_DISPLAY);
  ASSERT_EQ(display->text(), "                  14");
  ov::testing::wait_until([] { return false; }, 300);  // painted

  const std::string shot = folder.path + "/calculator.png";
  ASSERT_TRUE(ov::testing::grab_screen_png(shot));
  if (const char* keep = std::getenv("ORVANE_KEEP_SCREENSHOT")) QImage(QString::fromStdString(shot)).save(keep);
  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  // The display's inside on the screen, its frame left out.
  const QRect field(display->mapToGlobal(QPoint(0, 0)), display->size());
  const QRect inside = field.adjusted(4, 4, -4, -4);
  ASSERT_GT(inside.width(), 40);
  const QRgb background = commonest(image, inside);
  const int quarter = inside.width() / 4;
  const QRect left(inside.left(), inside.top(), quarter, inside.height());
  const QRect right(inside.right() - quarter + 1, inside.top(), quarter, inside.height());
  EXPECT_EQ(differing(image, left, background), 0);
  EXPECT_GT(differing(image, right, background), 10);
  // The keypad is drawn too: the dialog holds many colours.
  const QRect whole(dialog.mapToGlobal(QPoint(0, 0)), dialog.size());
  EXPECT_GT(differing(image, whole, commonest(image, whole)), 500);
}
