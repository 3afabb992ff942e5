// The action bar's value field: an edit that takes every key itself (Enter
// and Tab too), and commits its text to the active document's molecule on
// Enter, or on losing the focus with a changed text, through the status
// record its owner gives it.  After each commit it tells its parent with the
// event kValueCommitted posted to it (the bar's message 1329).  While the
// status is read-only it takes no keys.
#pragma once

#include <QEvent>
#include <QLineEdit>

namespace ov::davizo {
struct CStatus;
}

namespace ov::benchtop {

class CEnterEdit : public QLineEdit {
 public:
  // The message posted to the parent after a commit: WM_USER + 305.
  static constexpr int WM_VALUE_COMMITTED = 1329;
  static constexpr QEvent::Type kValueCommitted = static_cast<QEvent::Type>(QEvent::User + WM_VALUE_COMMITTED);

  explicit CEnterEdit(QWidget* parent = nullptr);
  // The owner's status record (not owned; null: nothing is committed).
  void SetStatus(ov::davizo::CStatus* status) { m_pStatus = status; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The text into the status and on to the active document; false without one.
  bool Commit();

  ov::davizo::CStatus* m_pStatus = nullptr;
};

}  // namespace ov::benchtop
