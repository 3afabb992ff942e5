// The document file: written and read back by the document, checked with
// olefile (Debian's python3-olefile, an independent reader) and orvdoc;
// saves that fail or are killed leave the file as it was; older, shorter and
// damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/io/testing/io_test_support.h"
#include "outside/davizo/card.h"
#include "outside/davizo/stream.h"
#include "platform/storage/storage.h"
#include "platform/storage/storage_test_support.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace st = ov::platform::storage;
namespace win = ov::platform::window;
using ov::testing::MessageBoxScript;
using ov::testing::read_file;
using ov::testing::shell_output;
using ov::testing::write_file;

namespace {

// A card stream's bytes.
std::string cards(const std::vector<dz::CCard>& list) {
  // The cards are written to a stream in memory. The string is built with an explicit size because
  // card bytes can be zero, which would end a C string early.
  dz::CStream s;
  s.OpenMemory();
  for (const dz::CCard& c : list) c.Write(s);
  return std::string(s.GetStringPtr(), static_cast<size_t>(s.GetSize()));
}
// The fields go in the order Coupled, GlobalSurfaces, GlobalCalculations, GlobalModel. Passing
// fewer than four makes the shorter card that ReadDocumentSettings also accepts.
dz::CCard settings(std::vector<int16_t> fields) {
  dz::CCard c;
  c.Start(0xBD000140);
  for (int16_t f : fields) c.PutShort(f);
  return c;
}
dz::CCard end_card() {
  dz::CCard c;
  c.Start(dz::CCard::kEndTag);
  return c;
}

// Fixture for tests that save, reopen and damage documents. It builds documents through the
// application or packs them from single streams, and reads results back either through the
// application or through olefile, so that a mistake shared by writer and reader still shows.
class DocumentFile : public benchtop_test::Application {
 protected:
  // The hooks outlive a test that an ASSERT ends early, so they are cleared here, and before the
  // base class tears down, so that its work no longer runs into them.
  void TearDown() override {
    dz::hooks::set_molecule_put(nullptr);
    dz::hooks::set_cell_list_put(nullptr);
    st::hooks::set_write_open(nullptr);
    st::hooks::set_save(nullptr);
    Application::TearDown();
  }
  // A document packed by orvdoc from streams by path ("Molecules/W/Input").
  std::string pack(const std::string& name, const std::map<std::string, std::string>& streams) {
    // The tree directory and the packed file both take their path from name, so documents packed
    // in one test need different names.
    return benchtop_io_test::pack_document(t.path + "/tree-" + name, t.path + "/" + name + ".orvane", streams);
  }
  // olefile's listing ("clsid ..." first); streams copied under out.
  static std::vector<std::string> olefile(const std::string& doc, const std::string& out = "") {
    return benchtop_io_test::olefile_listing(doc, out);
  }
  // Null when the application refuses the file, since a dynamic_cast of null stays null.
  bt::CArborDoc* Open(const std::string& path) { return dynamic_cast<bt::CArborDoc*>(app->OpenDocumentFile(path)); }
  // A new document: Molecule001 empty, then water and ammonia from the examples.
  bt::CArborDoc* ThreeMolecules() {
    bt::CArborDoc* doc = NewDoc();
    // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning a pointer
    // cannot do.
    for (const char* file : {"water", "ammonia"})
      EXPECT_EQ(doc->AddNewMolecule(-1)->ImportFromFile(EXAMPLES_DIR "/" + std::string(file) + ".ovinput"), bt::kDone);
    return doc;
  }
  static std::vector<std::string> names(const bt::CArborDoc& doc) {
    std::vector<std::string> v;
    for (const auto& m : doc.m_molecules) v.push_back(m->GetName());
    return v;
  }
  // Same order as the fields of the settings card, so the result compares directly with the lists
  // the tests write.
  static std::vector<int> switches(const bt::CArborDoc& doc) {
    return {doc.m_bCoupled, doc.m_bGlobalSurfaces, doc.m_bGlobalCalculations, doc.m_bGlobalModel};
  }
};

void expect_same_atoms(const dz::CMolecule& a, const dz::CMolecule& b) {
  // Stops this helper when the counts differ, as the loop below would index past the end of the
  // shorter molecule.
  ASSERT_EQ(a.NumberOfAtoms(), b.NumberOfAtoms()) << a.GetName();
  for (int i = 0; i < a.NumberOfAtoms(); ++i) {
    EXPECT_EQ(a.GetAtom(i).z, b.GetAtom(i).z) << a.GetName() << " " << i;
    // Compares the bits, so a coordinate that lost its last digit on the way through the file is
    // caught.
    EXPECT_EQ(std::memcmp(a.GetAtom(i).xyz, b.GetAtom(i).xyz, sizeof a.GetAtom(i).xyz), 0) << a.GetName() << " " << i;
  }
}

}  // namespace

