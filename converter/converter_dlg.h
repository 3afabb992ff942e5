// The converter's main dialog (dialog 102): the Unix directory, the PC
// directory and the molecule name, a button for each direction, and the
// about item in the dialog's context menu (desktops on Linux give a dialog
// no system menu to put it in).
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace ov::converter {

class CConverterDlg : public QDialog {
 public:
  explicit CConverterDlg(QWidget* parent = nullptr);

  // Fills the three fields with their defaults: the two folders under the
  // user's home folder and the placeholder molecule name.
  void OnInitDialog();
  // Command 16 opens the about box; other commands do nothing here.
  void OnSysCommand(int id);
  // The two conversions (buttons 1001 and 1004): the fields are checked,
  // then the count of files placed is shown.
  void OnUnixToPc();
  void OnPcToUnix();

 private:
  // The three fields when they can be used; otherwise shows why and false.
  bool readFields(std::string& U, std::string& P, std::string& N);
  QLineEdit* m_molecule;
  QLineEdit* m_pcDir;
  QPushButton* m_pcToUnix;
  QLineEdit* m_unixDir;
  QPushButton* m_unixToPc;
};

}  // namespace ov::converter
