// Sheet entries split by Formula, the cell lists' edits and their card
// streams, and the molecule's own cells in its card and its storage.
#include "outside/davizo/cell_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/davizo/davizo_test_support.h"
#include "outside/davizo/molecule.h"
#include "platform/storage/storage.h"

namespace dz = ov::davizo;
namespace st = ov::platform::storage;
using davizo_test::scratch_folder;

namespace {

using Entries = std::vector<dz::CCellList::Entry>;

TEST(Formula, SplitsAnEntryAtItsFirstEqualsSign) {
  struct Case {
    std::string entry, name, rule;
  };
  // The cases cover a missing '=', a missing name, blanks on either side and a second '=' that
  // belongs to the rule.
  const Case cases[] = {
      {"E=@energy", "E", "=@energy"},
      {"3.5", "3.5", ""},
      {"=x", "", "=x"},
      {"  E  =x ", "E", "=x"},
      {"a=b=c", "a", "=b=c"},
      {"E=", "E", "="},
      {" = x\t", "", "= x"},
      {"  ", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Both strings start out filled, so a result left unwritten shows up where an empty one is
    // expected.
    std::string name = "stale", rule = "stale";
    dz::Formula(c.entry, name, rule);
    EXPECT_EQ(name, c.name) << '"' << c.entry << '"';
    EXPECT_EQ(rule, c.rule) << '"' << c.entry << '"';
  }
}

TEST(CellList, EntriesAreFoundWithoutCaseAndEditedInPlace) {
  dz::CCellList list;
  list.Add("E", "=@energy");
  list.Add("Dipole", "=@dipole");
  list.Insert(1, "Area", "=@area");
  // The list has 3 entries, so index 99 means the end. The order is now E, Area, Dipole, Last.
  list.Insert(99, "Last", "=1");
  EXPECT_EQ(list.GetSize(), 4);
  EXPECT_EQ(list.GetIndexByName("e"), 0);
  EXPECT_EQ(list.GetIndexByName("AREA"), 1);
  EXPECT_EQ(list.GetIndexByName("Volume"), -1);
  std::string rule;
  EXPECT_TRUE(list.GetRule("dipole", rule));
  EXPECT_EQ(rule, "=@dipole");
  EXPECT_FALSE(list.GetRule("Volume", rule));
  // Indexes outside the list give an empty string, on either side.
  EXPECT_EQ(list.GetName(7), "");
  EXPECT_EQ(list.GetRule(-1), "");

  EXPECT_TRUE(list.ReplaceName(0, "Energy"));
  EXPECT_TRUE(list.ReplaceRule(1, "=@cpkarea"));
  // Index 2 is the Dipole entry, moved up by the Area inserted before it.
  EXPECT_TRUE(list.ReplaceNameRule(2, "Mu", "=@dipole*2"));
  // With 4 entries, 4 is the first index out of range.
  EXPECT_FALSE(list.ReplaceRule(4, "=1"));
  EXPECT_TRUE(list.Remove("last"));
  EXPECT_FALSE(list.Remove("last"));
  // Three entries are left after the removal, so the former last index is now outside.
  EXPECT_FALSE(list.Remove(3));
  EXPECT_EQ(list.GetEntries(),
            (Entries{{"Energy", "", "=@energy"}, {"Area", "", "=@cpkarea"}, {"Mu", "", "=@dipole*2"}}));
  EXPECT_TRUE(list.Remove(0));
  EXPECT_EQ(list.GetName(0), "Area");
}

TEST(CellList, SetRuleReplacesAddsOrClearsAndClonesKeepTheOld) {
  dz::CCellList cells;
  cells.SetRule("E", "=3.5");
  cells.SetRule("e", "=4");  // the same cell
  cells.SetRule("X", "=1");
  cells.SetRule("x", "");  // cleared
  cells.SetRule("Missing", "");
  // The second SetRule matched "E" without regard to case: the rule is the new one, the spelling
  // the first one. Neither X nor Missing leaves an entry with an empty rule behind.
  EXPECT_EQ(cells.GetEntries(), (Entries{{"E", "", "=4"}}));
  cells.CloneRule("E", "Energy");
  cells.CloneRule("Nothing", "Other");
  EXPECT_EQ(cells.GetEntries(), (Entries{{"E", "", "=4"}, {"Energy", "", "=4"}}));

  // Summary cells: (column, row) -> rule, apart from plain entries.
  dz::CCellList summary;
  summary.SetRule("E", "Totals", "=@sum");
  summary.SetRule("E", "Mean", "=@average");
  // Column and row both match the first entry apart from case, so its rule is replaced and no
  // third entry is made.
  summary.SetRule("e", "TOTALS", "=@sum(E)");
  // A lookup by name alone asks for an empty row, which no summary cell has.
  EXPECT_EQ(summary.GetIndexByName("E"), -1);
  EXPECT_EQ(summary.GetIndexByName("E", "Mean"), 1);
  std::string rule;
  EXPECT_TRUE(summary.GetRule("E", "totals", rule));
  EXPECT_EQ(rule, "=@sum(E)");
  summary.CloneRuleByTitle("Totals", "E", "Energy");
  summary.CloneRuleByLabel("E", "Mean", "Average");
  summary.CloneRuleByLabel("E", "Nowhere", "Else");
  // The clones were appended behind the two cells, so clearing (E, Mean) takes out the second of
  // four entries and the Average copied from it stays with its own rule.
  summary.SetRule("E", "Mean", "");
  EXPECT_EQ(summary.GetEntries(), (Entries{{"E", "Totals", "=@sum(E)"},
                                           {"Energy", "Totals", "=@sum(E)"},
                                           {"E", "Average", "=@average"}}));
}

class CellListStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dz::OpenCreateStorage(scratch_folder() + "/cells.orvane");
    ASSERT_TRUE(root);
  }
  // The hook is shared by the whole process. It is taken away here and not in the test, so that a
  // failed assertion cannot leave it set for the next one.
  void TearDown() override { dz::hooks::set_cell_list_put(nullptr); }
  // Reads a whole stream as raw bytes, past the card layer, so that the layout can be compared and
  // cut up.
  std::string stream_bytes(const std::string& name) {
    dz::CStream in;
    EXPECT_TRUE(in.fopen(root, name, "rb"));
    std::string bytes(static_cast<size_t>(in.GetSize()), '\0');
    in.Read(bytes.data(), bytes.size());
    return bytes;
  }
  // Replaces a stream by raw bytes. This lets a test store streams that PutToStorage would not
  // write.
  void put_stream(const std::string& name, const std::string& bytes) {
    dz::CStream out;
    ASSERT_TRUE(out.fopen(root, name, "wb"));
    ASSERT_TRUE(out.WriteString(bytes));
  }
  dz::StoragePtr root;
};

