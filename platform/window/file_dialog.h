// The open and save file dialogs, with the framework's arguments: a default
// extension, an initial path, option flags, a filter list in the framework's
// form ("Name|*.a;*.b|Other|*.c||") and the folder to start in.
//
// The answer is a full path or nothing (cancelled).  A name without an
// extension gets the default one (an open keeps an existing file's name when
// no file with the extension exists); a relative name is taken in the
// dialog's folder.  Tests answer the dialog through the hook
// (platform/window/window_test_support.h) with the text a user would type.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QFileDialog;

namespace ov::platform::window {

inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;      // a save asks before replacing a file
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;         // no read-only box (Qt shows none)
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x800;      // the folder must exist
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;     // an open's file must exist
inline constexpr unsigned OFN_NONETWORKBUTTON = 0x20000;  // no network button (Qt shows none)
inline constexpr unsigned OFN_LONGNAMES = 0x200000;       // long names (always, on Linux)

// Qt's form of a filter list: "Name (*.a *.b);;Other (*.c)".  A name that
// already ends with a parenthesised pattern text keeps its name part; the
// patterns always come from the pattern field.
std::string qt_filter(const std::string& framework_filter);

// What the dialog is asked to show, as the hook and the real dialog see it.
struct FileDialogRequest {
  bool open = true;
  std::string default_ext;  // without the dot; empty: none
  std::string folder;       // where the dialog starts
  std::string file_name;    // the name it starts with
  unsigned flags = 0;
  std::string filter;   // Qt's form
  std::string caption;  // empty: "Open" or "Save As"
  std::string ok_text;  // empty: the dialog's own
};

struct FileDialogLabels {
  std::string caption;
  std::string ok_text;
};

// The dialog.  `initial_path` may be a name or a path: its folder part, when
// it has one, is where the dialog starts, else `folder`.
std::optional<std::string> FileDialog(bool open, const std::string& default_ext, const std::string& initial_path,
                                      unsigned flags, const std::string& filter, const std::string& folder,
                                      const FileDialogLabels& labels = {});

// The request FileDialog shows for those arguments.
FileDialogRequest file_dialog_request(bool open, const std::string& default_ext, const std::string& initial_path,
                                      unsigned flags, const std::string& filter, const std::string& folder,
                                      const FileDialogLabels& labels = {});

// A typed text made a full path (the folder of the request for a relative
// one, the default extension for a name without one), or nothing when the
// flags refuse it: a folder that does not exist (OFN_PATHMUSTEXIST), a file
// that does not exist in an open (OFN_FILEMUSTEXIST), an empty name or a
// folder.  `why` receives the reason, for the dialog to show.
std::optional<std::string> complete_file_name(const FileDialogRequest& request, const std::string& typed,
                                              std::string* why = nullptr);

// The real dialog, without the hook: `on_shown`, when given, runs once the
// dialog is visible.
std::optional<std::string> show_file_dialog(const FileDialogRequest& request,
                                            const std::function<void(QFileDialog&)>& on_shown = {});

namespace hooks {
// Answers every dialog in place of the real one with the typed text, or
// nothing for Cancel; empty puts the real dialog back.
using FileDialogHook = std::function<std::optional<std::string>(const FileDialogRequest& request)>;
void set_file_dialog(FileDialogHook hook);
const FileDialogHook& file_dialog();
}  // namespace hooks

}  // namespace ov::platform::window
