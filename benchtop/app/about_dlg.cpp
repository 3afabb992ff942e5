/*
 * Builds the About dialog: a short product text above a list of the components found on disk, each
 * with the date its file was last modified. A fixed list of Windows-style names is mapped to the
 * file names used here, each is looked up under the install folder, and those found become rows.
 * The constructor only lays out the widgets; OnInitDialog fills them, so the getters return
 * nothing until it has run.
 */
#include "benchtop/app/about_dlg.h"

#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "benchtop/app/resources.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"
#include "platform/paths/paths.h"
#include "platform/window/controls.h"

namespace ov::benchtop {

namespace {
std::string lower(std::string s) {
  // The inner cast is needed because tolower is undefined for negative values other than EOF, and
  // a plain char can be negative.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The size test must come first: for a string shorter than the tail the subtraction would wrap
  // around.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

const std::vector<std::string>& AboutComponents() {
  static const std::vector<std::string> components = {
      "QVZenith.exe", "QVArbor.exe",   "QVLumen.exe",   "Brontel.exe",       "QVCadenza.exe",
      "QVSym.dll",    "RARoz.dll",     "QVMech.exe",    "QVSemi.exe",        "Orbitalis.exe",
      "QVQM.exe",     "QVStrt.exe",    "QVProp.exe",    "Isosurf.exe",       "Torsifind.exe",
      "Kinetra.exe",  "Jobwright.exe", "QVBrontel.exe", "win32-x86\\pre.exe"};
  return components;
}

// Turns backslashes into slashes, then rewrites only the part after the last one:
// "win32-x86\pre.exe" gives "win32-x86/pre" and "QVSym.dll" gives "libqvsym.so". A name with
// neither ending is just lower-cased.
std::string InstalledComponentName(const std::string& component) {
  std::string name = component;
  for (char& c : name)
    if (c == '\\') c = '/';
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string file = lower(slash == std::string::npos ? name : name.substr(slash + 1));
  if (ends_with(file, ".exe")) {
    file.resize(file.size() - 4);
    // The folder keeps its case: only the program names are lower case.
    return folder + file;
  }
  if (ends_with(file, ".dll")) return folder + "lib" + file.substr(0, file.size() - 4) + ".so";
  return folder + file;
}

// Returns an empty string when stat fails, which OnInitDialog takes as a component to leave out.
std::string AboutComponentLine(const std::string& folder, const std::string& component) {
  const std::string name = InstalledComponentName(component);
  struct stat st {};
  if (stat(ov::platform::join_path(folder, name).c_str(), &st) != 0) return {};
  // A fixed table keeps the month names the same in every locale.
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  const std::time_t written = st.st_mtime;
  // If the time cannot be converted the component is still listed, only undated.
  if (!localtime_r(&written, &local)) return name;
  char date[64];
  std::snprintf(date, sizeof date, " (%s %d, %d)", kMonths[local.tm_mon], local.tm_mday, local.tm_year + 1900);
  return name + date;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  ov::platform::window::set_control_id(this, IDD);
  // The dialog is the parent of the layout and widgets and deletes them with itself, so the raw
  // pointers need no cleanup.
  auto* layout = new QVBoxLayout(this);
  m_info = new QPlainTextEdit(this);
  ov::platform::window::set_control_id(m_info, IDC_ABOUT_INFO);
  m_info->setReadOnly(true);
  m_info->setMaximumHeight(90);
  layout->addWidget(m_info);
  m_components = new QListWidget(this);
  ov::platform::window::set_control_id(m_components, IDC_ABOUT_COMPONENTS);
  layout->addWidget(m_components);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  resize(420, 360);
}

void CAboutDlg::OnInitDialog() {
  setWindowTitle(QString::fromStdString("About " + ov::davizo::miscPrefs.m_productName));
  m_info->setPlainText(
      QString::fromStdString(std::string(kEditionTitle) + "\nMolecular modelling and computational chemistry."));
  // Clearing first keeps a repeated call from doubling the rows.
  m_components->clear();
  const std::string folder = ov::davizo::GETINSTALLPATH();
  for (const std::string& component : AboutComponents()) {
    const std::string line = AboutComponentLine(folder, component);
    if (!line.empty()) m_components->addItem(QString::fromStdString(line));
  }
}

// Reads the rows back from the widget, so the result is the text shown, in the same order.
std::vector<std::string> CAboutDlg::GetComponentLines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < m_components->count(); ++i) lines.push_back(m_components->item(i)->text().toStdString());
  return lines;
}

std::string CAboutDlg::GetInfoText() const { return m_info->toPlainText().toStdString(); }

}  // namespace ov::benchtop