TEST_F(CellListStorage, OneCardPerEntryAndTheEndCard) {
  dz::CCellList list;
  list.SetStorageName("Calculator");
  list.SetRule("E", "Totals", "=@sum");
  // Add keeps an entry with an empty rule, which SetRule would not. Its rule is stored as a length
  // of 0.
  list.Add("A", "");
  ASSERT_EQ(list.PutToStorage(root), dz::kOk);
  // Header (tag, body length), then the strings as 32-bit length and bytes.
  const std::string want = std::string("\x70\x01\x00\xBD\x18\x00\x00\x00", 8) + std::string("\x01\x00\x00\x00", 4) +
                           "E" + std::string("\x05\x00\x00\x00", 4) + "=@sum" + std::string("\x06\x00\x00\x00", 4) +
                           "Totals" + std::string("\x70\x01\x00\xBD\x09\x00\x00\x00", 8) +
                           std::string("\x01\x00\x00\x00", 4) + "A" + std::string(4, '\0') +
                           std::string("\xFF\xFF\xFF\xBD\x00\x00\x00\x00", 8);
  // The first body is 4+1 + 4+5 + 4+6 = 24 bytes (0x18). The second has no row and takes 4+1 + 4 =
  // 9. The end card is a bare header.
  EXPECT_EQ(stream_bytes("Calculator"), want);

  dz::CCellList back;
  back.SetStorageName("Calculator");
  // An entry that the read must throw away.
  back.Add("Stale", "=0");
  ASSERT_EQ(back.GetFromStorage(root), dz::kOk);
  EXPECT_EQ(back, list);
  EXPECT_EQ(back.GetRow(0), "Totals");
  // The second card has no third field, so the row stays empty.
  EXPECT_EQ(back.GetRow(1), "");
}

