// Saving and exporting: Save As through the dialog, the document file over
// another (job streams kept, old storages gone), saves and exports killed
// halfway, every export by extension with its box and result, the charge
// question, and the old file sets and scene lists.  Documents are read back
// with Debian's python3-olefile and cmp; packed ones are made by orvdoc.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <sstream>

#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/io/testing/io_test_support.h"
#include "benchtop/display/select_charge_dlg.h"
#include "benchtop/io/old_files.h"
#include "benchtop/view/viewer_wnd.h"
#include "outside/davizo/prefs.h"
#include "platform/paths/atomic_file.h"
#include "platform/storage/storage.h"
#include "platform/storage/storage_test_support.h"
#include "platform/window/message_box.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace st = ov::platform::storage;
namespace win = ov::platform::window;
using ov::davizo::miscPrefs;
using ov::testing::FileDialogScript;
using ov::testing::read_file;
using ov::testing::shell_output;
using ov::testing::write_file;

namespace {

// A three-atom water (one oxygen, z 8) that is both imported as a molecule and packed as the raw
// text of Input streams.
const std::string kWater = EXAMPLES_DIR "/water.ovinput";

// Records every box; answers them in order, then OK.
class Boxes {
 public:
  struct Box {
    std::string text;
    unsigned flags;
  };
  // Swaps in a hook that captures this, which is why the class cannot be copied. The hook found
  // beforehand is kept, so a Boxes must end before an outer one does.
  Boxes() : m_before(win::hooks::message_box()) {
    win::hooks::set_message_box([this](const std::string& text, unsigned flags) {
      m_boxes.push_back({text, flags});
      // With no answer queued, a box counts as confirmed; a test that needs a cancel has to queue
      // it before the box comes up.
      if (m_answers.empty()) return win::IDOK;
      const int a = m_answers.front();
      m_answers.erase(m_answers.begin());
      return a;
    });
  }
  ~Boxes() { win::hooks::set_message_box(m_before); }
  Boxes(const Boxes&) = delete;
  Boxes& operator=(const Boxes&) = delete;
  // Returns the object itself so that answers can be chained; they are used up first in, first
  // out.
  Boxes& answer(int id) {
    m_answers.push_back(id);
    return *this;
  }
  const std::vector<Box>& boxes() const { return m_boxes; }

