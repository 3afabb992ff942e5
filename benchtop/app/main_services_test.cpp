// The main frame's services: the finished-job check over the monitor link,
// the job monitor's start, output frames onto a document, Append, and the
// output view's texts, search, clipboard and printed pages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QPrinter>
#include <QTextCursor>
#include <chrono>
#include <clocale>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "benchtop/app/resources.h"
#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/display/configure_dlg.h"
#include "benchtop/document/dummy_frame.h"
#include "benchtop/view/output_view.h"
#include "outside/davizo/stream.h"
#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "platform/storage/storage.h"
#include "platform/window/dialog_script.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace st = ov::platform::storage;
namespace win = ov::platform::window;

namespace {

// Finished jobs handed out one per report; `during` runs inside a report,
// where the notice's box would be.
class FakeLink : public bt::CMonitorLink {
 public:
  // Looks at the queue without changing it, so asking twice gives the same answer; only
  // ReportFinishedJob uses a record up.
  int HasFinishedJob() const override { return paths.empty() ? 0 : 1; }
  // Needs a queue that is not empty, because front() on an empty deque is undefined;
  // HasFinishedJob has to be asked first. The path is copied out before pop_front destroys the
  // element, and the record is gone before `during` runs, so a tick nested in there sees only the
  // records still waiting.
  std::string ReportFinishedJob() override {
    const std::string p = paths.front();
    paths.pop_front();
    if (during) during();
    return p;
  }
  std::deque<std::string> paths;
  std::function<void()> during;
};

// Binary mode keeps every byte as it is. A file that cannot be opened gives an empty string and no
// error, so a missing example shows up only later, in the test that uses it.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the folders above the path first, since ofstream creates files but not directories. The
// stream is a temporary that closes at the end of the statement, so the bytes are written out
// before a following shell command reads the file.
void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class Services : public benchtop_test::Application {
 protected:
  void SetUp() override {
    benchtop_test::Application::SetUp();
    // Has to follow the base SetUp, which prepares the application that main() belongs to.
    main().SetMonitorLink(&link);
  }
  // Undoes what tests set outside the fixture. The link is a member of this fixture and the hooks
  // capture locals of the test body by reference, so both are taken away before those objects
  // could be called again. The database link is a global preference and would otherwise carry over
  // into the next test.
  void TearDown() override {
    main().SetMonitorLink(nullptr);
    bt::hooks::set_spawn({});
    win::hooks::set_dialog({});
    dz::miscPrefs.m_csdLink = 0;
    benchtop_test::Application::TearDown();
  }
  // A document file of molecules, each its streams, packed by orvdoc.
  std::string pack(const std::string& path, const std::map<std::string, std::map<std::string, std::string>>& mols) {
    // Each call gets a source folder of its own (src1, src2, ...), so molecules written for an
    // earlier file cannot slip into this one.
    const std::string src = t.path + "/src" + std::to_string(++packed);
    // The tree to pack is Molecules/<molecule>/<stream>, one plain file for each stream; the outer
    // map key names the molecule and the inner key its stream.
    for (const auto& [m, streams] : mols)
      for (const auto& [s, bytes] : streams) write_file(src + "/Molecules/" + m + "/" + s, bytes);
    // EXPECT is used because ASSERT needs a function returning void. After a failed pack the path
    // is still returned, and the caller's check on the opened document stops the test. The quotes
    // let the paths contain blanks.
    EXPECT_EQ(ov::testing::shell_output(std::string(ORVDOC_PATH) + " pack '" + src + "' '" + path + "'").status, 0);
    return path;
  }
  bt::CArborDoc* open(const std::string& path) { return app->OpenFile(path); }
  // Picks the output frames out of all child frames by their dynamic type and keeps the main
  // frame's order, which open_output relies on.
  std::vector<bt::CArborOutputFrame*> output_frames() {
    std::vector<bt::CArborOutputFrame*> frames;
    for (win::CChildFrame* f : main().GetChildFrames())
      if (auto* o = dynamic_cast<bt::CArborOutputFrame*>(f)) frames.push_back(o);
    return frames;
  }
  // Runs the same command the menu would and takes the last output frame in the list as the new
  // one. Returns null when there is none, so callers test the pointer before using it.
  bt::CArborOutputFrame* open_output() {
    EXPECT_TRUE(main().GetCommands().run(bt::ID_OUTPUT));
    const auto frames = output_frames();
    return frames.empty() ? nullptr : frames.back();
  }
  // Read when the fixture object is built, before SetUp runs; gtest builds a new fixture for each
  // test, so both texts are fresh every time.
  const std::string water = read_file(EXAMPLES_DIR "/water.ovinput");
  const std::string ammonia = read_file(EXAMPLES_DIR "/ammonia.ovinput");
  FakeLink link;
  int packed = 0;
};

// Two documents are busy and two records wait. Each tick takes one record: the first reloads A,
// which then shows the molecule added on disk, and B stays busy until the second tick.
TEST_F(Services, AFinishedJobReloadsItsDocumentOnly) {
  const std::string A = pack(t.path + "/a.orvane", {{"Water", {{"Input", water}}}});
  const std::string B = pack(t.path + "/b.orvane", {{"Water", {{"Input", water}}}});
  bt::CArborDoc* b = open(B);
  bt::CArborDoc* a = open(A);  // active: the panels show it
  ASSERT_TRUE(a && b);
  // A is running: its storages released, the job driver adds a molecule.
  a->m_bBusy = 1;
  a->CloseStorage();
  {
    // The block matters: root and added are closed at its end, so no handle of the test is still
    // open on the file when the tick reloads it.
    st::Storage root = st::open_document(A, st::Access::ReadWrite, false);
    st::Storage added = root.open_storage("Molecules", st::Access::ReadWrite).create_storage("Ammonia");
    auto s = added.create_stream("Input");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->write(ammonia.data(), ammonia.size()));
    s.reset();
    ASSERT_EQ(root.commit(), st::Status::Ok);
  }
  b->m_bBusy = 1;
  link.paths = {A, B};
  // Opening the documents may have recorded panel updates too; without clearing them the check
  // below could pass without any reload.
  bt::recorded_calls().clear();
  main().OnTimer(bt::kFinishedJobTimer);
  ASSERT_EQ(a->m_molecules.size(), 2u);
  EXPECT_EQ(a->m_molecules[1]->GetName(), "Ammonia");
  EXPECT_EQ(a->m_bBusy, 0);
  EXPECT_EQ(b->m_bBusy, 1);  // B waits for its own record
  bool refreshed = false;
  // One matching call is enough. The document is compared as well, because an update made for b
  // would not show that the panels follow the reloaded document.
  for (const bt::Call& c : bt::recorded_calls()) refreshed |= c.name == "CObjectPropertiesDlg::Update" && c.document == a;
  EXPECT_TRUE(refreshed);
  main().OnTimer(bt::kFinishedJobTimer);
  EXPECT_EQ(b->m_bBusy, 0);
  // Nothing was added to B's file, so its reload ends with the one molecule it had.
  EXPECT_EQ(b->m_molecules.size(), 1u);
}

