// The PDB loading dialog on a real display (the test's own Xvfb): paused
// after model 2 of 5, the bar over 1 to 5 is a quarter filled.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QProgressBar>
#include <cstdlib>

#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/io/open_import.h"
#include "platform/window/controls.h"

namespace bt = ov::benchtop;
namespace win = ov::platform::window;

namespace {
// The hook is cleared before the base teardown because the test's lambda holds references to
// locals that no longer exist by then.
class OnTheScreen : public benchtop_test::Application {
 protected:
  void TearDown() override {
    bt::hooks::set_pdb_model_loaded(nullptr);
    Application::TearDown();
  }
};

// Sums the absolute differences of the three channels, so it runs from 0 for equal colours to 765
// for black against white; alpha does not count.
int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}
}  // namespace

TEST_F(OnTheScreen, ThePdbDialogShowsItsProgress) {
  const char* keep = getenv("ORVANE_SHOT_DIR");
  const std::string shot = (keep ? std::string(keep) : t.path) + "/pdb_loading.png";
  QRect bar;
  QColor chunk;
  bool visible = false;
  bt::hooks::set_pdb_model_loaded([&](bt::CPdbLoadDlg& dialog, int count) {
    if (count != 2) return;
    QDialog& d = bt::hooks::pdb_dialog_widget(dialog);
    // The dialog may not be mapped yet when the second model arrives, so events are pumped for up
    // to twenty rounds until it is visible.
    for (int i = 0; i < 20 && !d.isVisible(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
    d.repaint();
    QApplication::processEvents(QEventLoop::AllEvents, 100);
    visible = d.isVisible();
    auto* progress = win::find_control<QProgressBar>(&d, 1475);
    // Global coordinates are taken because the test later uses them as pixel positions in the
    // screen shot.
    bar = QRect(progress->mapToGlobal(QPoint(0, 0)), progress->size());
    chunk = progress->palette().color(QPalette::Highlight);
    ov::testing::grab_screen_png(shot);
    // Pressing the button ends the load here, which is why the document holds two molecules and
    // not five.
    bt::hooks::press_pdb_button(dialog);
  });
  auto* doc = dynamic_cast<bt::CArborDoc*>(app->OpenDocumentFile(IO_TESTDATA "/five.pdb"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_molecules.size(), 2u);
  EXPECT_TRUE(visible);
  ASSERT_FALSE(bar.isEmpty());
  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  const int y = bar.top() + bar.height() / 2;
  const auto at = [&](double f) { return image.pixel(bar.left() + static_cast<int>(f * bar.width()), y); };
  // The chunk's colour at 12 % of the bar, the groove's at 50 % and 88 %.
  EXPECT_LT(distance(at(0.12), chunk.rgb()), 60) << std::hex << at(0.12) << " " << chunk.rgb();
  // The filled share is (2 - 1) / (5 - 1) = 0.25, so 0.12 falls inside the chunk while 0.50 and
  // 0.88 both fall on the groove.
  EXPECT_GT(distance(at(0.50), chunk.rgb()), 120) << std::hex << at(0.50);
  EXPECT_LT(distance(at(0.50), at(0.88)), 10);
}