TEST_F(CellListStorage, ReadersTakeWhatTheStreamHolds) {
  dz::CCellList list;
  list.SetStorageName("Titles");
  list.Add("E", "=@energy");
  list.Add("M", "=@weight");
  ASSERT_EQ(list.PutToStorage(root), dz::kOk);
  const std::string whole = stream_bytes("Titles");
  // The end card is the last 8 bytes, a header without a body.
  const std::string end(whole.substr(whole.size() - 8));
  std::string other(8, '\0');  // a card of another tag, no body
  // These bytes make the tag 0xBD000140; the length stays 0, so the next header follows at once.
  other[0] = 0x40, other[1] = 0x01, other[3] = static_cast<char>(0xBD);
  const size_t first = 8 + 4 + 1 + 4 + 8;  // the E card
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    Entries entries;
  };
  const Entries both = {{"E", "", "=@energy"}, {"M", "", "=@weight"}};
  // The cuts use the 25 bytes of the E card. Cutting at 25 + 5 leaves a partial header, which
  // fails the read but keeps E. The end card put after E hides the M card behind it. An empty
  // stream is a clean end and so a valid empty list.
  const Case cases[] = {
      {"without the end card", whole.substr(0, whole.size() - 8), dz::kOk, both},
      {"another card between", whole.substr(0, first) + other + whole.substr(first), dz::kOk, both},
      {"nothing after the end card is read", whole.substr(0, first) + end + whole.substr(first), dz::kOk,
       {both[0]}},
      {"cut inside the second card", whole.substr(0, first + 5), dz::kFailed, {both[0]}},
      {"an empty stream", "", dz::kOk, {}},
  };
  for (const Case& c : cases) {
    put_stream("Titles", c.bytes);
    dz::CCellList back;
    back.SetStorageName("Titles");
    EXPECT_EQ(back.GetFromStorage(root), c.result) << c.what;
    EXPECT_EQ(back.GetEntries(), c.entries) << c.what;
  }
  dz::CCellList missing;
  missing.SetStorageName("Labels");
  missing.Add("Stale", "=0");
  EXPECT_EQ(missing.GetFromStorage(root), dz::kFailed);
  // The stale entry is gone although nothing was read, because the list is cleared before the
  // stream is opened.
  EXPECT_EQ(missing.GetSize(), 0);

  // The hook goes by the storage name, so only this list's write is refused.
  dz::hooks::set_cell_list_put([](const dz::CCellList& l) { return l.GetStorageName() != "Titles"; });
  EXPECT_EQ(list.PutToStorage(root), dz::kFailed);
}