// The notice's box lets timer events through, so a second tick can arrive while the first is still
// inside its report. That inner tick must not take a record.
TEST_F(Services, ATickInsideTheNoticeDoesNothing) {
  const std::string A = pack(t.path + "/a.orvane", {{"Water", {{"Input", water}}}});
  bt::CArborDoc* a = open(A);
  ASSERT_TRUE(a);
  a->m_bBusy = 1;
  link.paths = {A, A};
  size_t left = 0;
  link.during = [&] {
    link.during = {};
    main().OnTimer(bt::kFinishedJobTimer);
    left = link.paths.size();
  };
  // Traced: two records wait, the outer tick pops one, and the inner tick runs with one left and
  // leaves it there. Had the inner tick done any work, the count would be 0 both inside and
  // afterwards.
  main().OnTimer(bt::kFinishedJobTimer);
  EXPECT_EQ(left, 1u);  // the second record waited
  EXPECT_EQ(link.paths.size(), 1u);
  EXPECT_EQ(a->m_bBusy, 0);
}

// The document is marked busy so that a wrong match becomes visible: a reload would set m_bBusy
// back to 0, as the tests above show.
TEST_F(Services, PathsOfNoOpenDocumentReloadNothing) {
  const std::string path = pack(t.path + "/doc.orvane", {{"Water", {{"Input", water}}}});
  bt::CArborDoc* doc = open(path);
  ASSERT_TRUE(doc);
  doc->m_bBusy = 1;
  // Letter case matters: these name other files.
  for (const std::string& other : {t.path + "/Doc.orvane", t.path + "/none.orvane", std::string("")}) {
    // A fresh queue with just this path, so each tick deals with one name and a failure can be
    // tied to it.
    link.paths = {other};
    main().OnTimer(bt::kFinishedJobTimer);
    EXPECT_EQ(doc->m_bBusy, 1) << other;
    EXPECT_EQ(doc->m_molecules.size(), 1u) << other;
  }
}

// The hook notes what would be started, then starts a real short-lived child, because the tick can
// only reap a process that truly belongs to the test.
TEST_F(Services, MonitorStartsJoblookAndTheTickReapsIt) {
  struct Start {
    std::string program;
    std::vector<std::string> args;
    std::string status;
  };
  std::vector<Start> starts;
  bt::hooks::set_spawn([&](const std::string& p, const std::vector<std::string>& a, const std::string& s) {
    starts.push_back({p, a, s});
    // A child that ends at once stands for the monitor.
    return ov::platform::spawn_detached("/bin/true", {}, std::string(), ov::platform::Priority::Normal).pid;
  });
  ASSERT_TRUE(main().GetCommands().run(bt::ID_MONITOR));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, ov::platform::install_dir() + "/joblook");
  EXPECT_TRUE(starts[0].args.empty());
  EXPECT_EQ(starts[0].status, "");
  ASSERT_EQ(main().GetStartedChildren().size(), 1u);
  const int32_t pid = main().GetStartedChildren()[0];
  // The child ends at a moment the test cannot know, so the timer is polled up to 200 times, 10 ms
  // apart, about two seconds in all. The loop stops as soon as the list is empty.
  for (int i = 0; i < 200 && !main().GetStartedChildren().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    main().OnTimer(bt::kFinishedJobTimer);
  }
  EXPECT_TRUE(main().GetStartedChildren().empty());
  // waitpid gives -1 when the pid is no longer a child of this process. A 0 would mean it still
  // runs, and the pid itself that it had ended but nobody had collected it. WNOHANG keeps the
  // check from blocking.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);  // reaped: no zombie left
  // A start that fails is silent (a box would fail the test).
  bt::hooks::set_spawn([](const std::string&, const std::vector<std::string>&, const std::string&) { return -1; });
  // The command still counts as run, and the pid of -1 must not be kept in the list as if it were
  // a child.
  EXPECT_TRUE(main().GetCommands().run(bt::ID_MONITOR));
  EXPECT_TRUE(main().GetStartedChildren().empty());
}

