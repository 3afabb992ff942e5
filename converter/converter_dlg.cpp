/*
 * Builds the main dialog and ties its buttons to the file set conversions. A click reads the three
 * edits through readFields, which shows an error box and stops the click when fieldError gives a
 * message. Otherwise the conversion runs inside the click handler, so the dialog does not respond
 * until it is done, and a box then reports the count and the target folder. Between clicks the
 * only state is the text in the edits.
 */
#include "converter/converter_dlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <string>

#include "converter/about_dlg.h"
#include "converter/fileset.h"
#include "converter/resources.h"
#include "platform/window/controls.h"
#include "platform/window/message_box.h"

namespace ov::converter {

namespace win = ov::platform::window;

// The icon comes from the application's current style, so call this only once the QApplication
// exists.
QIcon programIcon() { return QApplication::style()->standardIcon(QStyle::SP_DirLinkIcon); }

namespace {

// The parent owns the edit; the id is what find_control later looks it up by.
QLineEdit* edit(QWidget* parent, int id) {
  auto* e = new QLineEdit(parent);
  win::set_control_id(e, id);
  e->setMinimumWidth(420);
  return e;
}

QPushButton* button(QWidget* parent, int id, const char* caption) {
  auto* b = new QPushButton(caption, parent);
  win::set_control_id(b, id);
  return b;
}

}  // namespace

CConverterDlg::CConverterDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(IDD_CONVERTER_DIALOG));
  setWindowTitle("Unix Orvane  - PC Orvane -  File Converter");
  setWindowIcon(programIcon());

  auto* intro = new QLabel(
      "This utility is a two way translator for PC Orvane and Unix Orvane molecule files.\n"
      "Note: Both directories MUST EXIST. This utility will not create new directories.",
      this);
  m_unixDir = edit(this, IDC_UNIX_DIR);
  m_pcDir = edit(this, IDC_PC_DIR);
  m_molecule = edit(this, IDC_MOLECULE_NAME);
  m_unixToPc = button(this, IDC_UNIX_TO_PC, "Convert Unix to PC ");
  m_pcToUnix = button(this, IDC_PC_TO_UNIX, "Convert PC to Unix");
  QPushButton* exit = button(this, IDOK, "Exit Converter Utility");
  // With the focus in an edit, Enter presses the default button, so it leaves the program and
  // converts nothing.
  exit->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addSpacing(8);
  layout->addWidget(new QLabel("Specify the full path to the directory where the UNIX files are (or will be) located:", this));
  layout->addWidget(m_unixDir);
  layout->addWidget(new QLabel("Specify the full path to the directory where the PC files are (or will be)  located:", this));
  layout->addWidget(m_pcDir);
  layout->addWidget(new QLabel("Specify the PC molecule name:", this));
  layout->addWidget(m_molecule);
  layout->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_unixToPc);
  buttons->addWidget(m_pcToUnix);
  buttons->addStretch(1);
  buttons->addWidget(exit);
  layout->addLayout(buttons);

  auto* about = new QAction("&About Converter...", this);
  about->setData(IDM_ABOUTBOX);
  addAction(about);
  // Under this policy Qt builds the context menu from the dialog's own actions, so addAction above
  // is all the item needs to appear.
  setContextMenuPolicy(Qt::ActionsContextMenu);

  connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
  connect(m_unixToPc, &QPushButton::clicked, this, &CConverterDlg::OnUnixToPc);
  connect(m_pcToUnix, &QPushButton::clicked, this, &CConverterDlg::OnPcToUnix);
  connect(exit, &QPushButton::clicked, this, &QDialog::accept);
  // Must follow the creation of the edits, since it writes into all three.
  OnInitDialog();
}

void CConverterDlg::OnInitDialog() {
  m_unixDir->setText(QDir(QDir::homePath()).filePath("unixMolecules"));
  m_pcDir->setText(QDir(QDir::homePath()).filePath("Molecules"));
  m_molecule->setText("moleculeName");
}

// exec() blocks until the box is closed, and the temporary box is destroyed at the end of that
// statement.
void CConverterDlg::OnSysCommand(int id) {
  // The about item's command and the fifteen after it, as the system menu
  // numbered them.
  if (id >= IDM_ABOUTBOX && id <= IDM_ABOUTBOX + 15) CAboutDlg(this).exec();
}

// U, P and N are overwritten even when the result is false, so a caller must return without using
// them.
bool CConverterDlg::readFields(std::string& U, std::string& P, std::string& N) {
  U = m_unixDir->text().toStdString();
  P = m_pcDir->text().toStdString();
  N = m_molecule->text().toStdString();
  const std::string why = fieldError(U, P, N);
  if (why.empty()) return true;
  win::MessageBox(why, win::MB_OK | win::MB_ICONERROR);
  return false;
}

// A count of 0 still gets the information box: files that could not be placed only lower the
// number.
void CConverterDlg::OnUnixToPc() {
  std::string U, P, N;
  if (!readFields(U, P, N)) return;
  const int placed = unixToPc(U, P, N);
  win::MessageBox(std::to_string(placed) + " files placed in: " + P, win::MB_OK | win::MB_ICONINFORMATION);
}

void CConverterDlg::OnPcToUnix() {
  std::string U, P, N;
  if (!readFields(U, P, N)) return;
  const int placed = pcToUnix(U, P, N);
  win::MessageBox(std::to_string(placed) + " files placed in: " + U, win::MB_OK | win::MB_ICONINFORMATION);
}

}  // namespace ov::converter