TEST(MoleculeCells, TheCardCarriesThemAndOlderCardsReadWithout) {
  dz::CMolecule m("Water");
  m.AddAtom(dz::CAtom{8, {0, 0, 0.117}, "O"});
  m.GetCells().SetRule("E", "=3.5");
  m.GetCells().SetRule("Note", "='wet'");
  dz::CStream s;
  s.OpenMemory();
  ASSERT_TRUE(m.PutToStream(s));
  s.Rewind();
  dz::CMolecule back("x");
  ASSERT_EQ(back.GetFromStream(s), dz::kOk);
  EXPECT_EQ(back.GetCells(), m.GetCells());
  // The card holds only the count, names and rules of the cells; the storage name comes from the
  // molecule itself.
  EXPECT_EQ(back.GetCells().GetStorageName(), "Cells");

  // The same card without the trailing count (as written before molecules
  // had cells) reads with no cells; a count larger than the card is refused
  // before anything is made, and only the cells are dropped.
  dz::CMolecule plain("Plain");
  plain.AddAtom(dz::CAtom{1, {0, 0, 0}, "H"});
  dz::CStream p;
  p.OpenMemory();
  ASSERT_TRUE(plain.PutToStream(p));
  std::string card(p.GetStringPtr(), static_cast<size_t>(p.GetSize()));
  // Writes the length of the shortened body into bytes 4 to 7 of the header, low byte first. With
  // the old length the card would claim more than the stream holds, and the read would fail before
  // it came to the cells.
  const auto set_length = [](std::string& c) {
    const uint32_t n = static_cast<uint32_t>(c.size() - 8);
    for (int i = 0; i < 4; ++i) c[4 + i] = static_cast<char>(n >> (8 * i));
  };
  // After the bonds: the cell count, the mode count, and the atom marks (a
  // count and four words for the one atom).
  const size_t trailing = 4 + 4 + 4 + 16;
  // Dropping these 28 bytes ends the card right after the bonds.
  std::string older = card.substr(0, card.size() - trailing);
  set_length(older);
  // The count is 0x7FFFFFFF with no bytes behind it, so the room for entries is 0 and the count is
  // refused at once.
  std::string huge = card.substr(0, card.size() - trailing) + std::string("\xFF\xFF\xFF\x7F", 4);
  set_length(huge);
  // Both cards read well, and only the log tells them apart: a missing count is accepted silently,
  // a refused one adds to the error log.
  for (const auto& [bytes, logs] : {std::pair{older, false}, std::pair{huge, true}}) {
    dz::CStream in;
    ASSERT_TRUE(in.fopen(bytes.data(), "rb", bytes.size()));
    dz::CMolecule m2("y");
    // A cell set before the read must be gone after it, even when the card brings no cells.
    m2.GetCells().SetRule("Stale", "=1");
    // The log may hold older text, so only its growth during this read is looked at.
    const size_t logged = davizo_test::error_log_text().size();
    ASSERT_EQ(m2.GetFromStream(in), dz::kOk);
    EXPECT_EQ(m2.NumberOfAtoms(), 1);
    EXPECT_EQ(m2.GetCells().GetSize(), 0);
    EXPECT_EQ(davizo_test::error_log_text().size() > logged, logs);
  }
}

TEST(MoleculeCells, TheStorageKeepsThemInCellsAndAReadMoleculeIsNotModified) {
  const std::string doc = scratch_folder() + "/m.orvane";
  dz::StoragePtr root = dz::OpenCreateStorage(doc);
  // The molecule gets a storage of its own, "W", inside the storage "Molecules" of the document.
  dz::StoragePtr w = dz::OpenCreateStorage("W", dz::OpenCreateStorage("Molecules", root));
  ASSERT_TRUE(w);
  dz::CMolecule m("W");
  m.AddAtom(dz::CAtom{8, {0, 0, 0}, "O"});
  m.GetCells().SetRule("E", "=3.5");
  ASSERT_EQ(m.PutToStorage(w), dz::kOk);
  // A successful save leaves no modified marks.
  EXPECT_EQ(m.GetModified(), 0u);
  // A bare list reads the stream directly, which shows that the cells are stored on their own as
  // well as in the card.
  dz::CCellList stored;
  stored.SetStorageName("Cells");
  ASSERT_EQ(stored.GetFromStorage(w), dz::kOk);
  EXPECT_EQ(stored, m.GetCells());

  // The stream "Cells" is the storage's list, even where the card differs.
  dz::CCellList other;
  other.SetStorageName("Cells");
  other.SetRule("E", "=7");
  // Only the stream is overwritten. The card still says "=3.5" and the stream "=7", so the read
  // below shows which of the two counts.
  ASSERT_EQ(other.PutToStorage(w), dz::kOk);
  dz::CMolecule back("W");
  ASSERT_EQ(back.GetFromStorage(w), dz::kOk);
  EXPECT_EQ(back.GetCells(), other);
  // Taking over the cells from the stream must not count as an edit.
  EXPECT_EQ(back.GetModified(), 0u);

  // Without "Cells" the card's cells stay.
  ASSERT_EQ(w->storage().remove("Cells"), st::Status::Ok);
  dz::CMolecule card("W");
  ASSERT_EQ(card.GetFromStorage(w), dz::kOk);
  EXPECT_EQ(card.GetCells(), m.GetCells());

  dz::hooks::set_molecule_put([](const dz::CMolecule& x) { return x.GetName() != "W"; });
  EXPECT_EQ(m.PutToStorage(w), dz::kFailed);
  // This hook is shared too; left in place it would refuse other molecules named "W".
  dz::hooks::set_molecule_put(nullptr);
}

}  // namespace