// Unlike the -1 handed back in the test above, the failure here comes from spawn_detached itself,
// given a program that does not exist.
TEST_F(Services, MonitorOfAMissingProgramIsSilent) {
  bt::hooks::set_spawn([](const std::string&, const std::vector<std::string>&, const std::string&) {
    return ov::platform::spawn_detached("/nonexistent/joblook", {}, std::string(), ov::platform::Priority::Normal)
        .pid;
  });
  EXPECT_TRUE(main().GetCommands().run(bt::ID_MONITOR));
  EXPECT_TRUE(main().GetStartedChildren().empty());
}

TEST_F(Services, OutputTwiceOpensTwoFramesAndClosingOneKeepsTheOther) {
  bt::CArborDoc* doc = NewDoc();
  bt::CArborOutputFrame* first = open_output();
  bt::CArborOutputFrame* second = open_output();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetActiveView()->GetDocument(), doc);
  // The frame opened last is the active one, so closing it forces another frame to become active.
  EXPECT_EQ(main().MDIGetActive(), second);
  EXPECT_TRUE(second->isVisible());
  second->close();
  // Lets events posted by the close be handled before the list of frames is read.
  QApplication::processEvents();
  ASSERT_EQ(output_frames().size(), 1u);
  EXPECT_EQ(output_frames()[0], first);
  // Another frame of the same document took over.
  EXPECT_EQ(main().GetActiveChildDoc(), doc);
  // The document outlives the closed frame because other frames still show it.
  EXPECT_EQ(app->GetDocuments().size(), 1u);
}

TEST_F(Services, AppendImportsTheChosenDocumentFile) {
  const std::string X = pack(t.path + "/x.orvane", {{"Ammonia", {{"Input", ammonia}}}});
  // The file typed into the dialog is empty, so the ammonia found below can only come from
  // x.orvane beside it: choosing the .orv name imports the document file of the same base name.
  write_file(t.path + "/x.orv", "");
  bt::CArborDoc* doc = NewDoc();
  ov::testing::FileDialogScript files;
  files.type(t.path + "/x.orv");
  dz::miscPrefs.m_defaultFolder = D;
  ASSERT_TRUE(main().GetCommands().run(bt::ID_APPEND_MOLECULES));
  ASSERT_EQ(files.requests().size(), 1u);
  EXPECT_EQ(files.requests()[0].caption, "Append");
  EXPECT_EQ(files.requests()[0].ok_text, "Append");
  EXPECT_EQ(files.requests()[0].folder, D);
  // The dialog opened on the old default folder; the folder of the chosen file then becomes the
  // default for the next one.
  EXPECT_EQ(dz::miscPrefs.m_defaultFolder, t.path);
  // A new document already holds one molecule, so the appended one comes second.
  ASSERT_EQ(doc->m_molecules.size(), 2u);
  EXPECT_EQ(doc->m_molecules[1]->GetName(), "Ammonia");
  (void)X;
}

