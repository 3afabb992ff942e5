// Joblook's window: the frame with the job list above and the selected job's
// output below, the About box, and the command and resource numbers the
// program has always used.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/joblook/job_list.h"

class QAction;
class QPrinter;
class QSplitter;
class QTimer;

namespace ov::joblook {

inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDC_JOBLIST = 61204;
inline constexpr int ID_KILL_SELECTED = 32771;
inline constexpr int ID_OPTIONS_LIMITS = 32772;
inline constexpr int ID_START_SELECTED = 32773;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int kTimerMs = 3000;
inline constexpr int kOutputBytes = 1000000;
// Output lines longer than this wrap anywhere, not at word boundaries.
inline constexpr int64_t kWordWrapLineBytes = 10000;
inline constexpr const char* kTitle = "Job Monitor";
inline constexpr const char* kAboutText = "Monitor Version 3.1.0";

// The job list: a six-column table over a JobList.
class CJobView : public QTableWidget {
 public:
  // The columns' shares of the list's width (per-process times are kept on
  // Linux, so the layout with both time columns).
  static constexpr double kColumnShares[6] = {0.345, 0.10, 0.15, 0.005, 0.12, 0.12};

  explicit CJobView(const std::string& install_dir, QWidget* parent = nullptr);
  // Brings the rows up to date; the key of the first selected job or "".
  std::string Refresh();
  void KillSelected();
  void StartSelected();
  bool IsSelectedJobRunning();
  JobList& list() { return list_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void take_selection();
  void show_items();
  // Each column gets its share of the width, and at least the room of its
  // title and its widest value: the longest status label, a pid of seven
  // digits, a time, or the widest text shown.  When that passes the list's
  // width the Job and Path columns give the room back, down to their titles.
  void fit_columns();
  int text_room(const QString& text) const;
  JobList list_;
  std::vector<int> needs_;  // the room each column needed at the last fit, and the width
};

// Bytes of the longest line of bytes, its line end not counted.
int64_t longest_line(const QByteArray& bytes);

// The selected job's output: read-only, following the file while it grows.
// Text with a line longer than kWordWrapLineBytes wraps anywhere (a long
// line without blanks is laid out in time linear in its length).
class COutputView : public QPlainTextEdit {
 public:
  explicit COutputView(QWidget* parent = nullptr);
  void ShowJobOutput(const std::string& key);
  void ScrollToEnd();
  // Prints the text: pages inside the printable area cut to whole inches,
  // one-inch margins.  Returns the character offset each page starts at.
  std::vector<int> Print(QPrinter& printer);
  // The last print's page starts.
  const std::vector<int>& pageStarts() const { return pageStarts_; }

 private:
  std::vector<int> pageStarts_;
  std::string shownKey_;
  qint64 shownBytes_ = -1;  // bytes read for the text shown
};

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

class CMainFrame : public QMainWindow {
 public:
  explicit CMainFrame(const std::string& install_dir, QWidget* parent = nullptr);
  void ShowSelectedOutput();
  CJobView* jobView() const { return jobView_; }
  COutputView* outputView() const { return outputView_; }
  QAction* action(int id) const;
  void updateCommands();

 private:
  QAction* add(QMenu* menu, int id, const QString& text, const QString& tip = {});
  CJobView* jobView_;
  COutputView* outputView_;
  QSplitter* splitter_;
  QTimer* timer_;
};

// Where the program lies: the directory of /proc/self/exe.
std::string installation_dir();

}  // namespace ov::joblook