TEST_F(DocumentFile, AWrittenDocumentReadsBackWhole) {
  const std::string path = t.path + "/a.orvane";
  // Each switch on its own, so that fields written in the wrong order show.
  for (const std::vector<int>& want : {std::vector<int>{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}}) {
    // The path stays the same over the four passes: the first save creates the file, and the later
    // ones write over what the pass before left.
    bt::CArborDoc* doc = ThreeMolecules();
    doc->m_bCoupled = want[0];
    doc->m_bGlobalSurfaces = want[1];
    doc->m_bGlobalCalculations = want[2];
    doc->m_bGlobalModel = want[3];
    // The switches above are set as plain members, so an update flag is added by hand. It gives
    // the save something to clear, which the check for 0 below depends on.
    doc->AddUpdateFlags(bt::kUpdateSwitches);
    doc->SetColumnDefinition(0, "E=@energy");
    doc->SetColumnDefinition(1, "Name=@name");
    doc->SetCellEntry(1, 0, "3.5");
    doc->SetCellEntry(2, 1, "'NH3'");
    doc->SetSummaryDefinition(0, "Totals=@sum");
    doc->SetSummaryCell(0, 0, "=@sum(E)*2");
    ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
    // A save that went leaves nothing to ask about.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->m_updateFlags, 0u);
    for (const auto& m : doc->m_molecules) EXPECT_EQ(m->GetModified(), 0u) << m->GetName();
    EXPECT_TRUE(doc->SaveModified());  // an unscripted box would fail the test
    EXPECT_EQ(doc->GetName(), "a");
    EXPECT_EQ(doc->GetBasePath(), t.path + "/a");
    // Copies, taken before the document is closed, to compare with what is read back.
    const bt::CCellListSet sheet = doc->m_sheet;
    std::vector<dz::CCellList> cells;
    for (const auto& m : doc->m_molecules) cells.push_back(m->GetCells());
    doc->OnCloseDocument();

    bt::CArborDoc* back = Open(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(names(*back), (std::vector<std::string>{"Molecule001", "Molecule002", "Molecule003"}));
    EXPECT_EQ(back->GetActiveMoleculeIndex(), 0);
    // Just one switch is 0 in a pass, so two fields exchanged on either side would put the 0 in
    // another place.
    EXPECT_EQ(switches(*back), want);
    EXPECT_EQ(back->m_sheet.m_titles, sheet.m_titles);
    EXPECT_EQ(back->m_sheet.m_labels, sheet.m_labels);
    EXPECT_EQ(back->m_sheet.m_calculator, sheet.m_calculator);
    ASSERT_EQ(back->m_molecules.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back->m_molecules[i]->GetCells(), cells[i]) << i;
    // The entry typed as 3.5 into row 1, column 0 belongs to the second molecule, which keeps it
    // as a formula under the column's label E.
    EXPECT_EQ(back->m_molecules[1]->GetCells().GetEntries(),
              (std::vector<dz::CCellList::Entry>{{"E", "", "=3.5"}}));
    // The atoms are the files'.
    for (const auto& [index, file] : {std::pair{1, "water"}, std::pair{2, "ammonia"}}) {
      // The reference is imported again from the example and never passes through the document
      // file.
      dz::CMolecule fresh("x");
      ASSERT_EQ(fresh.ImportFromFile(EXAMPLES_DIR "/" + std::string(file) + ".ovinput"), bt::kDone);
      expect_same_atoms(*back->m_molecules[index], fresh);
      EXPECT_EQ(back->m_molecules[index]->GetKeywords(), fresh.GetKeywords());
      EXPECT_EQ(back->m_molecules[index]->GetTitle(), fresh.GetTitle());
    }
    EXPECT_EQ(back->m_molecules[0]->NumberOfAtoms(), 0);
    EXPECT_FALSE(back->IsModified());
    EXPECT_TRUE(back->SaveModified());
    EXPECT_EQ(back->GetPathName(), path);
    // The title joins the document's name and the active molecule's, and reading makes the first
    // molecule active.
    EXPECT_EQ(back->GetTitle(), "a:Molecule001");
    back->OnCloseDocument();
  }
}

TEST_F(DocumentFile, RegressionFitsAreKept) {
  const std::string path = t.path + "/fits.orvane";
  bt::CArborDoc* doc = ThreeMolecules();
  for (const char* name : {"Fit1", "Fit2"}) {
    auto fit = std::make_unique<bt::CRegression>(name);
    fit->SetDependent("E");
    fit->AddVariable("A");
    // name[3] is the digit, so Fit2 gets a second variable and a weight column and Fit1 gets
    // neither. Fits read back in the wrong order, or mixed together, then differ.
    if (name[3] == '2') fit->AddVariable("B");
    fit->SetWeightColumn(name[3] == '2' ? "W" : "");
    doc->m_regressions.push_back(std::move(fit));
  }
  ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
  doc->OnCloseDocument();
  bt::CArborDoc* back = Open(path);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->m_regressions.size(), 2u);
  const bt::CRegression& fit = *back->m_regressions[1];
  EXPECT_EQ(fit.GetName(), "Fit2");
  EXPECT_EQ(fit.GetDependent(), "E");
  ASSERT_EQ(fit.NumberOfVariables(), 2);
  EXPECT_EQ(fit.GetVariableName(1), "B");
  EXPECT_EQ(fit.GetWeightColumn(), "W");
  EXPECT_EQ(back->m_regressions[0]->NumberOfVariables(), 1);
}

