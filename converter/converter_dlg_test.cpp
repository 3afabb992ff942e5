// The converter's dialogs on the offscreen platform: resources and default
// fields, both conversions with their boxes (scripted), the refusals, the
// about box and the exit button.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "converter/about_dlg.h"
#include "converter/converter_dlg.h"
#include "platform/window/controls.h"
#include "platform/window/message_box.h"
#include "platform/window/window_test_support.h"

namespace fs = std::filesystem;
namespace win = ov::platform::window;
using ov::converter::CConverterDlg;

namespace {

// Gives each test its own scratch folder with an empty U, a P filled from the fixture set, and a
// dialog that is built but not shown.
class ConverterDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    U = T + "/unix";
    P = T + "/pc";
    fs::create_directory(U);
    fs::create_directory(P);
    // The fixture files are copied so that conversions work on the scratch folder and leave
    // TESTDATA as it is.
    for (const auto& e : fs::directory_iterator(std::string(TESTDATA) + "/pc"))
      fs::copy_file(e.path(), P + "/" + e.path().filename().string());
  }
  QLineEdit* edit(int id) { return win::find_control<QLineEdit>(&dialog, id); }
  QPushButton* button(int id) { return win::find_control<QPushButton>(&dialog, id); }
  // The ids are the Unix folder (1000), the PC folder (1003) and the molecule name (1005).
  void fill(const std::string& u, const std::string& p, const std::string& n) {
    edit(1000)->setText(QString::fromStdString(u));
    edit(1003)->setText(QString::fromStdString(p));
    edit(1005)->setText(QString::fromStdString(n));
  }
  static size_t count(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  ov::testing::TempFolder folder;
  // A reference into folder, so folder has to stay declared above it.
  const std::string& T = folder.path;
  std::string U, P;
  CConverterDlg dialog;
};

}  // namespace

// Reads the state the constructor leaves, with nothing filled in or clicked.
TEST_F(ConverterDialog, ShowsItsTextsAndTheDefaultFields) {
  EXPECT_EQ(dialog.windowTitle(), "Unix Orvane  - PC Orvane -  File Converter");
  EXPECT_EQ(dialog.objectName(), "102");
  const QString home = QDir::homePath();
  EXPECT_EQ(edit(1000)->text(), home + "/unixMolecules");
  EXPECT_EQ(edit(1003)->text(), home + "/Molecules");
  EXPECT_EQ(edit(1005)->text(), "moleculeName");
  EXPECT_EQ(button(1001)->text(), "Convert Unix to PC ");
  EXPECT_EQ(button(1004)->text(), "Convert PC to Unix");
  EXPECT_EQ(button(1)->text(), "Exit Converter Utility");
  EXPECT_TRUE(button(1)->isDefault());
  QStringList labels;
  for (QLabel* l : dialog.findChildren<QLabel*>()) labels << l->text();
  // The list is compared in order: findChildren returns the labels as they were created, the
  // introduction first and then one per edit from top to bottom.
  EXPECT_EQ(labels, (QStringList{
                        "This utility is a two way translator for PC Orvane and Unix Orvane molecule files.\n"
                        "Note: Both directories MUST EXIST. This utility will not create new directories.",
                        "Specify the full path to the directory where the UNIX files are (or will be) located:",
                        "Specify the full path to the directory where the PC files are (or will be)  located:",
                        "Specify the PC molecule name:"}));
  EXPECT_FALSE(dialog.windowIcon().isNull());
}

// The PC set of 7 files becomes 10 in U: four copies, the marker, input, propin, two graphics and
// info. On the way back input and propin merge, and the marker and info give no file, which makes
// 7 again.
TEST_F(ConverterDialog, BothConversionsReportTheFilesPlaced) {
  fill(U, P, "water");
  ov::testing::MessageBoxScript boxes;
  // Both answers are queued before the clicks, because each box is shown from inside its
  // mouseClick call.
  boxes.answer(win::IDOK).answer(win::IDOK);
  QTest::mouseClick(button(1004), Qt::LeftButton);
  // An empty second folder, so the 7 files counted at the end can only come from the second
  // conversion.
  const std::string P2 = T + "/pc2";
  fs::create_directory(P2);
  edit(1003)->setText(QString::fromStdString(P2));
  QTest::mouseClick(button(1001), Qt::LeftButton);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, "10 files placed in: " + U);
  EXPECT_EQ(boxes.boxes()[0].flags, win::MB_OK | win::MB_ICONINFORMATION);
  EXPECT_EQ(boxes.boxes()[1].text, "7 files placed in: " + P2);
  EXPECT_EQ(boxes.boxes()[1].flags, win::MB_OK | win::MB_ICONINFORMATION);
  EXPECT_EQ(count(U), 10u);
  EXPECT_EQ(count(P2), 7u);
}

// Each refusal is tried through both buttons, since both handlers depend on readFields to stop
// them.
TEST_F(ConverterDialog, FieldsThatCannotBeUsedAreRefusedWithAnErrorBox) {
  const std::string missing = T + "/missing";
  struct Case {
    std::string u, name;
    int button;
    std::string message;
  };
  const Case cases[] = {
      {missing, "water", 1004, "Directory does not exist: " + missing},
      {missing, "water", 1001, "Directory does not exist: " + missing},
      {U, "", 1004, "Specify the PC molecule name."},
      {U, "", 1001, "Specify the PC molecule name."},
  };
  for (const Case& c : cases) {
    fill(c.u, P, c.name);
    // A new script for each case, so that boxes() holds that case's box alone.
    ov::testing::MessageBoxScript boxes;
    boxes.answer(win::IDOK);
    QTest::mouseClick(button(c.button), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u) << c.message;
    EXPECT_EQ(boxes.boxes()[0].text, c.message);
    EXPECT_EQ(boxes.boxes()[0].flags, win::MB_OK | win::MB_ICONERROR);
  }
  EXPECT_EQ(count(P), 7u);  // the fixture set, nothing added
  EXPECT_EQ(count(U), 0u);
  // A refused folder must not come into being as a side effect.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ConverterDialog, TheContextMenuItemOpensTheAboutBox) {
  QAction* about = nullptr;
  for (QAction* a : dialog.actions())
    if (a->data().toInt() == 16) about = a;
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text(), "&About Converter...");
  EXPECT_EQ(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
  QString title, name;
  QStringList labels;
  // Queued before trigger(), which blocks in the box's own event loop; the timer fires inside that
  // loop, when the box is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box) return;
    title = box->windowTitle();
    name = box->objectName();
    for (QLabel* l : box->findChildren<QLabel*>()) labels << l->text();
    // OK ends the box's loop and lets trigger() return. The box is a temporary that is gone by
    // then, so its texts are copied out before this click.
    QTest::mouseClick(win::find_control<QPushButton>(box, 1), Qt::LeftButton);
  });
  about->trigger();  // returns when the box is closed
  EXPECT_EQ(title, "About Converter");
  EXPECT_EQ(name, "100");
  EXPECT_TRUE(labels.contains("Converter Version 1.1"));
}

// The dialog is shown first, as otherwise isVisible() would be false without the click having done
// anything.
TEST_F(ConverterDialog, TheExitButtonClosesTheDialog) {
  dialog.show();
  QTest::mouseClick(button(1), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