 private:
  std::vector<Box> m_boxes;
  std::vector<int> m_answers;
  win::hooks::MessageBoxHook m_before;
};

// Fixture for tests that steer saving through process-wide hooks and preferences. TearDown puts
// these back before the base teardown runs, so a failing or killing hook, or a lambda over a
// finished test's locals, does not reach the next test.
class Saving : public benchtop_test::Application {
 protected:
  void TearDown() override {
    st::hooks::set_save(nullptr);
    ov::platform::hooks::set_before_rename(nullptr);
    bt::CSelectChargeDlg::Answer() = {};
    miscPrefs.m_databaseFormats = 0;
    Application::TearDown();
  }
  // A document packed by orvdoc from streams by path ("Molecules/W/Input").
  std::string pack(const std::string& name, const std::map<std::string, std::string>& streams) {
    return benchtop_io_test::pack_document(t.path + "/tree-" + name, t.path + "/" + name + ".orvane", streams);
  }
  // olefile's listing; streams copied under out.
  static std::vector<std::string> olefile(const std::string& doc, const std::string& out = "") {
    return benchtop_io_test::olefile_listing(doc, out);
  }
  // Matches a substring anywhere in a listing line. A negative check is therefore strict: looking
  // for "Old" also rules out every path that merely contains it.
  static bool lists(const std::vector<std::string>& listing, const std::string& what) {
    for (const std::string& l : listing)
      if (l.find(what) != std::string::npos) return true;
    return false;
  }
  // The file goes in through standard input, so the output carries no file name and depends on the
  // bytes alone.
  static std::string sha(const std::string& path) { return shell_output("sha256sum < '" + path + "'").out; }
  static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
  // A new document named w holding water as "Water".
  bt::CArborDoc* Water() {
    // The name is set directly on the member, without giving the document a document file of its
    // own. Message boxes then speak of "w:Water", and DoSaveAs has to ask for a path.
    bt::CArborDoc* doc = NewDoc();
    EXPECT_EQ(doc->GetMolecule()->ImportFromFile(kWater), dz::kOk);
    doc->RenameActiveMolecule("Water");
    doc->m_name = "w";
    return doc;
  }
  // Gives null when the open fails, so callers assert on the result before using it.
  bt::CArborDoc* Open(const std::string& path) { return dynamic_cast<bt::CArborDoc*>(app->OpenDocumentFile(path)); }
};

// ---- Save As and its dialog

TEST_F(Saving, SaveAsCompletesCutEndingsAndMovesTheDefaultFolder) {
  bt::CArborDoc* doc = Water();
  struct Case {
    const char* typed;
    const char* written;
    const char* box;
  };
  // The document type comes last because saving it renames the document to "b", while the first
  // case still expects "w" in its box. Completion appends the rest of the ending: "b.ovi" plus
  // "nput" gives "b.ovinput".
  for (const Case& c : {Case{"b.ovi", "b.ovinput", "w:Water exported to "}, Case{"b.ovp", "b.ovproparc", ""},
                        Case{"b.orv", "b.orvane", ""}}) {
    FileDialogScript files;
    files.type(t.path + "/" + c.typed);
    Boxes boxes;
    // An empty path makes DoSaveAs open the dialog in each round, whatever extension the document
    // has by then.
    doc->DoSaveAs("", true, false);
    EXPECT_EQ(files.requests().size(), 1u) << c.typed;
    const auto& r = files.requests().front();
    EXPECT_FALSE(r.open);
    // This is the sum of the five save flags: 0x2 + 0x4 + 0x800 + 0x20000 + 0x200000. The
    // file-must-exist bit, 0x1000, has to stay out or no new name could be typed.
    EXPECT_EQ(r.flags, 0x220806u);
    // Holds for the refused export as well, since DoSaveAs stores the folder before it calls
    // OnSaveDocument.
    EXPECT_EQ(miscPrefs.m_defaultFolder, t.path) << c.typed;
    if (std::string(c.written) == "b.ovproparc") {
      // A new molecule has no property archive: refused, nothing written.
      EXPECT_FALSE(exists(t.path + "/b.ovproparc"));
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text, "Unable to export molecule.");
    } else {
      EXPECT_TRUE(exists(t.path + "/" + c.written)) << c.written;
    }
    if (*c.box) {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      // The file name can be fixed here because only the .ovinput case gives a box text.
      EXPECT_EQ(boxes.boxes()[0].text, c.box + t.path + "/b.ovinput");
    }
  }
  // The document file took the document's name; the exports did not.
  EXPECT_EQ(doc->GetName(), "b");
  EXPECT_EQ(doc->GetBasePath(), t.path + "/b");
  const auto listing = olefile(t.path + "/b.orvane");
  EXPECT_TRUE(lists(listing, "S Document"));
  EXPECT_TRUE(lists(listing, "S Molecules/Molecule001/Molecule"));
}

TEST_F(Saving, TheDialogOffersTheDocumentTypeFirstAndTheDatabaseTypesOnlyWithThePreference) {
  bt::CArborDoc* doc = Water();
  // Runs all four combinations, because documentOnly must suppress the database types even when
  // the preference is on.
  for (const bool database : {false, true}) {
    miscPrefs.m_databaseFormats = database;
    for (const bool documentOnly : {false, true}) {
      FileDialogScript files;
      files.cancel();
      // A cancel returns before the default folder or any file is touched, so each round starts
      // from the same state.
      EXPECT_EQ(doc->DoSaveAs("", true, documentOnly), bt::kCancelled);
      const std::string& f = files.requests().front().filter;
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // document type is the first filter.
      EXPECT_EQ(f.rfind("Orvane Doc (*.orvane)", 0), 0u) << f;
      EXPECT_EQ(f.find("ReactionDB") != std::string::npos, database && !documentOnly) << f;
      EXPECT_EQ(f.find("Brookhaven (*.pdb)") != std::string::npos, !documentOnly) << f;
      EXPECT_EQ(files.requests().front().file_name, "w");
      EXPECT_EQ(files.requests().front().folder, D);
    }
  }
}

