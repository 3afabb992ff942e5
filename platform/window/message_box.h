// Message boxes with the framework's numbers: the flags choose the buttons
// and the icon, the answer is the number of the button pressed.  A box blocks
// until it is answered, as the programs expect; tests answer it through the
// hook (platform/window/window_test_support.h), where a box nobody scripted
// fails the test at once.
#pragma once

#include <functional>
#include <string>

class QMessageBox;

namespace ov::platform::window {

// Buttons (the low four bits).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
// Icons (the next four bits).
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONMASK = 0xF0;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows `text` (plain text, never rich text) in a box over the active window,
// captioned with the application's display name, and returns the answer.
// Button types other than the four above show an OK button.  Closing the box
// answers as its Cancel button, No when it has no Cancel, else OK.
int MessageBox(const std::string& text, unsigned flags = MB_OK);

// The box itself, without the hook: `on_shown`, when given, runs once the box
// is visible (tests look at it and press a button there).
int show_message_box(const std::string& text, unsigned flags, const std::function<void(QMessageBox&)>& on_shown = {});

namespace hooks {
// Answers every box in place of the real one; empty puts the real box back.
using MessageBoxHook = std::function<int(const std::string& text, unsigned flags)>;
void set_message_box(MessageBoxHook hook);
const MessageBoxHook& message_box();
}  // namespace hooks

}  // namespace ov::platform::window