TEST_F(DocumentFile, AStorageOfAnotherCaseIsKeptAndRewritten) {
  // orvdoc writes "water"; the molecule's storage name is "Water".
  const std::string input = read_file(EXAMPLES_DIR "/water.ovinput");
  const std::string path =
      pack("water", {{"Molecules/water/Input", input}, {"Molecules/water/Output", "job text\n"}});
  bt::CArborDoc* doc = NewDoc();
  // Drops the molecule a new document starts with, leaving Water as the only one in the list.
  doc->DeleteMolecule(0, false);
  doc->m_molecules.push_back(std::make_unique<dz::CMolecule>("Water"));
  ASSERT_EQ(doc->m_molecules[0]->ImportFromFile(EXAMPLES_DIR "/ammonia.ovinput"), bt::kDone);
  // The document has not opened this file before, so the save opens the existing one and updates
  // it. WriteMolecules matches storages to molecules with compare_names. Without a match for
  // Water, the storage water would be deleted together with its Output.
  ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
  doc->CloseStorage();
  const std::string out = t.path + "/ole";
  // The sizes can be checked by hand: Plots holds just an end card, 8 bytes with no body. Document
  // holds a settings card of 8 + 4 * 2 = 16 bytes and an end card of 8, together 24.
  EXPECT_EQ(olefile(path, out), (std::vector<std::string>{
                                    "clsid 704806109e8311d1811f00a0244a1bc8",
                                    "D Charts",
                                    "S Charts/Plots 8",
                                    "S Document 24",
                                    "D Molecules",
                                    "D Molecules/water",
                                    "S Molecules/water/Cells 8",
                                    "S Molecules/water/Input " + std::to_string(input.size()),
                                    "S Molecules/water/Molecule 374",  // with its count of modes and four atoms' marks
                                    "S Molecules/water/Output 9",
                                    "D Sheet",
                                    "S Sheet/Calculator 8",
                                    "S Sheet/Labels 8",
                                    "S Sheet/Titles 8",
                                }));
  // Input still describes water although the molecule is now ammonia: the save adds Molecule and
  // Cells beside the job's own streams and leaves those untouched.
  EXPECT_EQ(read_file(out + "/Molecules/water/Input"), input);
  EXPECT_EQ(read_file(out + "/Molecules/water/Output"), "job text\n");
  // The new Molecule stream is the ammonia molecule, named Water.
  dz::CStream in;
  const std::string card = read_file(out + "/Molecules/water/Molecule");
  ASSERT_TRUE(in.fopen(card.data(), "rb", card.size()));
  // Built under another name, so that Water can only have come from the stream.
  dz::CMolecule m("x");
  ASSERT_EQ(m.GetFromStream(in), bt::kDone);
  EXPECT_EQ(m.GetName(), "Water");
  EXPECT_EQ(m.NumberOfAtoms(), 4);
}