TEST_F(Saving, SaveOnAnImportedDocumentAsksEvenWithAPathAndCancelWritesNothing) {
  write_file(t.path + "/w.pdb", read_file(IO_TESTDATA "/five.pdb"));
  bt::CArborDoc* doc = NewDoc();
  ASSERT_EQ(doc->GetMolecule()->ImportFromFile(kWater), dz::kOk);
  FileDialogScript files;
  // One cancel answers DoSaveAs, the other is there for DoSave below.
  files.cancel().cancel();
  // The given path is used only if the document's own extension is the document one. This document
  // came from an .ovinput file, so the path is dropped and the dialog opens.
  EXPECT_EQ(doc->DoSaveAs(t.path + "/w.orvane", true, false), bt::kCancelled);
  EXPECT_EQ(files.requests().size(), 1u);
  EXPECT_FALSE(exists(t.path + "/w.orvane"));
  EXPECT_FALSE(doc->DoSave(t.path + "/w.orvane", true));
}

// ---- the document file over another file

TEST_F(Saving, SaveAsToAnotherDocumentKeepsTheJobStreamsAndTheOldFile) {
  // The carriage return and the control bytes would show any text conversion on the way from one
  // file to the other.
  const std::string output = "  Orvane output\r\nline two\n\x01\x02 binary too\n";
  const std::string a = pack("a", {{"Molecules/Water/Input", read_file(kWater)}, {"Molecules/Water/Output", output}});
  const std::string before = sha(a);
  bt::CArborDoc* doc = Open(a);
  ASSERT_NE(doc, nullptr);
  Boxes boxes;
  const std::string b = t.path + "/b.orvane";
  // No dialog is scripted, because a document read from an .orvane file uses the path it is given.
  // CopyOrDeleteTarget first copies a over b and closes a's storage; the save then opens the copy,
  // and so the Output stream travels along.
  EXPECT_EQ(doc->DoSaveAs(b, true, false), bt::kDone);
  EXPECT_EQ(doc->GetPathName(), b);
  // The document is closed before either file is examined, so the hash of a also covers whatever
  // closing does.
  doc->OnCloseDocument();
  EXPECT_EQ(sha(a), before);
  olefile(b, t.path + "/out");
  EXPECT_EQ(read_file(t.path + "/out/Molecules/Water/Output"), output);
}

TEST_F(Saving, AnImportedDocumentSavedOverADocumentLeavesNothingOfIt) {
  // Holds one stream outside Molecules and one molecule that the new document lacks, so leftovers
  // would show in both places.
  const std::string b = pack("b", {{"Old/Stream", "old"}, {"Molecules/Gone/Input", read_file(kWater)}});
  bt::CArborDoc* doc = Water();
  FileDialogScript files;
  files.type(b);
  // The document has no document file to copy, so CopyOrDeleteTarget opens b, removes its
  // top-level entries and leaves the emptied storage open for the save to commit.
  EXPECT_EQ(doc->DoSaveAs("", true, false), bt::kDone);
  doc->OnCloseDocument();
  const auto listing = olefile(b);
  EXPECT_FALSE(lists(listing, "Old"));
  EXPECT_FALSE(lists(listing, "Gone"));
  // The storage is named by number although the molecule was renamed to "Water".
  EXPECT_TRUE(lists(listing, "S Molecules/Molecule001/Molecule"));
}

// A save over b.orvane and an export over w.pdb, each killed halfway in a
// child: both files keep their bytes.
TEST_F(Saving, KilledSavesAndExportsLeaveTheOldFiles) {
  const std::string b = pack("b", {{"Molecules/Old/Input", read_file(kWater)}});
  const std::string w = t.path + "/w.pdb";
  write_file(w, "old pdb\n");
  const std::string bBefore = sha(b), wBefore = sha(w);
  for (int which = 0; which < 2; ++which) {
    // Each save runs in a child because SIGKILL cannot be caught: no destructor or clean-up code
    // gets a chance to repair the files.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Keeps a message box from waiting for an answer nobody would give in the child.
      win::hooks::set_message_box([](const std::string&, unsigned) { return win::IDOK; });
      if (which == 0)
        st::hooks::set_save([](st::hooks::SaveStage stage, uint64_t bytes) {
          // Waits until some bytes have been written, so that the death falls inside the write and
          // not before it.
          if (stage == st::hooks::SaveStage::Writing && bytes > 0) kill(getpid(), SIGKILL);
          return true;
        });
      else
        ov::platform::hooks::set_before_rename([](const std::string&, const std::string&) {
          // Dies with the temporary file ready but not yet renamed over w.pdb, the last moment at
          // which the old file must still be in place.
          kill(getpid(), SIGKILL);
          return true;
        });
      bt::CArborDoc* doc = Water();
      // Calls OnSaveDocument directly, so the emptying of the target in CopyOrDeleteTarget plays
      // no part here.
      doc->OnSaveDocument(which == 0 ? b : w);
      // Reached only if the kill did not happen. It leaves without running the parent's test code
      // a second time, and the normal exit then fails the signal check below.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Without this check, unchanged files could simply mean that the child never got as far as
    // writing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << which;
  }
  EXPECT_EQ(sha(b), bBefore);
  EXPECT_EQ(sha(w), wBefore);
  // Beyond equal bytes, the old document must still open and list its molecule.
  EXPECT_TRUE(lists(olefile(b), "Molecules/Old"));
}

