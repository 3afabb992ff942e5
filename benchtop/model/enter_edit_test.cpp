// The action bar's value field: what Enter and leaving the field pass to
// the active document, read-only fields, no document, and the message to
// the parent after each pass.
#include "benchtop/model/enter_edit.h"

#include <QApplication>
#include <QTest>
#include <algorithm>

#include "benchtop/app/testing/benchtop_test_support.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;

namespace {

// The parent: counts the messages the field posts to it.
class Parent : public QWidget {
 public:
  int commits = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == bt::CEnterEdit::kValueCommitted) {
      ++commits;
      return true;
    }
    return QWidget::event(e);
  }
};

class EnterEdit : public benchtop_test::Application {
 protected:
  void SetUp() override {
    Application::SetUp();
    edit = new bt::CEnterEdit(&parent);
    edit->SetStatus(&status);
  }
  // The values the active molecule was given.
  static std::vector<std::string> passed(const dz::CMolecule* m) {
    std::vector<std::string> v;
    for (const std::string& c : m->GetCoreCalls())
      if (c.rfind("OnValue ", 0) == 0) v.push_back(c.substr(c.find(' ', 8) + 1));
    return v;
  }
  void Leave() {
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
  }
  Parent parent;
  bt::CEnterEdit* edit = nullptr;
  dz::CStatus status;
};

}  // namespace

TEST_F(EnterEdit, EnterPassesTheValueEachTimeAndLeavingPassesOnlyAChange) {
  bt::CArborDoc* doc = NewDoc();
  QTest::keyClicks(edit, "1.25");
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(passed(doc->GetMolecule()), (std::vector<std::string>{"1.25", "1.25"}));
  EXPECT_EQ(status.value, "1.25");
  Leave();
  EXPECT_EQ(passed(doc->GetMolecule()).size(), 2u);
  QApplication::processEvents();
  EXPECT_EQ(parent.commits, 2);  // queued: after the keys
  edit->setText("2.5");
  Leave();
  EXPECT_EQ(passed(doc->GetMolecule()), (std::vector<std::string>{"1.25", "1.25", "2.5"}));
  QApplication::processEvents();
  EXPECT_EQ(parent.commits, 3);
}

TEST_F(EnterEdit, TheMessageIsPostedNotSent) {
  NewDoc();
  edit->setText("3");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(parent.commits, 0);
  QApplication::processEvents();
  EXPECT_EQ(parent.commits, 1);
}

TEST_F(EnterEdit, AReadOnlyFieldTakesNoKeys) {
  bt::CArborDoc* doc = NewDoc();
  edit->setText("7");
  status.value = "7";
  status.readOnly = 1;
  QTest::keyClicks(edit, "99");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(edit->text(), "7");
  EXPECT_TRUE(passed(doc->GetMolecule()).empty());
  QApplication::processEvents();
  EXPECT_EQ(parent.commits, 0);
}

TEST_F(EnterEdit, WithoutADocumentNothingIsPassedAndTheTextStays) {
  QTest::keyClicks(edit, "4.5");
  QTest::keyClick(edit, Qt::Key_Return);
  Leave();
  EXPECT_EQ(edit->text(), "4.5");
  EXPECT_EQ(status.value, "");
  QApplication::processEvents();
  EXPECT_EQ(parent.commits, 0);
}

TEST_F(EnterEdit, TabStaysInTheField) {
  NewDoc();
  QTest::keyClick(edit, Qt::Key_Tab);
  QTest::keyClick(edit, Qt::Key_Enter);
  EXPECT_EQ(status.value, "");  // Tab typed nothing visible; Enter passed the (empty) text
  QApplication::processEvents();
  EXPECT_EQ(parent.commits, 1);
}