TEST_F(DocumentFile, SavingUnderAnotherNameWritesTheNewFileWhole) {
  const std::string input = read_file(EXAMPLES_DIR "/water.ovinput");
  const std::string a = pack("first", {{"Molecules/W/Input", input}});
  const std::string before = read_file(a);
  bt::CArborDoc* doc = Open(a);
  ASSERT_NE(doc, nullptr);
  doc->SetColumnDefinition(0, "E=@energy");
  const std::string b = t.path + "/second.orvane";
  // The document holds the first file open at this point, so the save has to move to a new root
  // storage and not write into the old one.
  ASSERT_EQ(doc->OnSaveDocument(b), bt::kDone);
  EXPECT_EQ(doc->GetBasePath(), t.path + "/second");
  EXPECT_EQ(dz::GetStorageName(doc->m_pRootStorage), b);
  // The first file is let go and left as it was.
  EXPECT_TRUE(read_file(a) == before);
  EXPECT_TRUE(dz::OpenStorage(a));
  std::vector<std::string> w;
  // Cuts the size off the end of a listing line, so "S Molecules/W/Cells 8" becomes "S
  // Molecules/W/Cells". Input is absent from the new file because the molecule is written from
  // memory, not copied from its old storage.
  for (const std::string& l : olefile(b))
    if (l.rfind("S Molecules/W/", 0) == 0) w.push_back(l.substr(0, l.rfind(' ')));
  EXPECT_EQ(w, (std::vector<std::string>{"S Molecules/W/Cells", "S Molecules/W/Molecule"}));
}

TEST_F(DocumentFile, SavingAfterADeleteRemovesTheMoleculesStorage) {
  const std::string path = t.path + "/d.orvane";
  ASSERT_EQ(ThreeMolecules()->OnSaveDocument(path), bt::kDone);
  app->CloseAllDocuments();
  bt::CArborDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  // Index 1 is Molecule002. The others keep their names, so the file ends with a gap in the
  // numbering.
  doc->DeleteMolecule(1, false);
  ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
  doc->CloseStorage();
  std::vector<std::string> molecules;
  // The slash in the prefix leaves out the line of the Molecules storage itself.
  for (const std::string& l : olefile(path))
    if (l.rfind("D Molecules/", 0) == 0) molecules.push_back(l);
  EXPECT_EQ(molecules, (std::vector<std::string>{"D Molecules/Molecule001", "D Molecules/Molecule003"}));
}