// ---- exports by extension

TEST_F(Saving, MoleculeFormatsReadBackAtTheirCoordinates) {
  bt::CArborDoc* doc = Water();
  // The .ovinput ending goes through ExportInputFile and the others through ExportMolecule, yet
  // both paths must report with the same text. The .mo2 export asks nothing, since this water
  // carries no charges.
  for (const char* ending : {".pdb", ".mo2", ".sdf", ".xyz", ".ovinput"}) {
    const std::string path = t.path + "/w" + ending;
    Boxes boxes;
    ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone) << ending;
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "w:Water exported to " + path);
    // The mask cuts the icon out of the flags, so the button bits do not matter.
    EXPECT_EQ(boxes.boxes()[0].flags & win::MB_ICONMASK, win::MB_ICONINFORMATION);
    // mol2 is read by its usual ending.
    std::string read = path;
    if (std::string(ending) == ".mo2") {
      read = t.path + "/w.mol2";
      write_file(read, read_file(path));
    }
    dz::CMolecule back("back");
    ASSERT_EQ(back.ImportFromFile(read), dz::kOk) << ending << back.GetError();
    ASSERT_EQ(back.NumberOfAtoms(), 3) << ending;
    // PDB coordinates have three decimals, hence the wider tolerance for that format.
    const double tolerance = std::string(ending) == ".pdb" ? 1e-3 : 1e-4;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(back.GetAtom(i).z, doc->GetMolecule()->GetAtom(i).z) << ending;
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(back.GetAtom(i).xyz[k], doc->GetMolecule()->GetAtom(i).xyz[k], tolerance) << ending << i;
    }
  }
  // An export is not a save: only a successful document save clears the modified flag and takes
  // over the name.
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->GetName(), "w");
}