TEST_F(Services, ConfigureGivesBothPagesTheMaskAndRemembersThePage) {
  int sheets = 0;
  std::vector<uint64_t> masks;
  // closeOn is the tab the hook leaves the sheet on, startedOn the tab it found open. The -1
  // cannot be mistaken for a real page if the hook never ran.
  int closeOn = 1, startedOn = -1;
  win::hooks::set_dialog([&](QDialog& dlg) {
    ++sheets;
    // A cast to a reference throws std::bad_cast if some other dialog turns up, instead of going
    // on with a null pointer.
    auto& sheet = dynamic_cast<bt::CConfigureDlg&>(dlg);
    EXPECT_EQ(sheet.windowTitle(), "Configure");
    startedOn = sheet.GetActiveIndex();
    EXPECT_EQ(sheet.GetTabs()->count(), 2);
    masks.push_back(dynamic_cast<bt::CShowDlg*>(sheet.GetTabs()->widget(0))->m_mask);
    masks.push_back(dynamic_cast<bt::CRibbonDlg*>(sheet.GetTabs()->widget(1))->m_mask);
    // The page has to change before done() is called, since the page in front at closing is the
    // one to remember. The sheet is left with Rejected, so cancelling remembers it too.
    sheet.GetTabs()->setCurrentIndex(closeOn);
    sheet.done(QDialog::Rejected);
    return int(QDialog::Rejected);
  });
  // The remembered page is a static member and outlives a test, so the starting page is set here.
  bt::CMainFrame::s_nConfigurePage = 0;
  main().OnConfigure();  // no document, no molecule: nothing shows
  EXPECT_EQ(sheets, 0);
  bt::CArborDoc* doc = NewDoc();
  // Bit 34 lies above the low 32 bits, so a mask squeezed through a 32-bit integer on its way to
  // the pages would lose it. The shift needs the 64-bit one: a plain int cannot be shifted that
  // far.
  doc->GetMolecule()->SetShow(uint64_t{1} << 34);
  ASSERT_TRUE(main().GetCommands().run(bt::ID_CONFIGURE));
  ASSERT_EQ(sheets, 1);
  EXPECT_EQ(startedOn, 0);
  for (uint64_t m : masks) EXPECT_TRUE(m & (uint64_t{1} << 34));
  // The second sheet must start on page 1, where the first was left, and is itself left on page 0,
  // where the third must start.
  closeOn = 0;
  ASSERT_TRUE(main().GetCommands().run(bt::ID_CONFIGURE));
  EXPECT_EQ(startedOn, 1);  // the page it was closed on
  ASSERT_TRUE(main().GetCommands().run(bt::ID_CONFIGURE));
  EXPECT_EQ(startedOn, 0);
}

// One molecule is made for each combination of fold positions, up to 200. The counts multiply: 5 x
// 5 x 10 is 250, so that case is cut to 200 with a notice; a single fold of 3 gives 3; no folds at
// all give 1.
TEST_F(Services, FoldsBecomeTheMoleculesOfAHiddenDocument) {
  struct Case {
    std::vector<int> folds;
    size_t molecules;
    bool box;
  };
  for (const Case& c : {Case{{5, 5, 10}, 200, true}, Case{{3}, 3, false}, Case{{}, 1, false}}) {
    bt::CArborDoc* doc = NewDoc();
    ASSERT_EQ(doc->GetMolecule()->ImportFromFile(EXAMPLES_DIR "/water.ovinput"), dz::kOk);
    dz::CMolecule& m = *doc->GetMolecule();
    // Puts every fold count back to 1, so only the folds set in the next line multiply.
    m.InitFolds();
    for (size_t i = 0; i < c.folds.size(); ++i) m.SetFoldCount(static_cast<int>(i), c.folds[i]);
    ov::testing::MessageBoxScript boxes;
    // Answered only where a box is due; the count checked after the call shows that the other
    // cases put up none.
    if (c.box) boxes.answer(win::IDOK);
    main().MakeFoldMolecules();
    ASSERT_EQ(boxes.boxes().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes.boxes()[0].text, "Number of molecules limited to 200.");
      // The flags also carry the button style, so the icon bits are masked out before they are
      // compared.
      EXPECT_EQ(boxes.boxes()[0].flags & win::MB_ICONMASK, win::MB_ICONINFORMATION);
    }
    // The new document is reached as the active one, which is why it must differ from the document
    // the folds came from.
    bt::CArborDoc* made = main().GetActiveChildDoc();
    ASSERT_NE(made, doc);
    ASSERT_EQ(made->m_molecules.size(), c.molecules);
    // Starts at the second molecule; for the first only the atom count is checked, further down.
    // Names count from 1 with three digits, so index 1 is Molecule002 and index 199 is
    // Molecule200.
    for (size_t i = 1; i < made->m_molecules.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Molecule%03zu", i + 1);
      EXPECT_EQ(made->m_molecules[i]->GetName(), name);
      EXPECT_EQ(made->m_molecules[i]->NumberOfAtoms(), m.NumberOfAtoms());
    }
    // The last molecule made is the current one, not the first.
    EXPECT_EQ(made->GetMolecule(), made->m_molecules.back().get());
    EXPECT_EQ(made->m_molecules[0]->NumberOfAtoms(), m.NumberOfAtoms());
    EXPECT_EQ(made->m_bCoupled, 1);
    EXPECT_EQ(made->m_bGlobalModel, 1);
    EXPECT_EQ(made->m_bGlobalSurfaces, 1);
    EXPECT_EQ(made->m_bGlobalCalculations, 1);
  }
}

// The first fold turns fastest and each full turn moves the next one on. With counts 2 and 3 there
// are 6 positions.
TEST(Folds, PositionsStepInOdometerOrder) {
  dz::CMolecule m("m");
  EXPECT_EQ(m.GetFoldCount(), 1);
  m.SetFoldCount(0, 2);
  m.SetFoldCount(1, 3);
  EXPECT_EQ(m.GetFoldCount(), 6);
  std::vector<std::vector<int>> seen;
  // Seven rounds for six positions: each position is noted before the step, so the seventh entry
  // shows the wrap back to {0, 0}.
  for (int i = 0; i < 7; ++i) {
    seen.push_back(m.GetFoldPositions());
    m.NextFold();
  }
  const std::vector<std::vector<int>> expected = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 0}};
  EXPECT_EQ(seen, expected);
  m.InitFolds();
  EXPECT_EQ(m.GetFoldCount(), 1);
}

