/*
 * Asks for a file to open or save and turns the answer into a checked full path. FileDialog packs
 * its arguments into a request, then shows the Qt dialog or hands the request to an installed
 * hook. Both ways lead to complete_file_name, which applies the folder, the default extension and
 * the flags. They differ when a name is refused: the dialog shows the reason and stays open, while
 * with a hook the result is nothing, just as for Cancel.
 */
#include "platform/window/file_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <filesystem>

#include "platform/window/shown.h"

namespace ov::platform::window {

namespace fs = std::filesystem;

namespace {
hooks::FileDialogHook& hook() {
  static hooks::FileDialogHook h;
  return h;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  // Empty fields are kept, so n separators give n + 1 fields: "a||" yields "a", "" and "".
  // qt_filter relies on this to find the end of its list.
  for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1)
    out.push_back(s.substr(from, at - from));
  out.push_back(s.substr(from));
  return out;
}

bool is_folder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string current_folder() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return ec ? "/" : p.string();
}

// The dialog with the framework's checks on the name it is given: they run
// on the completed name, so the overwrite question names the file that
// would be replaced.
class FrameworkFileDialog : public QFileDialog {
 public:
  explicit FrameworkFileDialog(const FileDialogRequest& r, QWidget* parent) : QFileDialog(parent), m_request(r) {
    // accept and widen work on Qt's own dialog and file model, which a native dialog would bypass.
    // Qt's overwrite question is off because accept asks it about the completed name.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(r.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // AnyFile lets a name that does not exist through to accept, where the request's flags decide.
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(QString::fromStdString(r.caption.empty() ? (r.open ? "Open" : "Save As") : r.caption));
    if (!r.ok_text.empty()) setLabelText(QFileDialog::Accept, QString::fromStdString(r.ok_text));
    if (!r.filter.empty()) {
      setNameFilters(QString::fromStdString(r.filter).split(";;"));
      // "*.*" means every file, as the framework's dialogs have it, also the
      // files without a dot that Qt's pattern would leave out.
      connect(this, &QFileDialog::filterSelected, this, &FrameworkFileDialog::widen);
      widen(selectedNameFilter());
    }
    setDirectory(QString::fromStdString(r.folder));
    if (!r.file_name.empty()) selectFile(QString::fromStdString(r.file_name));
  }
  const std::optional<std::string>& result() const { return m_result; }

  void showEvent(QShowEvent* e) override {
    QFileDialog::showEvent(e);
    widen(selectedNameFilter());
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    const std::string typed = files.first().toStdString();
    if (is_folder(typed)) {
      setDirectory(files.first());
      return;
    }
    FileDialogRequest r = m_request;
    // The user may have changed folder since the dialog opened, so the one shown now replaces the
    // request's.
    r.folder = directory().absolutePath().toStdString();
    std::string why;
    const auto path = complete_file_name(r, typed, &why);
    if (!path) {
      QMessageBox::warning(this, windowTitle(), QString::fromStdString(why));
      return;
    }
    if (!r.open && (r.flags & OFN_OVERWRITEPROMPT) && fs::exists(*path) &&
        QMessageBox::question(this, windowTitle(),
                              QString::fromStdString(*path + " already exists.\nDo you want to replace it?")) !=
            QMessageBox::Yes)
      return;
    m_result = path;
    // This is QDialog's accept, not QFileDialog's, whose own checks would run on the name before
    // completion. m_result is set first because show_file_dialog reads it once exec returns.
    QDialog::accept();
  }

 private:
  void widen(const QString& filter) {
    // The patterns stand in the last pair of parentheses: "All (*.*)" holds "*.*" and widens the
    // model to "*", while "Text (*.txt)" changes nothing here.
    const int open = filter.lastIndexOf('('), close = filter.lastIndexOf(')');
    if (open < 0 || close < open) return;
    if (!filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts).contains("*.*")) return;
    if (auto* model = findChild<QFileSystemModel*>()) model->setNameFilters({"*"});
  }
  FileDialogRequest m_request;
  std::optional<std::string> m_result;
};
}  // namespace

std::string qt_filter(const std::string& framework_filter) {
  // Fields come in pairs of name and patterns: "Text|*.txt;*.log|All (*.*)|*.*||" gives "Text
  // (*.txt *.log);;All (*.*)". A last name without a pattern field is dropped, as is a pair whose
  // patterns are blank.
  const std::vector<std::string> fields = split(framework_filter, '|');
  std::string out;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    std::string name = trim(fields[i]);
    if (name.empty()) break;  // "||" ends the list
    std::string patterns;
    for (const std::string& p : split(fields[i + 1], ';')) {
      const std::string t = trim(p);
      if (!t.empty()) patterns += (patterns.empty() ? "" : " ") + t;
    }
    if (patterns.empty()) continue;
    const auto paren = name.rfind('(');
    if (!name.empty() && name.back() == ')' && paren != std::string::npos) name = trim(name.substr(0, paren));
    out += (out.empty() ? "" : ";;") + name + " (" + patterns + ")";
  }
  return out;
}