TEST_F(Saving, FailingExportsSayWhyAndKeepTheTarget) {
  const std::string pdb = t.path + "/w.pdb";
  // One export attempt: the first three flags set up the document, the preference and a refused
  // rename, while result and box are what must come out.
  struct Case {
    std::string what, path;
    bool molecule, database, failingExchange;
    int result;
    std::string box;
  };
  // Without the preference, ".db" skips its own branch and falls through to ExportMolecule like an
  // unknown ending. The working ".db" case stands last, because its file is read back after the
  // loop.
  const std::vector<Case> cases = {
      {"no molecule", pdb, false, false, false, bt::kFailed, "This document contains no molecules."},
      {"unknown ending", t.path + "/w.foo", true, false, false, bt::kFailed, "Unable to export molecule."},
      {".db without the preference", t.path + "/w.db", true, false, false, bt::kFailed,
       "Unable to export molecule."},
      {"missing folder", t.path + "/none/w.orvane", true, false, false, bt::kFailed,
       "Cannot open the document to save."},
      {"exchange writer fails", t.path + "/w.oxf", true, false, true, bt::kFailed, "Attempt to export w failed."},
      {".db with the preference", t.path + "/w.db", true, true, false, bt::kDone, "w exported to " + t.path + "/w.db"},
  };
  for (const Case& c : cases) {
    // Each target that can exist starts with its own old text; the one in the missing folder
    // cannot, so its hash stays empty and is skipped below.
    if (c.path.find("/none/") == std::string::npos) write_file(c.path, "old " + c.what + "\n");
    const std::string before = exists(c.path) ? sha(c.path) : "";
    bt::CArborDoc* doc = c.molecule ? Water() : NewDoc();
    if (!c.molecule) {
      // A new document already has a molecule, which must go so that there is no active one.
      doc->DeleteMolecule(-1, false);
      doc->m_name = "w";
    }
    doc->UpdateTitle(true);
    // The title is recorded after a forced update, because OnSaveDocument ends most paths with an
    // update of its own that must yield the same text.
    const std::string title = doc->GetTitle();
    miscPrefs.m_databaseFormats = c.database;
    if (c.failingExchange)
      ov::platform::hooks::set_before_rename([](const std::string&, const std::string&) { return false; });
    // Created after the document is set up, so it records only the boxes of the save.
    Boxes boxes;
    EXPECT_EQ(doc->OnSaveDocument(c.path), c.result) << c.what;
    // Cleared at once, since the ".db" case that follows commits through an atomic file too and
    // has to succeed.
    ov::platform::hooks::set_before_rename(nullptr);
    ASSERT_FALSE(boxes.boxes().empty()) << c.what;
    EXPECT_EQ(boxes.boxes().back().text, c.box) << c.what;
    EXPECT_EQ(doc->GetTitle(), title) << c.what;
    // For the missing folder this shows the roll-back: the document branch sets the new name
    // before it writes and restores the old one on failure.
    EXPECT_EQ(doc->GetName(), "w") << c.what;
    if (c.result == bt::kFailed) {
      EXPECT_TRUE(doc->IsModified()) << c.what;
      if (!before.empty()) {
        EXPECT_EQ(sha(c.path), before) << c.what;
      }
    }
    doc->OnCloseDocument();
  }
  // The reaction database opens with the same molecule.
  bt::CArborDoc* back = NewDoc();
  back->DeleteMolecule(-1, false);
  ASSERT_EQ(back->ImportReactionDatabase(t.path + "/w.db"), bt::kDone);
  ASSERT_EQ(back->m_molecules.size(), 1u);
  EXPECT_EQ(back->GetMolecule()->NumberOfAtoms(), 3);
  // The tight tolerance requires the database format to keep the coordinate at nearly full double
  // precision.
  EXPECT_NEAR(back->GetMolecule()->GetAtom(1).xyz[1], 0.757, 1e-12);
}

TEST_F(Saving, JobTextsExportAsTheirStreamsByteForByte) {
  const std::map<std::string, std::string> streams = {
      {"Molecules/Water/Input", read_file(kWater)},
      {"Molecules/Water/Output", "output\r\n\x00\xff end"},
      {"Molecules/Water/Archive", std::string(5000, 'a') + "\n"},
      {"Molecules/Water/PropertyArchive", " Orvane Properties Archive 6.0.12\n"}};
  // The same job without its archive, for the refusal at the end.
  std::map<std::string, std::string> noArchive = streams;
  noArchive.erase("Molecules/Water/Archive");
  bt::CArborDoc* doc = Open(pack("p", streams));
  ASSERT_NE(doc, nullptr);
  for (const auto& [ending, stream] :
       {std::pair{".txt", "Output"}, std::pair{".ovarchive", "Archive"}, std::pair{".ovproparc", "PropertyArchive"}}) {
    Boxes boxes;
    const std::string path = t.path + "/p" + ending;
    ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone) << ending;
    // The expected bytes go into a file of their own so that cmp, and not code of this program,
    // judges the result.
    write_file(t.path + "/want", streams.at(std::string("Molecules/Water/") + stream));
    EXPECT_EQ(shell_output("cmp '" + path + "' '" + t.path + "/want'").status, 0) << ending;
  }
  doc->OnCloseDocument();
  bt::CArborDoc* without = Open(pack("q", noArchive));
  ASSERT_NE(without, nullptr);
  Boxes boxes;
  // A stream the molecule does not have makes the export fail, and no empty file may be left
  // behind.
  EXPECT_EQ(without->OnSaveDocument(t.path + "/q.ovarchive"), bt::kFailed);
  EXPECT_EQ(boxes.boxes().back().text, "Unable to export molecule.");
  EXPECT_FALSE(exists(t.path + "/q.ovarchive"));
}

