// Opening and importing: file types by name and contents, foreign files
// through the import plug-in, the PDB loading dialog, reaction databases,
// Append and the reload after a job.  Fixtures are small and hand-made, or
// made by Debian's obabel (outside/qvext/testdata) and orvdoc.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/io/testing/io_test_support.h"
#include "benchtop/io/import_plugin.h"
#include "benchtop/io/open_import.h"
#include "outside/davizo/stream.h"
#include "platform/storage/storage.h"
#include "platform/storage/storage_test_support.h"
#include "platform/window/controls.h"
#include "platform/window/message_box.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace st = ov::platform::storage;
namespace win = ov::platform::window;
using ov::testing::MessageBoxScript;
using ov::testing::read_file;
using ov::testing::shell_output;
using ov::testing::write_file;

namespace {

// The tests open or append small files through a real application object and check the resulting
// documents, names, atoms and message boxes. The fixture starts each test without a plug-in, and
// tests that need one load it themselves. Two settings are program-wide, the plug-in and the PDB
// dialog's hook, so the fixture puts both back afterwards. Files are written below the test's own
// directory or taken from the test data folders.
const std::string kForeign = QVEXT_TESTDATA;
// Keyword, title and charge lines, then three atoms and the block end: the smallest shape that
// type_by_contents takes for a job input. The same coordinates are expected from the foreign water
// files.
const char* const kWaterInput = "RHF STO-3G\nWater\n0 1\nO 0.0 0.0 0.1173\nH 0.0 0.7572 -0.4692\nH 0.0 -0.7572 -0.4692\nENDCART\n";

const std::string kFivePdb = std::string(IO_TESTDATA) + "/five.pdb";

class Importing : public benchtop_test::Application {
 protected:
  void SetUp() override {
    Application::SetUp();
    bt::UseImportPlugin("");  // none, unless a test loads one
  }
  // The hook must go before the next test: the lambdas set here capture locals by reference, which
  // are dead once the test body has returned.
  void TearDown() override {
    bt::hooks::set_pdb_model_loaded(nullptr);
    bt::UseImportPlugin("");
    Application::TearDown();
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = t.path + "/" + name;
    write_file(path, bytes);
    return path;
  }
  // A document packed by orvdoc from streams by path ("Molecules/W/Input").
  std::string pack(const std::string& name, const std::map<std::string, std::string>& streams) {
    return benchtop_io_test::pack_document(t.path + "/tree-" + name, t.path + "/" + name, streams);
  }
  // Null both when the open fails and when the result is not a CArborDoc, so tests check it before
  // use.
  bt::CArborDoc* Open(const std::string& path) { return dynamic_cast<bt::CArborDoc*>(app->OpenDocumentFile(path)); }
};

// Each case sets one rule of the detection against its neighbour: comment and empty lines before
// the keyword, an early ENDPAR, a MOL2 mark after an ATOM line, and both sides of the fixed column
// limits.
TEST_F(Importing, TypesByNameAndContents) {
  // A fixed seed gives the same bytes on every run, so a noise file cannot match a format by
  // chance on one run and not on another.
  std::mt19937 random(92);
  std::string noise(300, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string input = kWaterInput;
  std::string crlf;
  // The same input with CR LF line ends; the type must not change, since read_lines drops the CR
  // too.
  for (char c : input) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // 65 atoms, one more than the fixed column test accepts.
  std::string many = "x\n 65    2 0\n";
  const struct {
    const char* name;
    std::string bytes;
    int type;
  } cases[] = {
      {"comments.txt", "C a comment\n\nc another\n" + input, bt::kInputFileType},
      {"crlf.txt", crlf, bt::kInputFileType},
      {"zmatrix.txt", "RHF\nt\n0 1\nO\nH 1 0.96\nENDZMA\n", bt::kUnrecognisedType},
      {"param.txt", "RHF\nt\n0 1\nO 0 0 0\nENDPAR\nENDCART\n", bt::kUnrecognisedType},
      {"sybyl.txt", "3 MOL\nwater\n", bt::kSybylMolType},
      {"sybyl-lower.txt", "12 mol x\n", bt::kSybylMolType},
      {"mol2.txt", "ATOM      1  O\n@<TRIPOS>MOLECULE\nw\n", bt::kSybylMol2Type},
      {"fixed.txt", "title\n  3    2 0\n", bt::kFixedColumnType},
      {"fixed65.txt", many, bt::kUnrecognisedType},
      {"fixed-last5.txt", "t\n  3    2 5\n", bt::kUnrecognisedType},
      {"pdb.txt", "REMARK x\nHETATM    1  O   HOH     1       0.000   0.000   0.000\n", bt::kPdbType},
      {"atom-lower.txt", "atom      1  O\n", bt::kPdbType},
      {"x.db", noise, bt::kReactionDatabaseType},
      {"X.DB", noise, bt::kReactionDatabaseType},
      {"empty.txt", "", bt::kUnrecognisedType},
      {"noise.bin", noise, bt::kUnrecognisedType},
  };
  // The noise is given as x.db and as noise.bin: by its name the first is a reaction database,
  // while the second goes by contents and is unrecognised.
  for (const auto& c : cases) EXPECT_EQ(bt::CArborDoc::GetImportFileType(file(c.name, c.bytes)), c.type) << c.name;
  EXPECT_EQ(bt::CArborDoc::GetImportFileType(t.path + "/missing.txt"), bt::kUnrecognisedType);
  // A document under a foreign extension: the storage check finds it, not the name.
  const std::string doc = pack("x.dat", {{"Molecules/W/Input", kWaterInput}});
  EXPECT_EQ(bt::CArborDoc::GetImportFileType(doc), bt::kDocumentFileType);
  EXPECT_EQ(bt::CArborDoc::GetImportFileType(kForeign + "/water.mol2"), bt::kSybylMol2Type);
  EXPECT_EQ(bt::CArborDoc::GetImportFileType(kForeign + "/water.pdb"), bt::kPdbType);
}

// The PDB file serves as a probe: it has the plug-in type only while a valid plug-in claims it,
// and falls back to its contents otherwise.
TEST_F(Importing, ThePluginIsAskedFirstAndOnlyWhenWhole) {
  const std::string pdb = kForeign + "/water.pdb";
  bt::UseImportPlugin(EVERY_FILE_PLUGIN);
  EXPECT_TRUE(bt::GetImportPlugin().IsValid());
  EXPECT_EQ(bt::CArborDoc::GetImportFileType(pdb), bt::kPluginFormatType);
  bt::UseImportPlugin(EVERY_FILE_NO_CLOSE_PLUGIN);
  EXPECT_FALSE(bt::GetImportPlugin().IsValid());
  // A library that loads but lacks a needed function sets the error flag; a path with no library,
  // tried below, leaves it clear. Neither is valid.
  EXPECT_TRUE(bt::GetImportPlugin().m_bError);
  EXPECT_EQ(bt::CArborDoc::GetImportFileType(pdb), bt::kPdbType);
  bt::UseImportPlugin(t.path + "/none/libqvext.so");
  EXPECT_FALSE(bt::GetImportPlugin().IsValid());
  EXPECT_FALSE(bt::GetImportPlugin().m_bError);
  // Asking an absent plug-in must be harmless, because GetImportFileType asks before every other
  // check.
  EXPECT_EQ(bt::GetImportPlugin().GetType(pdb), 0);
  bt::UseImportPlugin(QVEXT_SO);
  EXPECT_TRUE(bt::GetImportPlugin().IsValid());
}

TEST_F(Importing, APluginThatWritesNoZeroIsCutAtTheLastByte) {
  bt::CImportPlugin plugin(FILL_ALL_PLUGIN);
  ASSERT_TRUE(plugin.IsValid());
  // Filled with x, so that the only zero strlen can meet is the one Read puts there. A size of
  // 500000 leaves 499999 characters, and 1024 leaves 1023.
  std::vector<char> text(500000, 'x'), name(1024, 'x');
  EXPECT_EQ(plugin.Read("any", text.data(), 500000, name.data(), 1024), 1);
  EXPECT_EQ(std::strlen(text.data()), 499999u);
  EXPECT_EQ(std::strlen(name.data()), 1023u);
  plugin.Close();
}

TEST_F(Importing, ForeignFilesOpenAsNewUnsavedDocuments) {
  bt::UseImportPlugin(QVEXT_SO);
  // Expected positions by atom, then x, y, z: oxygen first, then the two hydrogens.
  const double want[3][3] = {{0, 0, 0.1173}, {0, 0.7572, -0.4692}, {0, -0.7572, -0.4692}};
  const struct {
    const char* file;
    int type;
    // PDB coordinates have three decimals, so 0.1173 can come back as 0.117; that file gets the
    // wider tolerance.
    double tolerance;
  } cases[] = {{"water.mol2", bt::kSybylMol2Type, 1e-4}, {"water.pdb", bt::kPdbType, 1e-3},
               {"water.sdf", bt::kPluginFormatType, 1e-4}};
  for (const auto& c : cases) {
    const std::string path = kForeign + "/" + c.file;
    EXPECT_EQ(bt::CArborDoc::GetImportFileType(path), c.type) << c.file;
    bt::CArborDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr) << c.file;
    EXPECT_EQ(doc->GetName(), "water") << c.file;
    EXPECT_TRUE(doc->IsModified()) << c.file;
    // An empty path and base path together with the modified flag are what make the document new
    // and unsaved, not an open view of the foreign file.
    EXPECT_EQ(doc->GetPathName(), "") << c.file;
    EXPECT_EQ(doc->GetBasePath(), "") << c.file;
    ASSERT_EQ(doc->m_molecules.size(), 1u) << c.file;
    const dz::CMolecule& m = *doc->m_molecules[0];
    ASSERT_EQ(m.NumberOfAtoms(), 3) << c.file;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.GetAtom(i).xyz[k], want[i][k], c.tolerance) << c.file << i << k;
    // Each document is closed before the next file opens, so that water is free again as a
    // document name and all three rounds can expect it.
    doc->SetModifiedFlag(false);
    doc->OnCloseDocument();
  }
}