FileDialogRequest file_dialog_request(bool open, const std::string& default_ext, const std::string& initial_path,
                                      unsigned flags, const std::string& filter, const std::string& folder,
                                      const FileDialogLabels& labels) {
  FileDialogRequest r;
  r.open = open;
  r.default_ext = default_ext;
  r.flags = flags;
  r.filter = qt_filter(filter);
  r.caption = labels.caption;
  r.ok_text = labels.ok_text;
  r.folder = folder;
  const auto slash = initial_path.rfind('/');
  if (slash == std::string::npos) {
    r.file_name = initial_path;
  } else {
    r.file_name = initial_path.substr(slash + 1);
    // For "/a.txt" the part before the slash is empty, which the test below would take for no
    // folder, so the root is named outright.
    r.folder = slash == 0 ? "/" : initial_path.substr(0, slash);
  }
  if (r.folder.empty()) r.folder = current_folder();
  return r;
}

std::optional<std::string> complete_file_name(const FileDialogRequest& request, const std::string& typed,
                                              std::string* why) {
  const auto refuse = [why](std::string reason) -> std::optional<std::string> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  const std::string text = trim(typed);
  if (text.empty()) return refuse("No file name was given.");
  fs::path path(text);
  if (path.is_relative()) path = fs::path(request.folder.empty() ? current_folder() : request.folder) / path;
  path = path.lexically_normal();
  std::string name = path.filename().string();
  // Normalising "/x/a/.." leaves "/x/", whose file name is empty, so a folder written that way is
  // caught without asking the disk.
  if (name.empty() || name == "." || name == "..") return refuse(path.string() + "\nThis is a folder, not a file.");
  // The default extension, unless an open names an existing file without
  // one (and none with it).
  if (!request.default_ext.empty() && name.find('.') == std::string::npos) {
    // With the default "txt", opening "notes" takes notes.txt when that exists or when neither
    // file does, and notes when only that exists. A save takes notes.txt. A name with a dot in it,
    // such as "v1.2", gets no extension.
    fs::path with = path;
    with += "." + request.default_ext;
    if (!request.open || fs::exists(with) || !fs::exists(path)) path = with;
  }
  const std::string full = path.string();
  // The checks from here on follow the extension step because they must judge the path that is
  // returned. Either flag demands the folder, in a save as well.
  if (is_folder(full)) return refuse(full + "\nThis is a folder, not a file.");
  if ((request.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !is_folder(path.parent_path().string()))
    return refuse(full + "\nThe folder does not exist.\nCheck the path and try again.");
  // A save makes files: the flag binds an open only (the document's save
  // passes it too, in its option word 0x221806).
  if (request.open && (request.flags & OFN_FILEMUSTEXIST) && !fs::exists(path))
    return refuse(full + "\nThe file does not exist.\nCheck the file name and try again.");
  return full;
}

std::optional<std::string> show_file_dialog(const FileDialogRequest& request,
                                            const std::function<void(QFileDialog&)>& on_shown) {
  // An active modal widget is preferred, so that the file dialog lies over the dialog that opened
  // it; with neither widget the parent is null.
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  FrameworkFileDialog dialog(request, parent);
  if (on_shown) when_shown(&dialog, [&dialog, &on_shown] { on_shown(dialog); });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.result();
}

std::optional<std::string> FileDialog(bool open, const std::string& default_ext, const std::string& initial_path,
                                      unsigned flags, const std::string& filter, const std::string& folder,
                                      const FileDialogLabels& labels) {
  const FileDialogRequest request = file_dialog_request(open, default_ext, initial_path, flags, filter, folder, labels);
  if (!hook()) return show_file_dialog(request);
  // On this way no question about replacing a file is asked, whatever OFN_OVERWRITEPROMPT says,
  // and the reason for a refusal is not passed on.
  const std::optional<std::string> typed = hook()(request);
  if (!typed) return std::nullopt;
  return complete_file_name(request, *typed);
}

namespace hooks {
void set_file_dialog(FileDialogHook h) { hook() = std::move(h); }
const FileDialogHook& file_dialog() { return hook(); }
}  // namespace hooks

}  // namespace ov::platform::window
