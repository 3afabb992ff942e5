// The storage functions and a molecule's storage in the document file, read
// back by olefile (an independent reader) and by orvdoc.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "outside/davizo/davizo_test_support.h"
#include "outside/davizo/docstorage.h"
#include "outside/davizo/molecule.h"
#include "platform/storage/storage.h"

namespace dz = ov::davizo;
namespace st = ov::platform::storage;
using davizo_test::read_file;
using davizo_test::run_command;
using davizo_test::scratch_folder;
using davizo_test::write_file;

namespace {

// Read twice: once to build the packed document and once to compare with the Input stream olefile
// writes out after a save.
const std::string kWaterInput = std::string(EXAMPLES_DIR) + "/water.ovinput";

// A document packed by orvdoc from a folder holding Molecules/Water/Input
// (examples/water.ovinput) and an Output beside it.
std::string water_document(const std::string& folder) {
  const std::string tree = folder + "/tree";
  write_file(tree + "/Molecules/Water/Input", read_file(kWaterInput));
  write_file(tree + "/Molecules/Water/Output", "job text\n");
  const std::string doc = folder + "/water.orvane";
  // ASSERT_* returns void, so a helper that returns a string has to use EXPECT. After a failed
  // pack the path still goes back, and the caller's own checks have to stop the test.
  EXPECT_EQ(run_command(std::string("'") + ORVDOC_PATH + "' pack '" + tree + "' '" + doc + "'").status, 0);
  return doc;
}

TEST(StorageFile, IsStorageFileTellsDocumentsFromOtherFiles) {
  const std::string dir = scratch_folder();
  const std::string doc = water_document(dir);
  write_file(dir + "/text.txt", "RHF STO-3G\nWater\n");
  write_file(dir + "/empty", "");
  // Only the first eight bytes of a document with nothing behind them; the expected 1 shows that a
  // matching start is not enough.
  write_file(dir + "/signature", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  // want is the return value itself, where 0 means a document and 1 means anything else, including
  // a missing file.
  const struct {
    std::string path;
    int want;
  } cases[] = {{doc, 0}, {dir + "/text.txt", 1}, {dir + "/missing.orvane", 1}, {dir + "/empty", 1},
               {dir + "/signature", 1}};
  for (const auto& c : cases) EXPECT_EQ(dz::IsStorageFile(c.path), c.want) << c.path;

  // A document held open (and locked) by another holder is still one.
  dz::StoragePtr open = dz::OpenStorage(doc);
  ASSERT_TRUE(open);
  EXPECT_EQ(dz::IsStorageFile(doc), 0);
}

TEST(StorageFile, OpenCreateStorageNeverOverwritesAFile) {
  const std::string dir = scratch_folder();
  const std::string text = dir + "/notes.orvane";
  write_file(text, "not a document\n");
  EXPECT_FALSE(dz::OpenCreateStorage(text));
  // The null result alone would not show that the file survived, so its text is read back as well.
  EXPECT_EQ(read_file(text), "not a document\n");

  const std::string doc = water_document(dir);
  dz::StoragePtr root = dz::OpenCreateStorage(doc);
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->storage().writable());
  EXPECT_EQ(dz::GetStorageName(root), doc);
  dz::StoragePtr molecules = dz::OpenCreateStorage("Molecules", root);
  ASSERT_TRUE(molecules);
  EXPECT_TRUE(dz::OpenStorage("Water", molecules));
  // A stream of the name is not replaced by a storage.
  dz::StoragePtr water = dz::OpenStorage("Water", molecules);
  EXPECT_FALSE(dz::OpenCreateStorage("Input", water));
  EXPECT_TRUE(water->storage().open_stream("Input", st::Access::Read));
  // Every handle on this document is dropped before the next one is made.
  root.reset();
  molecules.reset();
  water.reset();

  const std::string fresh = dir + "/fresh.orvane";
  dz::StoragePtr created = dz::OpenCreateStorage(fresh);
  ASSERT_TRUE(created);
  // created is still open and the test has not called commit, so the new file must count as a
  // document from the moment it is made.
  EXPECT_EQ(dz::IsStorageFile(fresh), 0);
}

TEST(StorageFile, DeleteStorageRemovesAMoleculeStorage) {
  const std::string dir = scratch_folder();
  const std::string doc = water_document(dir);
  {
    // The handles live only in this block, so the document is closed before orvdoc opens the file
    // below.
    dz::StoragePtr root = dz::OpenStorage(doc);
    dz::StoragePtr molecules = dz::OpenStorage("Molecules", root);
    ASSERT_TRUE(molecules);
    EXPECT_TRUE(dz::DeleteStorage(molecules, "water"));  // names match without regard to case
    // The first call already removed it under another spelling, so a second delete finds nothing
    // and has to say so.
    EXPECT_FALSE(dz::DeleteStorage(molecules, "Water"));
    ASSERT_EQ(root->storage().commit(), st::Status::Ok);
  }
  // Only the empty Molecules storage may remain: deleting Water takes its Input and Output streams
  // along.
  EXPECT_EQ(run_command(std::string("'") + ORVDOC_PATH + "' list '" + doc + "'").lines,
            std::vector<std::string>{"Molecules/"});
}

// The fields the molecule card must keep, compared bit for bit.
void expect_same_atoms(const dz::CMolecule& a, const dz::CMolecule& b) {
  // A failed ASSERT leaves this helper, not the calling test; here it keeps the loop from indexing
  // past the shorter molecule.
  ASSERT_EQ(a.NumberOfAtoms(), b.NumberOfAtoms());
  for (int i = 0; i < a.NumberOfAtoms(); ++i) {
    const dz::CAtom &x = a.GetAtom(i), &y = b.GetAtom(i);
    EXPECT_EQ(x.z, y.z) << i;
    // memcmp tells 0.0 from -0.0 and accepts equal NaN patterns, neither of which == would do.
    EXPECT_EQ(std::memcmp(x.xyz, y.xyz, sizeof x.xyz), 0) << i;
    EXPECT_EQ(x.label, y.label) << i;
    EXPECT_EQ(std::memcmp(&x.electrostatic, &y.electrostatic, sizeof(double)), 0) << i;
    EXPECT_EQ(std::memcmp(&x.mulliken, &y.mulliken, sizeof(double)), 0) << i;
    EXPECT_EQ(std::memcmp(&x.npa, &y.npa, sizeof(double)), 0) << i;
  }
}

TEST(MoleculeStorage, PutThenGetKeepsTheMoleculeAndLeavesTheJobStreams) {
  const std::string dir = scratch_folder();
  const std::string doc = water_document(dir);
  // Declared outside the block because its atoms are compared with the reloaded molecule after the
  // document has been closed and opened again.
  dz::CMolecule saved("Water");
  {
    dz::StoragePtr root = dz::OpenStorage(doc);
    dz::StoragePtr water = dz::OpenStorage("Water", dz::OpenStorage("Molecules", root));
    ASSERT_TRUE(water);
    // Only Input so far: the molecule comes from the job input.
    ASSERT_EQ(saved.GetFromStorage(water), dz::kOk);
    EXPECT_EQ(saved.NumberOfAtoms(), 3);
    EXPECT_EQ(saved.GetTitle(), "Water");
    EXPECT_EQ(saved.GetKeywords(), "RHF STO-3G");

    saved.SetName("Wet water");
    ASSERT_TRUE(saved.AddBond(0, 1, 1));
    ASSERT_TRUE(saved.AddBond(0, 2, 1));
    dz::CAtom extra;
    extra.z = 1;
    extra.xyz[0] = 0.1;  // not a short decimal: its bits must survive
    extra.xyz[1] = -1.0 / 3.0;
    extra.xyz[2] = 1e-300;
    extra.label = "H\xC3\xA9";
    // npa stays unset on this atom, and the last check of the test expects that unset value to
    // come back as infinity.
    extra.electrostatic = -0.417;
    extra.mulliken = 0.25;
    saved.AddAtom(extra);
    saved.SetState(0x2000000);
    // Bit 34 lies beyond 32 bits: a card that kept only the low half would give back 1 instead of
    // 0x400000001.
    saved.SetShow(0x400000001ull);  // Wire and ribbons (bit 34)
    saved.SetCharge(-1);
    saved.SetMultiplicity(2);
    ASSERT_EQ(saved.PutToStorage(water), dz::kOk);
    EXPECT_EQ(saved.GetModified(), 0u);
    EXPECT_EQ(saved.GetStorage(), water);  // kept open until Release
    // The save only reaches the document in memory; without this commit olefile and the second
    // open below would see the old contents.
    ASSERT_EQ(root->storage().commit(), st::Status::Ok);
    // Lets go of the storage that PutToStorage kept, which would otherwise hold the document open
    // past the block. The atoms must stay in saved, since they are compared below.
    saved.Release();
  }

  const std::string out = dir + "/ole";
  const auto listing = run_command(std::string("/usr/bin/python3 '") + OLEFILE_DUMP + "' '" + doc + "' '" + out + "'");
  ASSERT_EQ(listing.status, 0);
  // Matches the start of a line only, so whatever follows the path is ignored. The space that ends
  // each prefix stops "Molecule " from matching a longer name.
  const auto listed = [&](const std::string& prefix) {
    for (const std::string& l : listing.lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(listed("S Molecules/Water/Molecule "));
  EXPECT_TRUE(listed("S Molecules/Water/Input "));
  // The save adds the Molecule stream beside the job's streams and must leave their bytes alone.
  EXPECT_EQ(read_file(out + "/Molecules/Water/Input"), read_file(kWaterInput));
  EXPECT_EQ(read_file(out + "/Molecules/Water/Output"), "job text\n");

  dz::CMolecule back("Water");
  dz::StoragePtr root = dz::OpenStorage(doc);
  ASSERT_EQ(back.GetFromStorage(dz::OpenStorage("Water", dz::OpenStorage("Molecules", root))), dz::kOk);
  // Only the card holds this name, so it shows that the load used the Molecule stream and not
  // Input, which is still there. The storage name is kept apart and does not follow the rename.
  EXPECT_EQ(back.GetName(), "Wet water");
  EXPECT_EQ(back.GetStorageName(), "Water");
  expect_same_atoms(saved, back);
  // ASSERT, because GetBond(1) below needs the second bond to exist.
  ASSERT_EQ(back.NumberOfBonds(), 2);
  EXPECT_EQ(back.GetBond(1).a, 0);
  EXPECT_EQ(back.GetBond(1).b, 2);
  EXPECT_EQ(back.GetState(), 0x2000000);
  EXPECT_EQ(back.GetShow(~0ull), 0x400000001ull);
  EXPECT_EQ(back.GetCharge(), -1);
  EXPECT_EQ(back.GetMultiplicity(), 2);
  EXPECT_EQ(back.GetTitle(), "Water");
  EXPECT_EQ(back.GetKeywords(), "RHF STO-3G");
  // Index 3 is the atom added by hand, after the three atoms of water.
  EXPECT_TRUE(std::isinf(back.GetAtomNPA(3)));
}

TEST(MoleculeStorage, AReadOnlyDocumentRefusesTheSave) {
  const std::string dir = scratch_folder();
  const std::string doc = water_document(dir);
  // Makes the attempt to open for writing fail, so OpenStorage has to fall back to a read-only
  // document without any change to the file's permissions.
  st::hooks::set_write_open([](const std::string&) { return false; });
  dz::StoragePtr root = dz::OpenStorage(doc);
  // Cleared before the first ASSERT, which would leave the test at once and keep the hook set for
  // the tests that follow.
  st::hooks::set_write_open(nullptr);
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->storage().writable());
  dz::StoragePtr water = dz::OpenStorage("Water", dz::OpenStorage("Molecules", root));
  ASSERT_TRUE(water);
  EXPECT_FALSE(dz::OpenCreateStorage("Other", dz::OpenStorage("Molecules", root)));
  dz::CMolecule m("Water");
  ASSERT_EQ(m.GetFromStorage(water), dz::kOk);
  // Loading from the same storage has just worked, so the failure comes from the refused write
  // alone.
  EXPECT_EQ(m.PutToStorage(water), dz::kFailed);
}

TEST(MoleculeStorage, ADamagedMoleculeCardGivesAnEmptyMoleculeAndALogLine) {
  const std::string dir = scratch_folder();
  const std::string doc = water_document(dir);
  dz::StoragePtr root = dz::OpenStorage(doc);
  dz::StoragePtr water = dz::OpenStorage("Water", dz::OpenStorage("Molecules", root));
  ASSERT_TRUE(water);
  // A molecule card of 40 body bytes whose atom count claims 0x7FFFFFFF.
  dz::CCard card;
  card.Start(dz::CCard::kMoleculeTag);
  card.PutInteger(1);
  for (int i = 0; i < 3; ++i) card.PutString("");
  for (int i = 0; i < 5; ++i) card.PutInteger(0);
  // This is 2147483647, with no atom data behind it. A reader that took the count at its word
  // would try to make room for that many atoms.
  card.PutInteger(0x7FFFFFFF);
  ASSERT_EQ(card.GetLength(), 40u);
  {
    // The block closes the writer before GetFromStorage opens the same stream. No commit is
    // needed, as the reading goes through the same open document.
    dz::CStream s;
    ASSERT_TRUE(s.fopen(water, "Molecule", "wb"));
    ASSERT_TRUE(card.Write(s));
  }
  // The log is shared by the whole process and may hold lines from earlier tests, so only the text
  // after this length is searched.
  const size_t logged = davizo_test::error_log_text().size();
  dz::CMolecule m("Water");
  // Input is still intact beside the card, so the failure also shows that a damaged card is not
  // quietly replaced by the job input.
  EXPECT_EQ(m.GetFromStorage(water), dz::kFailed);
  EXPECT_EQ(m.NumberOfAtoms(), 0);
  const std::string log = davizo_test::error_log_text().substr(logged);
  EXPECT_NE(log.find("Molecule Water: damaged molecule card"), std::string::npos) << log;
  EXPECT_NE(log.find("2147483647"), std::string::npos) << log;
}

}  // namespace