TEST_F(Saving, Mol2AsksForChargesOnlyWhenTheMoleculeHasThem) {
  bt::CArborDoc* doc = Water();
  std::vector<std::vector<bool>> asked;
  // Empty stands for a cancelled dialog, a number for the chosen charge kind.
  std::optional<int> answer;
  // Takes the dialog's place and captures answer by reference, so later assignments steer later
  // exports without setting it again.
  bt::CSelectChargeDlg::Answer() = [&](const bool available[3]) {
    asked.push_back({available[0], available[1], available[2]});
    return answer;
  };
  const std::string path = t.path + "/w.mo2";
  {
    Boxes boxes;
    // Starts from a leftover choice of 2, so the 0 below proves that ExportMolecule resets it even
    // when it asks nothing.
    miscPrefs.m_chargeChoice = 2;
    EXPECT_EQ(doc->OnSaveDocument(path), bt::kDone);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(miscPrefs.m_chargeChoice, 0);
  }
  // Electrostatic and Mulliken charges, no natural ones.
  dz::CMolecule& m = *doc->GetMolecule();
  std::vector<dz::CAtom> atoms;
  for (int i = 0; i < m.NumberOfAtoms(); ++i) atoms.push_back(m.GetAtom(i));
  // The atoms are taken out and added again with charges. Both sets sum to zero, as in -0.8 + 2 *
  // 0.4, and the natural charge stays unset, which makes the third entry of asked false.
  m.DeleteContents();
  for (dz::CAtom a : atoms) {
    a.electrostatic = a.z == 8 ? -0.8 : 0.4;
    a.mulliken = a.z == 8 ? -0.6 : 0.3;
    m.AddAtom(a);
  }
  const std::string before = sha(path);
  answer.reset();
  {
    Boxes boxes;
    // A cancel is neither success nor failure: no box appears, and the file from the first export
    // keeps its bytes because the question comes before the writing.
    EXPECT_EQ(doc->OnSaveDocument(path), bt::kCancelled);
    EXPECT_TRUE(boxes.boxes().empty());
  }
  EXPECT_EQ(sha(path), before);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::vector<bool>{true, true, false}));
  answer = 2;
  {
    Boxes boxes;
    EXPECT_EQ(doc->OnSaveDocument(path), bt::kDone);
  }
  EXPECT_EQ(miscPrefs.m_chargeChoice, 2);
  // The oxygen's Mulliken charge, which shows that the chosen kind reached the writer and not just
  // the preference.
  EXPECT_NE(read_file(path).find("-0.6"), std::string::npos) << read_file(path);
}

TEST_F(Saving, ImageAndCollectionWritersAreNotThereYet) {
  bt::CArborDoc* doc = Water();
  for (const char* ending : {".bmp", ".jpg", ".avi", ".col"}) {
    Boxes boxes;
    EXPECT_EQ(doc->OnSaveDocument(t.path + "/w" + ending), bt::kFailed) << ending;
    // The single box comes from the writer itself; OnSaveDocument adds none when one of these
    // fails, so a second would be a doubled message.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, t.path + "/w" + ending + " cannot be written yet.");
    EXPECT_FALSE(exists(t.path + "/w" + ending));
  }
}

// ---- old file sets

class OldFiles : public Saving {
 protected:
  // T/N with the given endings, each file its own text.
  std::string set(const std::vector<std::string>& endings) {
    // The input must be a readable molecule. Every other file carries its own ending as text, so a
    // stream filled from the wrong file shows up.
    for (const std::string& e : endings) write_file(t.path + "/N" + e, e == ".ovinput" ? read_file(kWater) : "file " + e + "\n");
    return t.path + "/N.ovinput";
  }
};

