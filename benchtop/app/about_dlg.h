// The About box (dialog 100): the product's caption, an informational text
// (edit 1311) and one line per component of the installation found in the
// installation folder (list 1325), with the file's date.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPlainTextEdit;

namespace ov::benchtop {

// The component files in the order the list shows them, as the Windows
// package names them.
const std::vector<std::string>& AboutComponents();
// A component's file name in the installation: "X.exe" is "x" in lower case,
// "Y.dll" "liby.so", folders are separated by '/'.
std::string InstalledComponentName(const std::string& component);
// The component's line: its installed name and the file's last-write date
// " (Mon d, yyyy)" (the programs carry no version block); empty when the file
// does not exist in the folder.
std::string AboutComponentLine(const std::string& folder, const std::string& component);

class CAboutDlg : public QDialog {
 public:
  static constexpr int IDD = 100;
  explicit CAboutDlg(QWidget* parent = nullptr);
  // Caption, text and the component lines of the installation folder.
  void OnInitDialog();
  std::vector<std::string> GetComponentLines() const;
  std::string GetInfoText() const;

 private:
  QPlainTextEdit* m_info;
  QListWidget* m_components;
};

}  // namespace ov::benchtop