TEST_F(Importing, PluginMoleculesAreNamedByTitleOrNumber) {
  bt::UseImportPlugin(QVEXT_SO);
  bt::CArborDoc* doc = Open(kForeign + "/three.sdf");
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_molecules.size(), 3u);
  EXPECT_EQ(doc->m_molecules[0]->GetName(), "water");
  // The second molecule has no title and is number 000, not 001: titled molecules do not advance
  // the counter.
  EXPECT_EQ(doc->m_molecules[1]->GetName(), "Molecule000");
  EXPECT_EQ(doc->m_molecules[2]->GetName(), "Molecule001");
  EXPECT_EQ(doc->GetMolecule(), doc->m_molecules[0].get());
}

TEST_F(Importing, UnrecognisedAndEmptyImportsMakeNoDocument) {
  std::mt19937 random(11);
  std::string noise(300, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // Taken before the failures, to show that none of the three leaves a document behind in the
  // application.
  const size_t before = app->GetDocuments().size();
  {
    MessageBoxScript boxes;
    // One answer for each box the three failed opens will show.
    boxes.answer(win::IDOK).answer(win::IDOK).answer(win::IDOK);
    EXPECT_EQ(Open(file("noise.bin", noise)), nullptr);
    // The bare ATOM record is enough to make this a PDB file, but it gives no atoms, so the dialog
    // adds nothing and the import fails with the general message.
    EXPECT_EQ(Open(file("empty.pdb", "REMARK nothing\nATOM  \n")), nullptr);
    // The .db ending alone picks the importer; no record can be read from the text, so the failure
    // comes from the import and not from the type.
    EXPECT_EQ(Open(file("none.db", "not cards")), nullptr);
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(boxes.boxes()[0].text, "Unable to determine import file type.");
    EXPECT_EQ(boxes.boxes()[0].flags & win::MB_ICONMASK, win::MB_ICONERROR);
    EXPECT_EQ(boxes.boxes()[1].text, "Unable to import " + t.path + "/empty.pdb.");
    EXPECT_EQ(boxes.boxes()[2].text, "Unable to import " + t.path + "/none.db.");
    EXPECT_EQ(boxes.boxes()[2].flags & win::MB_ICONMASK, win::MB_ICONERROR);
  }
  EXPECT_EQ(app->GetDocuments().size(), before);
}

TEST_F(Importing, ThePdbDialogLoadsOneModelPerTurnAndCloses) {
  const std::string five = kFivePdb;
  std::vector<std::string> texts;
  bool checked = false;
  // Runs inside the modal loop, the only time the dialog's controls can be looked at, since the
  // dialog is gone when Open returns.
  bt::hooks::set_pdb_model_loaded([&](bt::CPdbLoadDlg& dialog, int count) {
    QDialog& d = bt::hooks::pdb_dialog_widget(dialog);
    texts.push_back(win::find_control<QLabel>(&d, 1477)->text().toStdString());
    // By the second model the bar has its real range; it is set from the total that the first
    // model brings.
    if (count == 2 && !checked) {
      checked = true;
      auto* bar = win::find_control<QProgressBar>(&d, 1475);
      EXPECT_EQ(bar->minimum(), 1);
      EXPECT_EQ(bar->maximum(), 5);
      EXPECT_EQ(bar->value(), 2);
      EXPECT_EQ(d.objectName(), "426");
      EXPECT_NE(win::find_control<QWidget>(&d, 1), nullptr);
    }
  });
  bt::CArborDoc* doc = Open(five);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_molecules.size(), 5u);
  EXPECT_EQ(texts.back(), "Loading model 5 of 5...");
  // One text for each model shows that the hook runs once per load and not again on the closing
  // turn.
  EXPECT_EQ(texts.size(), 5u);
  EXPECT_EQ(doc->GetMolecule(), doc->m_molecules[0].get());
  EXPECT_NEAR(doc->m_molecules[4]->GetAtom(0).xyz[2], 0.5, 1e-9);

  // The button after model 2 keeps two.
  bt::hooks::set_pdb_model_loaded([&](bt::CPdbLoadDlg& dialog, int count) {
    // The press comes from within the load of model 2, so the test covers the second look at the
    // done flag: no third model may follow.
    if (count == 2) bt::hooks::press_pdb_button(dialog);
  });
  bt::CArborDoc* two = Open(file("five-again.pdb", read_file(kFivePdb)));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->m_molecules.size(), 2u);
}