TEST_F(DocumentFile, AKilledSaveLeavesTheFileAndTheNextSaveWorks) {
  const std::string path = t.path + "/k.orvane";
  bt::CArborDoc* doc = ThreeMolecules();
  ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
  const std::string before = read_file(path);
  const std::string sum = shell_output("sha256sum '" + path + "'").out;
  const std::vector<std::string> listing = olefile(path);
  // A molecule of about 1.1 MB: the child is killed halfway through it.
  dz::CMolecule* big = doc->AddNewMolecule(-1);
  for (int i = 0; i < 20000; ++i) big->AddAtom(dz::CAtom{6, {i * 1.5, 0, 0}, "C"});
  // The child gets a copy of the document and the open file. The hook it sets stays in its own
  // memory, so the parent can save normally later on.
  const pid_t pid = fork();
  if (pid == 0) {
    st::hooks::set_save([](st::hooks::SaveStage stage, uint64_t bytes) {
      // SIGKILL cannot be caught, so no destructor or cleanup runs and the file is left just as
      // the writing had it at that moment.
      if (stage == st::hooks::SaveStage::Writing && bytes >= 600000) raise(SIGKILL);
      return true;
    });
    doc->OnSaveDocument(path);
    // Reached only if the save returns. _exit keeps the child from running on into the rest of the
    // tests, and the parent then sees status 3 instead of a signal.
    _exit(3);
  }
  int w = 0;
  ASSERT_EQ(waitpid(pid, &w, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << w;
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files on a failure.
  EXPECT_TRUE(read_file(path) == before);
  EXPECT_EQ(shell_output("sha256sum '" + path + "'").out, sum);
  EXPECT_EQ(olefile(path), listing);

  doc->CloseStorage();  // benchdoc opens the file itself
  // A configuration directory of its own keeps the program away from the user's settings, and
  // dropping stderr leaves just the names to compare.
  const auto listed = shell_output("XDG_CONFIG_HOME='" + t.path + "/config' " BENCHDOC_PATH " open '" + path +
                                   "' names 2>/dev/null");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "Molecule001 Molecule002 Molecule003\n");
  // The parent's document still holds the big molecule, so this save writes four molecules where
  // the killed one left three.
  ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
  doc->OnCloseDocument();
  bt::CArborDoc* back = Open(path);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->m_molecules.size(), 4u);
  EXPECT_EQ(back->m_molecules[3]->NumberOfAtoms(), 20000);
}

