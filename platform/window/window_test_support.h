// Test support of the window programs: message boxes and file dialogs
// answered by a script, a private X server for the tests that run on a real
// display, and reading the screen back.
//
// The test entry (qt_test_main.cpp) makes a box or a dialog that no script
// answers fail the test at once, instead of waiting for a user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/file_dialog.h"
#include "platform/window/message_box.h"

class QFileDialog;
class QMessageBox;

namespace ov::testing {

// Answers the message boxes of its lifetime in order and records them.
class MessageBoxScript {
 public:
  struct Box {
    std::string text;
    unsigned flags;
  };
  MessageBoxScript();
  // Puts the hook it replaced back; a scripted answer left unused fails the test.
  ~MessageBoxScript();
  MessageBoxScript(const MessageBoxScript&) = delete;
  MessageBoxScript& operator=(const MessageBoxScript&) = delete;

  // The next box is answered `id`.
  MessageBoxScript& answer(int id);
  // The next box is shown for real; `act` runs once it is on the screen and
  // must close it (press one of its buttons).
  MessageBoxScript& show(std::function<void(QMessageBox&)> act);
  const std::vector<Box>& boxes() const { return m_boxes; }

 private:
  struct Step {
    int answer = 0;
    std::function<void(QMessageBox&)> act;
  };
  std::vector<Step> m_steps;
  size_t m_next = 0;
  std::vector<Box> m_boxes;
  ov::platform::window::hooks::MessageBoxHook m_before;
};

// Answers the file dialogs of its lifetime in order and records what they
// were asked to show.
class FileDialogScript {
 public:
  FileDialogScript();
  ~FileDialogScript();
  FileDialogScript(const FileDialogScript&) = delete;
  FileDialogScript& operator=(const FileDialogScript&) = delete;

  // The user types `text` and presses OK.
  FileDialogScript& type(std::string text);
  FileDialogScript& cancel();
  // The next dialog is shown for real; `act` runs once it is on the screen
  // and must close it.
  FileDialogScript& show(std::function<void(QFileDialog&)> act);
  const std::vector<ov::platform::window::FileDialogRequest>& requests() const { return m_requests; }

 private:
  struct Step {
    std::optional<std::string> typed;
    std::function<void(QFileDialog&)> act;
  };
  std::vector<Step> m_steps;
  size_t m_next = 0;
  std::vector<ov::platform::window::FileDialogRequest> m_requests;
  ov::platform::window::hooks::FileDialogHook m_before;
};

// Types `text` into a file dialog's name field, as a user does.
void type_file_name(QFileDialog& dialog, const std::string& text);

// Chooses the file dialog's filter number `index`, as a user does.
void choose_file_filter(QFileDialog& dialog, int index);

// Installed by the test entry: boxes and dialogs no script answers fail the
// test and answer Cancel (OK for an OK box, No for a Yes/No box).
void fail_unscripted_windows();

// A fresh folder under /tmp, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string path;
};

// The exit status (-1 when it did not exit normally) and standard output of
// a shell command.  (Not `run_command`: utils/test_support.h has one of that
// name and argument, and the window tests' entry is linked beside it.)
struct CommandOutput {
  int status = -1;
  std::string out;
};
CommandOutput shell_output(const std::string& command);

// Compiles the German locale (kGermanLocale) with localedef into `folder`,
// where LOCPATH=folder finds it, so tests see a decimal comma whether or not
// the machine has the locale.  False with localedef's messages in `why`.
inline constexpr const char* kGermanLocale = "de_DE.UTF-8";
bool compile_german_locale(const std::string& folder, std::string* why);

// Runs the event loop until `done` or `timeout_ms`; the last `done()`.
bool wait_until(const std::function<bool()>& done, int timeout_ms);

// The whole X screen (the root window) as a PNG file.
bool grab_screen_png(const std::string& path);

struct Rgb {
  int r, g, b;
};
// The pixel of a PNG file; nothing when it cannot be read or (x, y) lies
// outside it.
std::optional<Rgb> pixel(const std::string& png, int x, int y);

// An X server of the test's own: Xvfb on a display it chooses itself
// (-displayfd, so parallel tests never race for one), screen 1280x1024x24,
// no TCP, a private authority file with a fresh cookie.  `start` sets
// DISPLAY, XAUTHORITY and QT_QPA_PLATFORM=xcb (and, when none is set, a
// session bus address that leads nowhere); the destructor stops it.
class Xvfb {
 public:
  static std::unique_ptr<Xvfb> start(std::string* why);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  int display() const { return m_display; }

 private:
  Xvfb() = default;
  pid_t m_pid = -1;
  int m_display = -1;
  std::string m_folder;
};

}  // namespace ov::testing
