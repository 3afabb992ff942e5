/*
 * Maps a flags word to a modal QMessageBox and the pressed button back to an answer number.
 * MessageBox hands the call to the installed hook and builds the real box only when there is none;
 * show_message_box goes past the hook. answer_of falls back on the same button set the box was
 * built from, so a closed box still gives an answer that it offered.
 */
#include "platform/window/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/window/shown.h"

namespace ov::platform::window {

namespace {
// A local static is built on first use, so a hook may be set even while other files' statics are
// being initialised.
hooks::MessageBoxHook& hook() {
  static hooks::MessageBoxHook h;
  return h;
}

QMessageBox::StandardButtons buttons_of(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
  }
}

QMessageBox::Icon icon_of(unsigned flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int answer_of(int button, unsigned flags) {
  switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
  }
  // Closed without a button: as the box's escape button.
  const auto b = buttons_of(flags);
  // For example, MB_YESNO has No but no Cancel, so closing it gives IDNO.
  return b.testFlag(QMessageBox::Cancel) ? IDCANCEL : b.testFlag(QMessageBox::No) ? IDNO : IDOK;
}
}  // namespace

int show_message_box(const std::string& text, unsigned flags, const std::function<void(QMessageBox&)>& on_shown) {
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  QMessageBox box(icon_of(flags), QApplication::applicationDisplayName(), QString::fromStdString(text),
                  buttons_of(flags), parent);
  box.setTextFormat(Qt::PlainText);
  // Registered before exec(), which blocks; box and on_shown both outlive that loop, so the
  // captured references hold.
  if (on_shown) when_shown(&box, [&box, &on_shown] { on_shown(box); });
  return answer_of(box.exec(), flags);
}

int MessageBox(const std::string& text, unsigned flags) {
  if (hook()) return hook()(text, flags);
  return show_message_box(text, flags);
}

namespace hooks {
void set_message_box(MessageBoxHook h) { hook() = std::move(h); }
const MessageBoxHook& message_box() { return hook(); }
}  // namespace hooks

}  // namespace ov::platform::window