// ---- the output view

TEST_F(Services, AMoleculeWithoutStreamsShowsTheNoOutputText) {
  NewDoc();
  bt::CArborOutputFrame* frame = open_output();
  ASSERT_TRUE(frame);
  QComboBox* selector = frame->GetSelector();
  ASSERT_EQ(selector->objectName(), "1164");
  // The error log is global, so messages of earlier tests may still be in it. Closing it and
  // opening it again in memory starts it empty, which the Error Log entry needs to show the same
  // text as the missing streams.
  dz::errorLog.fclose();
  dz::errorLog.OpenMemory();
  for (int i = 0; i < selector->count(); ++i) {
    selector->setCurrentIndex(i);
    EXPECT_EQ(frame->GetView()->toPlainText().toStdString(), bt::kNoOutputText) << i;
  }
}

TEST_F(Services, TheSelectorListsTheKindsByTheDatabaseLink) {
  NewDoc();
  // The preference is set before the frame is opened, and each setting gets a new frame, so each
  // selector is filled under the setting being tested.
  for (int on : {0, 1}) {
    dz::miscPrefs.m_csdLink = on;
    bt::CArborOutputFrame* frame = open_output();
    ASSERT_TRUE(frame);
    std::vector<std::string> kinds;
    for (int i = 0; i < frame->GetSelector()->count(); ++i)
      kinds.push_back(frame->GetSelector()->itemText(i).toStdString());
    std::vector<std::string> expected = {"Output", "Verbose Output", "Archive", "Property Archive", "Error Log"};
    // Inserted before index 4, which puts the entry after Property Archive and keeps Error Log
    // last.
    if (on) expected.insert(expected.begin() + 4, "CSD Data");
    EXPECT_EQ(kinds, expected) << on;
    EXPECT_EQ(frame->GetKind(), "Output");
  }
}

TEST_F(Services, EachKindShowsItsStream) {
  const std::string path = pack(t.path + "/w.orvane", {{"Water",
                                                         {{"Input", water},
                                                          {"Output", "the output\n"},
                                                          {"Output2", "verbose\n"},
                                                          {"Archive", "archive\n"},
                                                          {"PropertyArchive", "properties\n"}}}});
  ASSERT_TRUE(open(path));
  dz::errorLog.fclose();
  dz::errorLog.OpenMemory();
  // Logged after the log was restarted, so this is the only line the Error Log entry has to show.
  dz::LogError("a logged error");
  bt::CArborOutputFrame* frame = open_output();
  ASSERT_TRUE(frame);
  const std::map<std::string, std::string> shown = {{"Output", "the output\n"},
                                                    {"Verbose Output", "verbose\n"},
                                                    {"Archive", "archive\n"},
                                                    {"Property Archive", "properties\n"},
                                                    {"Error Log", "a logged error\n"}};
  for (int i = 0; i < frame->GetSelector()->count(); ++i) {
    frame->GetSelector()->setCurrentIndex(i);
    const std::string kind = frame->GetKind();
    // at() throws for a kind missing from the table, so an extra selector entry fails the test
    // instead of passing unnoticed.
    std::string text = frame->GetView()->toPlainText().toStdString(), expected = shown.at(kind);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Only the final line end is left out of the comparison. Each expected text ends in exactly
    // one, so a single pop_back matches the trimming done on the shown text.
    expected.pop_back();
    EXPECT_EQ(text, expected) << kind;
  }
  // The selector has five entries here, so index 17 is far past the end.
  frame->OnSelChange(17);  // an invalid choice reads entry 0
  EXPECT_EQ(frame->GetKind(), "Output");
}

