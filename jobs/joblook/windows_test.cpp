#include "jobs/joblook/windows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/shm/shm.h"

namespace {

using namespace ov::joblook;

class OutputViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovoutXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    view.resize(400, 200);
    view.show();
  }
  void TearDown() override { std::filesystem::remove_all(T); }
  void write(const std::string& key, const std::string& text, bool append = false) {
    std::ofstream(key + ".txt", append ? std::ios::app : std::ios::trunc) << text;
  }
  static std::string lines(int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
  }
  std::string T;
  COutputView view;
};

TEST_F(OutputViewTest, BlankWithoutKeyOrFile) {
  view.ShowJobOutput("");
  EXPECT_EQ(view.toPlainText(), " ");
  view.ShowJobOutput(T + "/none");
  EXPECT_EQ(view.toPlainText(), " ");
}

TEST_F(OutputViewTest, FollowsGrowthAndKeepsUserScroll) {
  const std::string key = T + "/a";
  write(key, lines(0, 200));
  view.ShowJobOutput(key);
  QScrollBar* bar = view.verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);  // a newly selected job is not scrolled
  write(key, lines(200, 300), true);
  view.ShowJobOutput(key);
  EXPECT_TRUE(view.toPlainText().endsWith("line 299\n"));
  EXPECT_GT(bar->value(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  bar->setValue(10);  // the user scrolls up; the file stands still
  view.ShowJobOutput(key);
  EXPECT_EQ(bar->value(), 10);
  // Another job replaces the text without scrolling.
  const std::string other = T + "/b";
  write(other, lines(0, 400));
  view.ShowJobOutput(other);
  EXPECT_TRUE(view.toPlainText().startsWith("line 0\n"));
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(OutputViewTest, ShowsAtMostAMillionBytes) {
  const std::string key = T + "/big";
  std::string text;
  while (text.size() < 1000500) text += std::string(99, 'x') + "\n";
  text.resize(1000500);
  write(key, text);
  view.ShowJobOutput(key);
  EXPECT_EQ(view.toPlainText().toStdString(), text.substr(0, 1000000));
  EXPECT_TRUE(view.isReadOnly());
}

// A job whose output is one line of a megabyte without a blank: the pane
// holds it whole and wraps it anywhere, so its layout is linear in its
// length (wrapping at word boundaries took about two minutes, the window
// not answering meanwhile: bench/joblook times it); the window then answers
// a key.  Ordinary output keeps wrapping at word boundaries.
TEST_F(OutputViewTest, OneMegabyteLine) {
  const std::string key = T + "/long";
  const std::string text = std::string(kOutputBytes - 1, 'x') + "\n";
  write(key, text);
  view.ShowJobOutput(key);
  EXPECT_EQ(view.toPlainText().toStdString(), text);
  EXPECT_EQ(view.wordWrapMode(), QTextOption::WrapAnywhere);
  view.repaint();  // lays the visible line out
  QApplication::processEvents();
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(&view, &end);
  EXPECT_TRUE(view.textCursor().atEnd());
  EXPECT_GT(view.verticalScrollBar()->maximum(), 0);  // the line took many rows

  const std::string other = T + "/short";
  write(other, lines(0, 50));
  view.ShowJobOutput(other);
  EXPECT_EQ(view.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST(LongestLine, BytesOfTheLongestLine) {
  const struct {
    const char* text;
    int64_t longest;
  } cases[] = {{"", 0}, {"abc", 3}, {"ab\ncdef\n", 4}, {"a\n\nbcd", 3}, {"\n\n", 0}};
  for (const auto& c : cases) EXPECT_EQ(longest_line(QByteArray(c.text)), c.longest) << c.text;
}

TEST_F(OutputViewTest, PrintsPagesFromRememberedStarts) {
  for (const int count : {300, 3}) {
    const std::string text = lines(0, count);
    view.setPlainText(QString::fromStdString(text));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setOutputFileName(QString::fromStdString(T + "/out.pdf"));
    const std::vector<int> starts = view.Print(printer);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0], 0);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_GT(starts[i], starts[i - 1]);
    if (count == 3) {
      EXPECT_EQ(starts.size(), 1u);
    } else {
      // 300 lines do not fit 9 inches of 18-pixel lines; the last page holds the last line.
      EXPECT_GT(starts.size(), 1u);
      EXPECT_LE(starts.back(), int(text.rfind("line 299")));
      EXPECT_GT(starts.back(), int(text.find("line 200")));
    }
    EXPECT_GT(std::filesystem::file_size(T + "/out.pdf"), 0u);
  }
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tag = "frame" + std::to_string(getpid());
    setenv("ORVANE_MONITOR_TAG", tag.c_str(), 1);
  }
  void TearDown() override {
    ov::monitor::CloseMonitor();
    if (auto n = ov::monitor::monitor_names()) {
      ov::platform::remove_shared_object(n->buffer);
      ov::platform::remove_shared_object(n->mutex);
    }
    unsetenv("ORVANE_MONITOR_TAG");
  }
  std::string tag;
};

TEST_F(FrameTest, WindowMenusAndCommands) {
  CMainFrame frame(installation_dir());
  frame.show();
  frame.ShowSelectedOutput();
  EXPECT_EQ(frame.windowTitle(), "Job Monitor");
  EXPECT_EQ(frame.size(), QSize(850, 400));
  QStringList menus;
  for (QAction* a : frame.menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, QStringList({"&File", "&Edit", "Options", "&Help"}));
  const struct {
    int id;
    const char* text;
  } items[] = {{ID_APP_EXIT, "E&xit"},
               {ID_EDIT_COPY, "&Copy\tCtrl+C"},
               {ID_KILL_SELECTED, "&Kill Selected"},
               {ID_START_SELECTED, "Start Selected"},
               {ID_OPTIONS_LIMITS, "Limits"},
               {ID_APP_ABOUT, "&About Monitor..."}};
  for (const auto& i : items) {
    QAction* a = frame.action(i.id);
    ASSERT_NE(a, nullptr) << i.id;
    EXPECT_EQ(a->text(), i.text);
  }
  EXPECT_EQ(frame.action(ID_KILL_SELECTED)->statusTip(), "Kill the selected job.");
  EXPECT_EQ(frame.action(ID_START_SELECTED)->statusTip(), "Start the selected job.");
  EXPECT_FALSE(frame.action(ID_KILL_SELECTED)->isEnabled());
  EXPECT_FALSE(frame.action(ID_START_SELECTED)->isEnabled());
  EXPECT_FALSE(frame.action(ID_EDIT_CUT)->isEnabled());
  EXPECT_FALSE(frame.action(ID_EDIT_PASTE)->isEnabled());
  EXPECT_EQ(frame.jobView()->columnCount(), 6);
  EXPECT_EQ(frame.jobView()->horizontalHeaderItem(3)->text(), "Process ID");
  EXPECT_EQ(frame.outputView()->toPlainText(), " ");

  // Copy puts the pane's selection on the clipboard.
  frame.outputView()->setPlainText("alpha beta");
  frame.outputView()->selectAll();
  frame.action(ID_EDIT_COPY)->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "alpha beta");

  CAboutDlg about;
  bool found = false;
  for (QLabel* l : about.findChildren<QLabel*>()) found = found || l->text() == "Monitor Version 3.1.0";
  EXPECT_TRUE(found);
}

