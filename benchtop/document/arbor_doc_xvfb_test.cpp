// The document's refusal of a taken name on a real display (the test's own
// Xvfb): the message box is shown, drawn and answered with its OK button.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <map>

#include "benchtop/app/testing/benchtop_test_support.h"

namespace {
class OnTheScreen : public benchtop_test::Application {};
}  // namespace

TEST_F(OnTheScreen, ARefusedRenameShowsItsMessage) {
  ov::benchtop::CArborDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  doc->AddNewMolecule(-1);
  ASSERT_TRUE(doc->RenameMolecule(0, "water"));

  // ORVANE_SHOT_DIR keeps the picture for a person to look at.
  const char* keep = getenv("ORVANE_SHOT_DIR");
  const std::string shot = (keep ? std::string(keep) : t.path) + "/refused_rename.png";
  ov::testing::MessageBoxScript script;
  bool visible = false;
  QRect where;
  QString text;
  script.show([&](QMessageBox& box) {
    visible = box.isVisible();
    where = box.frameGeometry();
    text = box.text();
    ov::testing::grab_screen_png(shot);
    box.button(QMessageBox::Ok)->click();
  });
  EXPECT_FALSE(doc->RenameMolecule(1, " WATER "));
  EXPECT_TRUE(visible);
  ASSERT_FALSE(where.isEmpty());
  EXPECT_EQ(text.toStdString(), "A molecule \"WATER\" already exists in this document.");
  // Drawn: text, an icon and a button, not one colour.
  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  std::map<QRgb, int> colours;
  for (int y = where.top(); y <= where.bottom(); ++y)
    for (int x = where.left(); x <= where.right(); ++x)
      if (image.valid(x, y)) ++colours[image.pixel(x, y)];
  EXPECT_GT(colours.size(), 10u);
  EXPECT_EQ(doc->m_molecules[1]->GetName(), "Molecule002");
}