// In the output text the first "beta" starts at position 6 and the second at 17: "alpha beta"
// takes 0 to 9, the line end is 10, and "gamma " takes 11 to 16. Find selects the first, Find Next
// the second, and one more Find Next goes round to 6.
TEST_F(Services, FindNextWrapsOnceAndAMissingTextKeepsTheSelection) {
  const std::string path =
      pack(t.path + "/w.orvane", {{"Water", {{"Input", water}, {"Output", "alpha beta\ngamma beta\ndelta\n"}}}});
  ASSERT_TRUE(open(path));
  bt::CArborOutputFrame* frame = open_output();
  ASSERT_TRUE(frame);
  bt::COutputView& view = *frame->GetView();
  win::CommandTable& commands = main().GetCommands();
  // Without a search text Find Next is disabled; Cut and Paste always.
  EXPECT_FALSE(commands.state(bt::ID_FIND_NEXT).enabled);
  EXPECT_FALSE(commands.state(bt::ID_EDIT_CUT).enabled);
  EXPECT_FALSE(commands.state(bt::ID_EDIT_PASTE).enabled);
  EXPECT_TRUE(commands.state(bt::ID_EDIT_COPY).enabled);
  std::vector<std::string> offered;
  // Replaces the dialog hook for the searches that follow. The text is captured by value because
  // the hook runs after this lambda has returned; offered is shared by reference to collect what
  // each dialog came up with.
  const auto answer = [&](std::string text) {
    win::hooks::set_dialog([&offered, text](QDialog& dlg) {
      auto* edit = dlg.findChild<QLineEdit*>("1463");
      EXPECT_EQ(dlg.windowTitle(), "Find String");
      offered.push_back(edit->text().toStdString());
      // The earlier search text comes up fully selected, so typing replaces it.
      EXPECT_EQ(edit->selectedText(), edit->text());
      edit->setText(QString::fromStdString(text));
      return int(QDialog::Accepted);
    });
  };
  answer("beta");
  ASSERT_TRUE(commands.run(bt::ID_EDIT_FIND));
  EXPECT_EQ(view.textCursor().selectionStart(), 6);
  EXPECT_TRUE(commands.state(bt::ID_FIND_NEXT).enabled);
  ASSERT_TRUE(commands.run(bt::ID_FIND_NEXT));
  EXPECT_EQ(view.textCursor().selectionStart(), 17);
  ASSERT_TRUE(commands.run(bt::ID_FIND_NEXT));  // wraps to the start
  EXPECT_EQ(view.textCursor().selectionStart(), 6);
  EXPECT_EQ(view.textCursor().selectedText().toStdString(), "beta");
  // Copy puts the selection on the clipboard.
  ASSERT_TRUE(commands.run(bt::ID_EDIT_COPY));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "beta");
  answer("nosuch");
  ASSERT_TRUE(commands.run(bt::ID_EDIT_FIND));
  // The dialog offers the last search text again, here the "beta" of the search before.
  EXPECT_EQ(offered.back(), "beta");
  EXPECT_EQ(view.textCursor().selectionStart(), 6);
  // The old match, 6 up to 10, stays selected after a failed search; the view neither clears the
  // selection nor moves the cursor.
  EXPECT_EQ(view.textCursor().selectionEnd(), 10);
  // Any length is searched for.
  answer(std::string(100000, 'x'));
  ASSERT_TRUE(commands.run(bt::ID_EDIT_FIND));
  EXPECT_EQ(view.textCursor().selectionStart(), 6);
}

TEST_F(Services, BytesOfAnyKindShowWithoutLoss) {
  std::string bytes = "before";
  // Added as a single char: inside a literal, a zero byte would end the text when it is appended
  // as a C string.
  bytes += '\0';
  // The bytes FF and FE occur in no valid UTF-8 text, so a strict decoder could stop there.
  bytes += "after \xff\xfe end";
  const std::string path = pack(t.path + "/w.orvane", {{"Water", {{"Input", water}, {"Output", bytes}}}});
  ASSERT_TRUE(open(path));
  bt::CArborOutputFrame* frame = open_output();
  ASSERT_TRUE(frame);
  const std::string shown = frame->GetView()->toPlainText().toStdString();
  // rfind with position 0 tests the start of the text only. The checks ask that the words around
  // the odd bytes survive, not how those bytes are drawn.
  EXPECT_EQ(shown.rfind("before", 0), 0u);
  EXPECT_NE(shown.find("after"), std::string::npos);
  EXPECT_NE(shown.find("end"), std::string::npos);
}

// ---- printing

struct Pdf {
  int pages = 0;
  std::string text;
};

class Printing : public Services {
 protected:
  // The text printed on Letter at 1200 dpi without margins.
  std::vector<int> print(const std::string& text, const std::string& pdf) {
    const std::string path = pack(t.path + "/p" + std::to_string(++printed) + ".orvane",
                                  {{"Water", {{"Input", water}, {"Output", text}}}});
    EXPECT_TRUE(open(path));
    bt::CArborOutputFrame* frame = open_output();
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(1200);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    // With no margins from the printer, any white border on the page comes from the view's own
    // Print.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setOutputFileName(QString::fromStdString(pdf));
    return frame->GetView()->Print(printer);
  }
  // Gives -1 when pdfinfo names no page count, which equals no expected value. The offset 6 skips
  // "Pages:", and stoi passes over the blanks before the number and stops at the line end.
  static int pages(const std::string& pdf) {
    const auto r = ov::testing::shell_output("pdfinfo '" + pdf + "'");
    const size_t at = r.out.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(r.out.substr(at + 6));
  }
  static std::string lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  }
  int printed = 0;
};