TEST_F(Importing, ReactionDatabasesReopenWithTheirAtoms) {
  const std::string path = t.path + "/x.db";
  {
    dz::CStream out;
    ASSERT_TRUE(out.fopen(path, "wb"));
    // Molecule i has i atoms, so the counts 1, 2 and 3 after reopening prove both the order and
    // the borders between records.
    for (int i = 1; i <= 3; ++i) {
      dz::CMolecule m("M" + std::to_string(i));
      for (int k = 0; k < i; ++k) {
        dz::CAtom a;
        a.z = 6;
        a.xyz[0] = k;
        m.AddAtom(a);
      }
      ASSERT_TRUE(m.PutToReactionDB(out));
    }
    // Closed, and checked, before the application opens the same path for reading.
    ASSERT_TRUE(out.fclose());
  }
  bt::CArborDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_molecules.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The names M1 to M3 given above are not used; the importer names molecules by their place,
    // from 000.
    EXPECT_EQ(doc->m_molecules[i]->GetName(), "Molecule00" + std::to_string(i));
    EXPECT_EQ(doc->m_molecules[i]->NumberOfAtoms(), i + 1);
  }
  EXPECT_EQ(doc->GetMolecule(), doc->m_molecules[0].get());
}

TEST_F(Importing, AppendRenamesTakenNamesAndRefusesWhatItCannotOpen) {
  const std::string other = pack("other.orvane", {{"Molecules/Water/Input", kWaterInput},
                                                  {"Molecules/Ammonia/Input",
                                                   "RHF\nAmmonia\n0 1\nN 0 0 0\nH 0 0.94 0.38\nENDCART\n"}});
  bt::CArborDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  // Lower case on purpose: the appended Water must still count as taken and become Water[1], while
  // Ammonia keeps its name.
  ASSERT_TRUE(doc->RenameActiveMolecule("water"));
  EXPECT_EQ(doc->ImportFile(other), 1);
  ASSERT_EQ(doc->m_molecules.size(), 3u);
  EXPECT_EQ(doc->m_molecules[1]->GetName(), "Water[1]");
  EXPECT_EQ(doc->m_molecules[2]->GetName(), "Ammonia");
  // After an append the last molecule is active, unlike an import into a new document, where it is
  // the first.
  EXPECT_EQ(doc->GetMolecule(), doc->m_molecules[2].get());
  EXPECT_EQ(doc->m_molecules[1]->NumberOfAtoms(), 3);
  EXPECT_TRUE(doc->IsModified());
  // Saved, the appended molecules get storages of their own (olefile).
  const std::string saved = t.path + "/appended.orvane";
  ASSERT_EQ(doc->OnSaveDocument(saved), bt::kDone);
  // Counts the storages directly below Molecules with a separate reader; a count of 3 means that
  // no two molecules were saved into one storage.
  const auto listing = shell_output("/usr/bin/python3 " OLEFILE_DUMP " '" + saved + "' | grep -c '^D Molecules/'");
  EXPECT_EQ(listing.out, "3\n");

  // Two different failures: text under a document's extension is not a storage and has no type,
  // while the packed file is a real document but lacks Molecules, so only the append itself can
  // refuse it.
  const std::string text = file("y.orvane", "just text\n");
  const std::string without = pack("nomol.orvane", {{"Other/S", "x"}});
  MessageBoxScript boxes;
  boxes.answer(win::IDOK).answer(win::IDOK);
  EXPECT_EQ(doc->ImportFile(text), 0);
  EXPECT_EQ(doc->ImportFile(without), 0);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, "Unable to determine import file type.");
  EXPECT_EQ(boxes.boxes()[1].text, "Cannot open the Document.");
  EXPECT_EQ(doc->m_molecules.size(), 3u);
}

