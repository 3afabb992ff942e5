// The window layer on a real X display (the test's own Xvfb): the
// demonstration program's window read back from the screen, and a message box
// and a file dialog shown for real.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/window/file_dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/window_test_support.h"

namespace win = ov::platform::window;

namespace {

class OnTheScreen : public ::testing::Test {
 protected:
  ov::testing::TempFolder folder;
  const std::string& T = folder.path;
};

// The colours of a rectangle of a PNG file and how often each occurs.
std::map<QRgb, int> colours(const std::string& png, const QRect& r) {
  const QImage image(QString::fromStdString(png));
  std::map<QRgb, int> seen;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.valid(x, y)) ++seen[image.pixel(x, y)];
  return seen;
}

bool near(int a, int b) { return std::abs(a - b) <= 2; }

}  // namespace

TEST_F(OnTheScreen, TheDemoWindowShowsItsClientColour) {
  const std::string shot = T + "/shot.png";
  const auto [status, out] = ov::testing::shell_output("timeout 120 " WINDEMO_PATH " --screenshot '" + shot + "'");
  ASSERT_EQ(status, 0) << out;

  std::istringstream lines(out);
  std::string word;
  int x = -1, y = -1, w = 0, h = 0;
  lines >> word >> x >> y >> w >> h;
  ASSERT_EQ(word, "client") << out;
  EXPECT_GT(w, 300);
  EXPECT_GT(h, 200);
  std::map<int, std::pair<int, int>> commands;
  for (int id, enabled, checked; lines >> word >> id >> enabled >> checked;) commands[id] = {enabled, checked};
  EXPECT_EQ(commands, (std::map<int, std::pair<int, int>>{{32771, {1, 0}}, {32772, {0, 0}}, {32773, {1, 1}}})) << out;

  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 1280);
  EXPECT_EQ(image.height(), 1024);
  const auto centre = ov::testing::pixel(shot, x + w / 2, y + h / 2);
  ASSERT_TRUE(centre);
  EXPECT_TRUE(near(centre->r, 0x33) && near(centre->g, 0x66) && near(centre->b, 0xCC))
      << centre->r << " " << centre->g << " " << centre->b;
  // The whole client area has the colour, and the menu bar above it has text.
  const auto client = colours(shot, QRect(x, y, w, h));
  EXPECT_EQ(client.size(), 1u);
  EXPECT_GT(colours(shot, QRect(x, 0, w, y)).size(), 2u);
}

TEST_F(OnTheScreen, AMessageBoxShowsForRealAndAnswersItsButton) {
  ov::testing::MessageBoxScript script;
  const std::string shot = T + "/box.png";
  QRect where;
  bool visible = false;
  script.show([&](QMessageBox& box) {
    visible = box.isVisible();
    where = box.frameGeometry();
    ov::testing::grab_screen_png(shot);
    box.button(QMessageBox::No)->click();
  });
  EXPECT_EQ(win::MessageBox("Save changes to Orvane?", win::MB_YESNOCANCEL | win::MB_ICONQUESTION), win::IDNO);
  EXPECT_TRUE(visible);
  ASSERT_FALSE(where.isEmpty());
  // The box is drawn: its area holds text, an icon and buttons, not one colour.
  EXPECT_GT(colours(shot, where).size(), 10u);
}

TEST_F(OnTheScreen, AFileDialogShowsForRealAndCompletesTheName) {
  std::ofstream(T + "/scene") << "Ruva\n";
  std::ofstream(T + "/a.orvane") << "x";
  ov::testing::FileDialogScript script;
  const std::string shot = T + "/dialog.png";
  QStringList filters;
  int documents = -1, everything = -1;
  script.show([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    // The files listed under each filter, once the folder has been read:
    // "All Files (*.*)" lists the file without a dot too.
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const auto listed = [&] { return model->rowCount(model->index(QString::fromStdString(T))); };
    ov::testing::wait_until([&] { return listed() == 1; }, 10000);
    documents = listed();
    ov::testing::choose_file_filter(dialog, 1);
    ov::testing::wait_until([&] { return listed() == 2; }, 10000);
    everything = listed();
    ov::testing::wait_until([] { return false; }, 200);  // the list repainted
    ov::testing::grab_screen_png(shot);
    ov::testing::type_file_name(dialog, "b");
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(win::FileDialog(false, "orvane", "", win::OFN_OVERWRITEPROMPT | win::OFN_PATHMUSTEXIST,
                            "Orvane Doc (*.orvane)|*.orvane|All Files (*.*)|*.*||", T),
            T + "/b.orvane");
  EXPECT_EQ(filters, (QStringList{"Orvane Doc (*.orvane)", "All Files (*.*)"}));
  EXPECT_EQ(documents, 1);
  EXPECT_EQ(everything, 2);
  EXPECT_TRUE(QImage(QString::fromStdString(shot)).width() == 1280);
}