TEST_F(Printing, PagesHoldWholeLinesInsideHalfInchMargins) {
  if (ov::testing::shell_output("command -v pdfinfo pdftotext pdftoppm").status != 0)
    GTEST_SKIP() << "poppler-utils missing";
  // L: the lines of page 1 of a long text.
  const std::vector<int> starts = print(lines(1000), t.path + "/long.pdf");
  // With more than two pages, the first is surely a full one, so its line count is the capacity of
  // a page.
  ASSERT_GT(starts.size(), 2u);
  const std::string all = lines(1000);
  const int L = static_cast<int>(std::count(all.begin(), all.begin() + starts[1], '\n'));
  ASSERT_GT(L, 10);
  EXPECT_EQ(pages(t.path + "/long.pdf"), static_cast<int>(starts.size()));

  const std::string pdf15 = t.path + "/one_and_half.pdf";
  // Half a page more than one page holds: with L at 60 that is 90 lines, 60 on the first page and
  // 30 on the second.
  print(lines(L + L / 2), pdf15);
  EXPECT_EQ(pages(pdf15), 2);
  const std::string pdf1 = t.path + "/one.pdf";
  // The boundary case: exactly a full page, ending in a line end, must not bring out an empty
  // second page.
  print(lines(L), pdf1);
  EXPECT_EQ(pages(pdf1), 1);

  // Every line once, in order, over both pages.
  const auto text = ov::testing::shell_output("pdftotext -f 1 -l 2 '" + pdf15 + "' -");
  std::istringstream in(text.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("line ", 0) == 0) got.push_back(line);
  ASSERT_EQ(got.size(), static_cast<size_t>(L + L / 2));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], "line " + std::to_string(i));

  // Ink only inside 8 x 11 whole inches inset by half an inch (72 dpi).
  ASSERT_EQ(ov::testing::shell_output("pdftoppm -r 72 -png '" + pdf15 + "' '" + t.path + "/page'").status, 0);
  for (const char* page : {"/page-1.png", "/page-2.png"}) {
    const QImage image(QString::fromStdString(t.path + page));
    // Letter is 8.5 x 11 inches, which at 72 dots an inch is 612 x 792 pixels.
    ASSERT_EQ(image.size(), QSize(612, 792)) << page;
    // Starting values outside the image, so the first dark pixel replaces all four.
    int minx = 10000, miny = 10000, maxx = -1, maxy = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor p = image.pixelColor(x, y);
        // White adds up to 765; the limit of 600 passes over the faint grey of smoothed letter
        // edges and counts only clearly dark pixels.
        if (p.red() + p.green() + p.blue() < 600) {
          minx = std::min(minx, x), maxx = std::max(maxx, x);
          miny = std::min(miny, y), maxy = std::max(maxy, y);
        }
      }
    // maxx is still -1 if the page has no ink, and the lower limits below would then pass on an
    // empty page.
    ASSERT_GE(maxx, 0) << page;
    EXPECT_GE(minx, 36) << page;
    // Half an inch is 36 pixels. The width counts as 8 whole inches, 576 pixels, so the right
    // limit is 540 although the paper is 612 wide; the height of 792 gives 756.
    EXPECT_LE(maxx, 540) << page;
    EXPECT_GE(miny, 36) << page;
    EXPECT_LE(maxy, 756) << page;
  }
}

// ---- the hidden 3-D frame and view