TEST_F(Importing, ReloadRefreshesByStorageNameAndAppendsNewStorages) {
  const std::string path = pack("job.orvane", {{"Molecules/Water/Input", kWaterInput}});
  bt::CArborDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_molecules.size(), 1u);
  // The document lets go of the file before the block below opens it for writing, as a job would.
  doc->CloseStorage();
  {
    st::Storage root = st::open_document(path, st::Access::ReadWrite, false);
    ASSERT_TRUE(root);
    st::Storage molecules = root.open_storage("Molecules", st::Access::ReadWrite);
    ASSERT_TRUE(molecules);
    st::Storage extra = molecules.create_storage("Extra");
    ASSERT_TRUE(extra);
    auto in = extra.create_stream("Input");
    const std::string ammonia = "RHF\nExtra\n0 1\nN 0 0 0\nENDCART\n";
    ASSERT_TRUE(in && in->write(ammonia.data(), ammonia.size()));
    // The stream is released before the root is committed; the same is done with w below.
    in.reset();
    st::Storage water = molecules.open_storage("Water", st::Access::ReadWrite);
    auto w = water.create_stream("Input");
    // Only the oxygen's z differs, 0.2 for 0.1173, so the check after the reload can tell fresh
    // atoms from the old ones.
    const std::string moved = "RHF STO-3G\nWater\n0 1\nO 0.0 0.0 0.2\nH 0.0 0.7572 -0.4692\nH 0.0 -0.7572 -0.4692\nENDCART\n";
    ASSERT_TRUE(w && w->write(moved.data(), moved.size()));
    w.reset();
    ASSERT_EQ(root.commit(), st::Status::Ok);
  }
  EXPECT_EQ(doc->ReloadFromStorage(), bt::kDone);
  ASSERT_EQ(doc->m_molecules.size(), 2u);
  // Water stays at index 0 because it is refreshed in place; the new storage can only come after
  // it.
  EXPECT_EQ(doc->m_molecules[1]->GetName(), "Extra");
  EXPECT_EQ(doc->GetMolecule(), doc->m_molecules[1].get());
  EXPECT_DOUBLE_EQ(doc->m_molecules[0]->GetAtom(0).xyz[2], 0.2);

  doc->CloseStorage();
  std::remove(path.c_str());
  // With the file gone the reload fails at opening the storage, before the list is touched, so
  // both molecules remain.
  EXPECT_EQ(doc->ReloadFromStorage(), bt::kFailed);
  EXPECT_EQ(doc->m_molecules.size(), 2u);
}

}  // namespace