// At the window's default size every column holds its title whole and the
// texts of a job's row, and the columns together fit the list, so nothing
// scrolls sideways.  (With the layout's shares alone the Process ID column
// was 0.5 % of the width, four pixels, and showed "cess".)
TEST_F(FrameTest, ColumnsHoldTheirTitlesAndValuesAtTheDefaultSize) {
  CMainFrame frame(installation_dir());
  frame.show();
  QApplication::processEvents();
  CJobView* view = frame.jobView();
  ASSERT_EQ(frame.size(), QSize(850, 400));
  const QFontMetrics header(view->horizontalHeader()->font()), cells(view->font());
  const int header_margin = view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view->horizontalHeader());
  auto check_titles = [&] {
    int total = 0;
    for (int c = 0; c < 6; ++c) {
      const QString title = view->horizontalHeaderItem(c)->text();
      EXPECT_GE(view->columnWidth(c), header.horizontalAdvance(title) + 2 * header_margin) << title.toStdString();
      total += view->columnWidth(c);
    }
    EXPECT_LE(total, view->viewport()->width());
  };
  check_titles();

  // A job's row: the widest status label, a work base of the private
  // temporary folder.
  const std::string doc = "/home/chemist/work/water.orvane", base = "/tmp/orvane-1000/QV32767";
  ASSERT_TRUE(ov::monitor::acquired(ov::monitor::UpdateMonitorRecord(getpid(), doc, "Semi-empirical", base, 0, 0)));
  frame.ShowSelectedOutput();
  ASSERT_EQ(view->rowCount(), 1);
  check_titles();
  for (int c = 0; c < 6; ++c) {
    const QString text = view->item(0, c)->text();
    EXPECT_GT(view->columnWidth(c), cells.horizontalAdvance(text)) << c << " " << text.toStdString();
  }
  ov::monitor::RemoveMonitorRecord(doc, base);
}

}  // namespace