TEST_F(DocumentFile, FailedSavesLeaveTheFileAsItWas) {
  struct Case {
    const char* what;
    std::function<void()> arrange;  // before the document is opened
    bool fresh = false;             // a new document saved over the file
  };
  // holder is above 0 only while the child of the last case is running, and the loop uses that to
  // decide whether there is a process to end.
  pid_t holder = -1;
  // ready carries one byte from the child to the parent. release carries none: closing the
  // parent's end is the signal.
  int ready[2] = {-1, -1}, release[2] = {-1, -1};
  const std::string path = t.path + "/f.orvane";
  const Case cases[] = {
      {"the second of three molecules fails",
       [] {
         // With Molecule002 deleted, Molecule003 is second of the three left. Molecule001 has been
         // written by then, so its modified flags must be given back.
         dz::hooks::set_molecule_put([](const dz::CMolecule& m) { return m.GetName() != "Molecule003"; });
       }},
      {"the sheet fails", [] { dz::hooks::set_cell_list_put([](const dz::CCellList& l) {
                                 // The sheet is written after the settings and before charts and
                                 // molecules, so this save stops with new settings already in the
                                 // uncommitted file.
                                 return l.GetStorageName() != "Labels";
                               }); }},
      {"the file is read-only", [] { st::hooks::set_write_open([](const std::string&) { return false; }); }},
      {"another process holds the file",
       [&] {
         ASSERT_EQ(pipe(ready), 0);
         ASSERT_EQ(pipe(release), 0);
         holder = fork();
         if (holder == 0) {
           close(ready[0]);
           // If the child kept its copy of this end, its read below would never see end of file
           // and the parent would wait for it forever.
           close(release[1]);
           // Opened for writing and held until the child exits, which is what makes the parent's
           // save fail.
           st::Storage held = st::open_document(path, st::Access::ReadWrite, false);
           char c = held ? 'y' : 'n';
           (void)!write(ready[1], &c, 1);
           (void)!read(release[0], &c, 1);  // until the parent closes its end
           _exit(held ? 0 : 1);
         }
         // With the parent's copy closed, the read below returns 0 if the child dies before it
         // answers, instead of blocking.
         close(ready[1]);
         close(release[0]);
         char c = 0;
         // Waits until the child has the file, so the save cannot get there first.
         ASSERT_EQ(read(ready[0], &c, 1), 1);
         close(ready[0]);
         ASSERT_EQ(c, 'y');
       },
       true},
  };
  for (const Case& c : cases) {
    // Four molecules saved; then the second is deleted (its storage stale)
    // and every molecule changed.
    {
      bt::CArborDoc* doc = ThreeMolecules();
      doc->AddNewMolecule(-1);
      ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
      app->CloseAllDocuments();
    }
    const std::string before = read_file(path);
    // Runs before the document is opened because the read-only case takes effect there: the file
    // opens through the read-only fallback, and the save then finds a storage that is not
    // writable.
    c.arrange();
    // In the fresh case the file exists although the document has no storage yet.
    // WriteDocumentFile therefore does not count it as created by this save and does not unlink it
    // on failure.
    bt::CArborDoc* doc = c.fresh ? NewDoc() : Open(path);
    ASSERT_NE(doc, nullptr) << c.what;
    if (!c.fresh) doc->DeleteMolecule(1, false);
    // Marks the molecules as modified. Writing one clears its flags, so the check below shows that
    // the failed save restored them.
    for (const auto& m : doc->m_molecules) m->SetTitle("changed");
    doc->SetColumnDefinition(0, "E=@energy");
    doc->AddUpdateFlags(bt::kUpdateSheet);
    MessageBoxScript boxes;
    boxes.answer(win::IDOK);
    EXPECT_EQ(doc->OnSaveDocument(path), bt::kFailed) << c.what;
    // One box for one failed save, whatever the cause was.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot open the document to save.");
    EXPECT_EQ(boxes.boxes()[0].flags, win::MB_ICONERROR);
    EXPECT_TRUE(read_file(path) == before) << c.what;
    // Nothing is taken for saved, and nothing is left open.
    EXPECT_TRUE(doc->IsModified()) << c.what;
    // The flags are reset only after the commit, so a save that stopped earlier keeps them.
    EXPECT_EQ(doc->m_updateFlags, bt::kUpdateSheet) << c.what;
    for (const auto& m : doc->m_molecules) EXPECT_NE(m->GetModified(), 0u) << c.what << " " << m->GetName();
    EXPECT_FALSE(doc->m_pRootStorage || doc->m_pMoleculesStorage) << c.what;
    for (const auto& m : doc->m_molecules) EXPECT_FALSE(m->GetStorage()) << c.what;
    // Cleared within the loop, as the second save below has to succeed.
    dz::hooks::set_molecule_put(nullptr);
    dz::hooks::set_cell_list_put(nullptr);
    st::hooks::set_write_open(nullptr);
    if (holder > 0) {
      // Ends the child's read, so it exits and lets go of the file. Waiting for it comes before
      // the next save, which could otherwise still find the file held, and exit status 0 confirms
      // that it did hold it.
      close(release[1]);
      int w = 0;
      EXPECT_EQ(waitpid(holder, &w, 0), holder);
      EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0);
      holder = -1;
    }
    // The same document saves once the cause is gone.
    EXPECT_EQ(doc->OnSaveDocument(path), bt::kDone) << c.what;
    app->CloseAllDocuments();
  }

  // A new file that cannot be written whole is not left behind.
  const std::string fresh = t.path + "/new.orvane";
  bt::CArborDoc* doc = ThreeMolecules();
  // Here Molecule003 is the last one, so the file already exists with two molecules written when
  // the save fails. This save created it, so it is removed again.
  dz::hooks::set_molecule_put([](const dz::CMolecule& m) { return m.GetName() != "Molecule003"; });
  MessageBoxScript boxes;
  boxes.answer(win::IDOK);
  EXPECT_EQ(doc->OnSaveDocument(fresh), bt::kFailed);
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(DocumentFile, OlderAndShorterFilesOpen) {
  const std::string input = read_file(EXAMPLES_DIR "/water.ovinput");
  struct Case {
    const char* what;
    std::map<std::string, std::string> streams;  // beside Molecules/W/Input
    // The switches expected after opening. Where the file gives no value, the default of 1 stands.
    std::vector<int> switches;                   // Coupled, GlobalSurfaces, GlobalCalculations, GlobalModel
    std::vector<std::string> boxes = {};
  };
  dz::CCard other;
  // A tag the settings reader does not know: it skips the card and goes on to the next.
  other.Start(0xBD000150);
  other.PutInteger(7);
  dz::CCard shortFit;  // a fit card with its name only
  shortFit.Start(bt::CRegression::kCardTag);
  shortFit.PutString("Fit1");
  std::string broken = cards({settings({0, 0, 0, 0})});
  // A settings card takes 16 bytes, so 12 leave the second one without its last two fields. The
  // reader stops there and keeps the values of the first card.
  broken = broken + broken.substr(0, 12);  // a second card cut inside its body
  // With three fields, GlobalModel takes the value of Coupled: {0, 1, 1} gives 0 and {1, 0, 0}
  // gives 1. An empty card fails at its first field, before a switch is set, so the defaults stay.
  // Damaged charts bring up a box but do not stop the document from opening.
  const Case cases[] = {
      {"no Document stream", {}, {1, 1, 1, 1}},
      {"a three-field card", {{"Document", cards({settings({0, 1, 1}), end_card()})}}, {0, 1, 1, 0}},
      {"a three-field card of Coupled 1", {{"Document", cards({settings({1, 0, 0})})}}, {1, 0, 0, 1}},
      {"no end card", {{"Document", cards({settings({0, 1, 0, 1})})}}, {0, 1, 0, 1}},
      {"the same with the end card", {{"Document", cards({settings({0, 1, 0, 1}), end_card()})}}, {0, 1, 0, 1}},
      {"another card first", {{"Document", cards({other, settings({1, 1, 0, 0})})}}, {1, 1, 0, 0}},
      {"a card broken off after a whole one", {{"Document", broken}}, {0, 0, 0, 0}},
      {"an empty card", {{"Document", cards({settings({})})}}, {1, 1, 1, 1}},
      {"an empty Plots stream", {{"Charts/Plots", ""}}, {1, 1, 1, 1}},
      {"a Plots stream cut inside a card",
       {{"Charts/Plots", cards({shortFit}).substr(0, 10)}},
       {1, 1, 1, 1},
       {"Chart storage is corrupted."}},
      {"a fit card that breaks off",
       {{"Charts/Plots", cards({shortFit, end_card()})}},
       {1, 1, 1, 1},
       {"Chart storage is corrupted."}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::map<std::string, std::string> streams = c.streams;
    streams["Molecules/W/Input"] = input;
    // The running number gives each case a file of its own.
    const std::string path = pack("old" + std::to_string(++n), streams);
    MessageBoxScript boxes;
    // Scripts just the boxes the case expects, so a case without any has no answer ready.
    for (size_t i = 0; i < c.boxes.size(); ++i) boxes.answer(win::IDOK);
    bt::CArborDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr) << c.what;
    EXPECT_EQ(switches(*doc), c.switches) << c.what;
    std::vector<std::string> shown;
    for (const auto& b : boxes.boxes()) shown.push_back(b.text);
    // Compares the whole list, so a missing box fails as well as an extra one.
    EXPECT_EQ(shown, c.boxes) << c.what;
    // No "Sheet": empty lists.  The molecule comes from its job input.
    EXPECT_EQ(doc->m_sheet.m_titles.GetSize() + doc->m_sheet.m_labels.GetSize() + doc->m_sheet.m_calculator.GetSize(),
              0)
        << c.what;
    EXPECT_EQ(names(*doc), std::vector<std::string>{"W"}) << c.what;
    EXPECT_EQ(doc->m_molecules[0]->NumberOfAtoms(), 3) << c.what;
    doc->OnCloseDocument();
  }
}