// The graphics are numbered 3, 10 and 7 because sorting by name would put 10 first; by number they
// become Graphic1 (3), Graphic2 (7) and Graphic3 (10).
TEST_F(OldFiles, AWholeSetBecomesOneMoleculeWithItsGraphicsInNumberOrder) {
  const std::string path = set({".ovinput", ".txt", ".ovarchive", ".ovproparc", "_3.ovgraphic", "_10.ovgraphic",
                                "_7.ovgraphic"});
  Boxes boxes;
  boxes.answer(win::IDOK);
  FileDialogScript files;
  // The cut ending also checks that the conversion completes names as Save As does.
  files.type(t.path + "/N.orv");
  std::string converted;
  ASSERT_EQ(app->ConvertOldFileSet(path, converted), win::IDOK);
  EXPECT_EQ(converted, t.path + "/N.orvane");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, path +
                                       " is an old style orvane molecule.\nThis data will be copied into a Orvane "
                                       "document.\nThe original molecule files will be unchanged.");
  // The user must be able to decline, hence the cancel button on this question.
  EXPECT_EQ(boxes.boxes()[0].flags, win::MB_OKCANCEL | win::MB_ICONQUESTION);
  EXPECT_EQ(files.requests().front().file_name, "N.orvane");
  EXPECT_EQ(files.requests().front().folder, t.path);
  olefile(converted, t.path + "/out");
  const std::string m = t.path + "/out/Molecules/Molecule1/";
  EXPECT_EQ(read_file(m + "Input"), read_file(t.path + "/N.ovinput"));
  EXPECT_EQ(read_file(m + "Output"), read_file(t.path + "/N.txt"));
  EXPECT_EQ(read_file(m + "Archive"), read_file(t.path + "/N.ovarchive"));
  EXPECT_EQ(read_file(m + "PropertyArchive"), read_file(t.path + "/N.ovproparc"));
  EXPECT_EQ(read_file(m + "Graphics/Graphic1"), read_file(t.path + "/N_3.ovgraphic"));
  EXPECT_EQ(read_file(m + "Graphics/Graphic2"), read_file(t.path + "/N_7.ovgraphic"));
  EXPECT_EQ(read_file(m + "Graphics/Graphic3"), read_file(t.path + "/N_10.ovgraphic"));
  // The streams were compared one by one; this shows that the converted file also opens as a
  // document.
  bt::CArborDoc* doc = Open(converted);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetMolecule()->NumberOfAtoms(), 3);
}

TEST_F(OldFiles, AnInputAloneGivesAnEmptyGraphicsAndCancelOrFailureWritesNothing) {
  // The blocks below share this one input file, and each has its own Boxes so that queued answers
  // and recorded texts do not mix.
  const std::string path = set({".ovinput"});
  {
    Boxes boxes;
    boxes.answer(win::IDOK);
    FileDialogScript files;
    files.type(t.path + "/N.orvane");
    std::string converted;
    ASSERT_EQ(app->ConvertOldFileSet(path, converted), win::IDOK);
    const auto listing = olefile(converted);
    EXPECT_TRUE(lists(listing, "Molecules/Molecule1/Input"));
    EXPECT_TRUE(lists(listing, "Molecules/Molecule1/Graphics"));
    EXPECT_FALSE(lists(listing, "Output"));
    // Removed so that the count at the end covers only the attempts that must write nothing.
    ASSERT_EQ(unlink(converted.c_str()), 0);
  }
  {
    Boxes boxes;
    // No file dialog is scripted, because declining the question must end the conversion before a
    // name is asked for.
    boxes.answer(win::IDCANCEL);
    std::string converted;
    EXPECT_EQ(app->ConvertOldFileSet(path, converted), win::IDCANCEL);
  }
  {
    Boxes boxes;
    boxes.answer(win::IDOK);
    FileDialogScript files;
    files.cancel();
    std::string converted;
    // Cancelling the file dialog gives the same result as declining the question.
    EXPECT_EQ(app->ConvertOldFileSet(path, converted), win::IDCANCEL);
  }
  // A folder that cannot be written (read-only for the user, or made so
  // by the storage's hook when tests run as root).
  const std::string ro = t.path + "/ro";
  ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
  // Returning false fails the save at whichever stage calls the hook, which is needed because root
  // ignores the 0555 mode.
  st::hooks::set_save([](st::hooks::SaveStage, uint64_t) { return false; });
  {
    Boxes boxes;
    boxes.answer(win::IDOK);
    FileDialogScript files;
    files.type(ro + "/N.orvane");
    std::string converted;
    // A failed write also returns IDCANCEL, so only the box tells it apart from a real cancel.
    EXPECT_EQ(app->ConvertOldFileSet(path, converted), win::IDCANCEL);
    EXPECT_EQ(boxes.boxes().back().text, "Cannot open the document to save.");
  }
  st::hooks::set_save(nullptr);
  // With -A the listing includes hidden names, so a leftover temporary file would show.
  EXPECT_EQ(shell_output("ls -A '" + ro + "'").out, "");
  // Only the printed count is compared, since grep ends with a non-zero status when it finds
  // nothing.
  EXPECT_EQ(shell_output("ls '" + t.path + "' | grep -c orvane").out, "0\n");
}

// ---- scene lists