class HiddenView : public Services {
 protected:
  // A document whose active molecule is water read from its input file.
  bt::CArborDoc* water_doc() {
    bt::CArborDoc* doc = NewDoc();
    EXPECT_EQ(doc->GetMolecule()->ImportFromFile(EXAMPLES_DIR "/water.ovinput"), dz::kOk);
    return doc;
  }
  // The Find dialog answered: mode, text typed, then OK pressed as a user does.
  void answer_find(int mode, std::string text, int* shown = nullptr) {
    // Captured by value, since the hook runs after answer_find has returned. The int behind
    // `shown` must live until the dialog has run.
    win::hooks::set_dialog([mode, text, shown](QDialog& dlg) {
      auto& find = dynamic_cast<bt::CFindDlg&>(dlg);
      EXPECT_EQ(find.windowTitle(), "Find ...");
      // The dialog comes up in fragment mode with the text field disabled; only mode 2 switches to
      // the label search, any other value leaves it as it is.
      EXPECT_TRUE(find.m_pFragment->isChecked());
      EXPECT_FALSE(find.m_pEdit->isEnabled());
      if (mode == 2) find.m_pLabel->click();
      find.m_pEdit->setText(QString::fromStdString(text));
      find.OnOK();
      // Becomes 1 when OK did not accept the dialog, which is how a refused label is told from a
      // finished search.
      if (shown) *shown = find.isVisible() || find.result() != QDialog::Accepted;
      return find.result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
  }
};

TEST_F(HiddenView, FindByLabelTable) {
  bt::CArborDoc* doc = water_doc();
  dz::CMolecule* mol = doc->GetMolecule();
  // Gives the atom a known label, so the table can search for it by name.
  ASSERT_TRUE(doc->SetEntityLabel(mol->GetAtomEntity(0), "C1"));
  const std::string label = mol->GetAtomEntity(0)->GetName();
  ASSERT_EQ(label, "C1");
  doc->m_plots.push_back(std::make_unique<bt::CPlot>("Plot1", bt::CPlot::kXY));
  struct Case {
    std::string text;
    dz::CEntity* pushed;  // the new top, or null for none
    std::string box;
  };
  // Blanks around a label are ignored, plots are found as well as atoms, and an empty text pushes
  // nothing and puts up no box. The very long label must come back whole in the message.
  const Case cases[] = {
      {" " + label + " ", mol->GetAtomEntity(0), ""},
      {"Plot1", doc->m_plots[0].get(), ""},
      {"nosuch", nullptr, "Label: \"nosuch\" is not defined."},
      {"", nullptr, ""},
      {std::string(10000, 'L'), nullptr, "Label: \"" + std::string(10000, 'L') + "\" is not defined."},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so a null top means that this search pushed nothing and not that an
    // old pick was left over.
    mol->ClearPickStack();
    ov::testing::MessageBoxScript boxes;
    if (!c.box.empty()) boxes.answer(win::IDOK);
    int stayed = 0;
    answer_find(2, c.text, &stayed);
    ASSERT_TRUE(main().GetCommands().run(bt::ID_EDIT_FIND)) << c.text.substr(0, 20);
    EXPECT_EQ(mol->GetTop(), c.pushed) << c.text.substr(0, 20);
    ASSERT_EQ(boxes.boxes().size(), c.box.empty() ? 0u : 1u) << c.text.substr(0, 20);
    if (!c.box.empty()) {
      EXPECT_EQ(boxes.boxes()[0].text, c.box);
      EXPECT_EQ(boxes.boxes()[0].flags & win::MB_ICONMASK, win::MB_ICONERROR);
      EXPECT_TRUE(stayed);  // the dialog stays open
    }
  }
  // Find Next after a label search does nothing.
  mol->ClearPickStack();
  // A pick that no label search above has made, so any push or clearing by Find Next would show.
  mol->PushStackEntities({mol->GetAtomEntity(1)});
  ASSERT_TRUE(main().GetCommands().run(bt::ID_FIND_NEXT));
  EXPECT_EQ(mol->GetPickStack(), std::vector<dz::CEntity*>{mol->GetAtomEntity(1)});
}

TEST_F(HiddenView, FragmentSearchWithoutAMatchLeavesThePickStack) {
  bt::CArborDoc* doc = water_doc();
  dz::CMolecule* mol = doc->GetMolecule();
  // Something has to be on the stack beforehand; on an empty one a search that cleared it would go
  // unnoticed.
  mol->PushStackEntities({mol->GetAtomEntity(0)});
  answer_find(1, "");
  ASSERT_TRUE(main().GetCommands().run(bt::ID_EDIT_FIND));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(main().GetCommands().run(bt::ID_FIND_NEXT));
  EXPECT_EQ(mol->GetPickStack(), std::vector<dz::CEntity*>{mol->GetAtomEntity(0)});
}

TEST_F(HiddenView, FramesPerSecondIsTimedOnTheInjectedClock) {
  NewDoc();
  // German writes decimals with a comma, so a figure formatted by the current locale would read
  // 40,000. Where that locale is not installed setlocale changes nothing, and the second round
  // repeats the first.
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    std::setlocale(LC_NUMERIC, locale);  // the figure stays in the C locale either way
    int64_t ticks = 0;
    // Each reading is a quarter of a second after the one before, whatever the real speed. Between
    // two neighbouring readings, 40 frames a second means 10 frames drawn.
    bt::hooks::set_clock([&ticks] { return std::chrono::nanoseconds(250'000'000 * ticks++); });
    ov::testing::MessageBoxScript boxes;
    boxes.answer(win::IDOK);
    QKeyEvent one(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
    QApplication::sendEvent(&main(), &one);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "(Q) Frames/Second: 40.000");
    EXPECT_EQ(boxes.boxes()[0].flags & win::MB_ICONMASK, win::MB_ICONINFORMATION);
    // The clock refers to ticks, which ends with this round of the loop, so it is taken out first.
    bt::hooks::set_clock({});
  }
  std::setlocale(LC_NUMERIC, "C");
}

// Three documents are needed to tell the directions apart: with two, forward and back would end on
// the same one. In the order of opening, PageUp goes from the last round to the first, and
// PageDown goes back to the last.
TEST_F(HiddenView, KeysFlipStereoAndTurnThroughTheDocuments) {
  bt::CArborDoc* first = water_doc();
  bt::CArborDoc* second = water_doc();
  bt::CArborDoc* last = water_doc();
  (void)second;
  const auto key = [this](Qt::Key k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the result can be checked on the next line.
    QApplication::sendEvent(&main(), &e);
  };
  const int stereo = dz::miscPrefs.m_stereo;
  key(Qt::Key_3);
  EXPECT_EQ(dz::miscPrefs.m_stereo, !stereo);
  key(Qt::Key_3);
  EXPECT_EQ(dz::miscPrefs.m_stereo, stereo);
  ASSERT_EQ(main().GetActiveChildDoc(), last);
  key(Qt::Key_PageUp);
  EXPECT_EQ(main().GetActiveChildDoc(), first);
  key(Qt::Key_PageDown);
  EXPECT_EQ(main().GetActiveChildDoc(), last);
}

TEST_F(HiddenView, ActivatingADocumentRefreshesThePanels) {
  bt::CArborDoc* a = water_doc();
  bt::CArborDoc* b = water_doc();
  ASSERT_EQ(main().GetActiveChildDoc(), b);
  // Creating the documents may already have updated the panels, so only calls made by the
  // activation are left to count.
  bt::recorded_calls().clear();
  a->GetViews()[0]->GetParentFrame()->ActivateFrame();
  EXPECT_EQ(main().GetActiveChildDoc(), a);
  bool refreshed = false;
  for (const bt::Call& c : bt::recorded_calls()) refreshed |= c.name == "CObjectPropertiesDlg::Update" && c.document == a;
  EXPECT_TRUE(refreshed);
}

}  // namespace