TEST_F(DocumentFile, BadFilesAreRefused) {
  const std::string good = t.path + "/good.orvane";
  ASSERT_EQ(ThreeMolecules()->OnSaveDocument(good), bt::kDone);
  app->CloseAllDocuments();
  const std::string bytes = read_file(good);
  // Makes sure that the first 1000 bytes really are a cut file and not a whole one.
  ASSERT_GT(bytes.size(), 1000u);
  write_file(t.path + "/x.orvane", "RHF STO-3G\nWater\n");
  write_file(t.path + "/cut.orvane", bytes.substr(0, 1000));
  // A sound compound file with settings but no Molecules storage, which OpenMoleculesStorage
  // refuses.
  const std::string nomolecules = pack("nomolecules", {{"Document", cards({settings({1, 1, 1, 1})})}});
  for (const std::string& path : {t.path + "/x.orvane", t.path + "/cut.orvane", nomolecules,
                                  t.path + "/missing.orvane"}) {
    MessageBoxScript boxes;
    boxes.answer(win::IDOK);
    EXPECT_EQ(Open(path), nullptr) << path;
    ASSERT_EQ(boxes.boxes().size(), 1u) << path;
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot open the Document.");
    EXPECT_EQ(boxes.boxes()[0].flags, win::MB_ICONERROR);
    // A refused file must not leave a half-read document in the application's list.
    EXPECT_TRUE(app->GetDocuments().empty()) << path;
  }
  // The attempt to open a damaged file must not change it.
  EXPECT_EQ(read_file(t.path + "/cut.orvane"), bytes.substr(0, 1000));

  // A molecule card claiming 0x7FFFFFFF atoms: an empty molecule named by
  // its storage, and the reason in the error log.
  dz::CCard card;
  card.Start(dz::CCard::kMoleculeTag);
  card.PutInteger(1);
  // The card carries a name of its own, so the name Bad found below shows that it came from the
  // storage and not from the damaged card.
  for (const char* s : {"Claimed", "", ""}) card.PutString(s);
  for (int i = 0; i < 5; ++i) card.PutInteger(0);
  // 0x7FFFFFFF is 2147483647, and the card ends right after it with no atom data. The count has to
  // be checked against what the card holds before it is used.
  card.PutInteger(0x7FFFFFFF);
  const std::string path = pack("claims", {{"Molecules/Bad/Molecule", cards({card})},
                                           {"Molecules/Good/Input", read_file(EXAMPLES_DIR "/water.ovinput")}});
  const dz::CStream& log = dz::errorLog;
  // The log may hold text from before, so its size is noted and only what the opening adds is
  // compared.
  const size_t logged = static_cast<size_t>(log.GetSize());
  bt::CArborDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(names(*doc), (std::vector<std::string>{"Bad", "Good"}));
  EXPECT_EQ(doc->m_molecules[0]->NumberOfAtoms(), 0);
  // One damaged molecule does not keep the next from being read.
  EXPECT_EQ(doc->m_molecules[1]->NumberOfAtoms(), 3);
  const std::string text(log.GetStringPtr() + logged, static_cast<size_t>(log.GetSize()) - logged);
  EXPECT_EQ(text, "Molecule Bad: damaged molecule card: the atom count 2147483647 does not fit in the card\n");
}