TEST(SceneFit, TheZoomBringsTheBoundsInsideTheBox) {
  // The orthographic box of a 400 x 300 window: x +-28/3, y +-7.
  const double h = 28.0 / 3;
  // The bounds of a scene in x and y, and the zoom expected for them.
  struct Case {
    double x[2], y[2], zoom;
  };
  // Bounds that already fit give 0.9 and are not enlarged. Otherwise the side that sticks out
  // furthest sets the factor: y from -10 gives 7 / 10 * 0.9, y up to 14 gives 7 / 14 * 0.9, and x
  // to 14 gives (28 / 3) / 14 * 0.9 = 0.6.
  for (const Case& c : {Case{{-5, 5}, {-2, 2}, 0.9}, Case{{-14, 14}, {-2, 2}, h / 14 * 0.9},
                        Case{{-1, 1}, {-10, 3}, 0.7 * 0.9}, Case{{-1, 1}, {-3, 14}, 0.5 * 0.9}})
    EXPECT_NEAR(bt::FitSceneZoom(c.x, c.y, -h, h, -7, 7), c.zoom, 1e-12) << c.x[0] << " " << c.y[0];
}

TEST_F(Saving, ASceneListOpensItsDocumentsInPlaceAndFitsTheView) {
  // One-atom exchange files a and b.
  ASSERT_EQ(mkdir((t.path + "/sub").c_str(), 0755), 0);
  // One file lies in a subfolder, so that the list below has to turn ":sub:a.oxf" into a path.
  for (const char* base : {"sub/a", "b"}) {
    bt::CArborDoc* doc = NewDoc();
    dz::CAtom atom;
    atom.z = std::string(base) == "b" ? 8 : 1;
    doc->GetMolecule()->AddAtom(atom);
    // An identity matrix in the first sixteen places; the three offsets after it are left out and
    // so are zero.
    const double view[19] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(doc->WriteExchangeFile(t.path + "/" + base, view), bt::kDone);
    doc->OnCloseDocument();
  }
  const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  // The window size of the zoom test above, so the same box of 28/3 by 7 applies.
  main().m_pViewer->resize(400, 300);
  for (const double bx : {6.0, 24.0}) {
    char b[64];
    std::snprintf(b, sizeof b, "%g 0 0", bx);
    // Two entries that exist and one that does not: the missing file must be passed over without
    // spoiling the rest. The second atom is placed bx along x.
    write_file(t.path + "/s.col", "Ruva scene\r\n:sub:a.oxf\r\n0 0 0\r\n" + identity + "\r\n:b.oxf\r\n" + b + "\r\n" +
                                      identity + "\r\n:none.oxf\r\n0 0 0\r\n" + identity + "\r\n");
    Boxes boxes;
    bt::CArborDoc* last = app->OpenFile(t.path + "/s.col");
    ASSERT_NE(last, nullptr);
    const auto docs = app->GetDocuments();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(last, docs[1]);
    // The pair lies at 0 and bx and is centred, so for bx = 6 the atoms end up at -3 and 3.
    const double half = bx / 2;
    EXPECT_NEAR(docs[0]->GetMolecule()->GetAtom(0).xyz[0], -half, 1e-9);
    EXPECT_NEAR(docs[1]->GetMolecule()->GetAtom(0).xyz[0], half, 1e-9);
    for (const auto* d : docs) {
      EXPECT_NEAR(d->GetMolecule()->GetAtom(0).xyz[1], 0, 1e-9);
      EXPECT_NEAR(d->GetMolecule()->GetAtom(0).xyz[2], 0, 1e-9);
    }
    EXPECT_EQ(main().m_pViewer->width(), 400);
    // At bx = 6 the scene fits and gets 0.9. At bx = 24 the atoms sit at -12 and 12, and 0.6 = (28
    // / 3) / 14 * 0.9 corresponds to bounds two units beyond them.
    EXPECT_NEAR(main().m_pViewer->GetZoom(), bx == 6 ? 0.9 : 0.6, 1e-12);
    // The orientation is the default one again.
    EXPECT_EQ(app->m_exchangeOrientation, bt::CArborApp::kDefaultExchangeOrientation);
    // Closed so that the second round again finds exactly two documents.
    for (auto* d : docs) d->OnCloseDocument();
  }
  // Not a scene list: opened the usual way.
  write_file(t.path + "/x.col", "Scene\n");
  Boxes boxes;
  // The first line decides, not the ending: without the scene heading the file goes to the
  // ordinary import, which refuses it.
  EXPECT_EQ(app->OpenFile(t.path + "/x.col"), nullptr);
  EXPECT_EQ(boxes.boxes().back().text, "Unable to determine import file type.");
}

}  // namespace
