// The molecule model: storage names, the display mask, geometry queries and
// the molecule card of card streams.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "outside/davizo/davizo_test_support.h"
#include "outside/davizo/molecule.h"
#include "platform/storage/storage.h"

namespace dz = ov::davizo;
using davizo_test::atom;

namespace {

// Puts the oxygen at index 0 and the hydrogens at 1 and 2, with bonds 0-1 and 0-2. The tests below
// count on this order, on the coordinates and on the totals of three atoms and two bonds.
void fill_water(dz::CMolecule& m) {
  m.AddAtom(atom(8, 0, 0, 0.117));
  m.AddAtom(atom(1, 0, 0.757, -0.468));
  m.AddAtom(atom(1, 0, -0.757, -0.468));
  m.AddBond(0, 1, 1);
  m.AddBond(0, 2, 1);
}

TEST(Molecule, StorageNamesFitTheDocumentFile) {
  const struct {
    std::string name, storage;
  } cases[] = {
      {"Water", "Water"},
      {"a/b\\c:d!e", "a_b_c_d_e"},
      {std::string(40, 'x'), std::string(31, 'x')},
      // 30 ASCII units and a character beyond the BMP (two units) do not fit.
      {std::string(30, 'y') + "\xF0\x9F\x98\x80", std::string(30, 'y')},
      {std::string(29, 'y') + "\xF0\x9F\x98\x80", std::string(29, 'y') + "\xF0\x9F\x98\x80"},
      {std::string(30, 'z') + "\xC3\xA9\xC3\xA9", std::string(30, 'z') + "\xC3\xA9"},
      {"bad\xFF" "byte", "bad_byte"},
  };
  // The cases pin a limit of 31 UTF-16 units that never splits a character: 29 + 2 = 31 keeps the
  // four-byte one whole, 30 + 2 = 32 drops it whole, and after 30 letters only the first of two
  // one-unit characters fits.
  for (const auto& c : cases) {
    dz::CMolecule m(c.name);
    EXPECT_EQ(m.GetName(), c.name);
    EXPECT_EQ(m.GetStorageName(), c.storage) << c.name;
    EXPECT_TRUE(ov::platform::storage::valid_name(m.GetStorageName())) << c.name;
  }
  // Whatever the bytes, the storage name is one the layer takes.
  std::mt19937 gen(87);
  for (int k = 0; k < 2000; ++k) {
    // Lengths run from 1 to 60, so names fall on both sides of the 31-unit limit; the fixed seed
    // gives the same names on each run.
    std::string name(1 + gen() % 60, ' ');
    // Bytes run from 1 to 255, which brings in control characters, separators and broken UTF-8,
    // but no zero byte.
    for (char& ch : name) ch = static_cast<char>(1 + gen() % 255);
    EXPECT_TRUE(ov::platform::storage::valid_name(dz::storage_name_for(name))) << k;
  }
  // SetName changes the display name only.
  dz::CMolecule m("Molecule001");
  m.SetName("Water");
  EXPECT_EQ(m.GetName(), "Water");
  EXPECT_EQ(m.GetStorageName(), "Molecule001");
}

TEST(Molecule, ShowMaskKeepsBothHalves) {
  dz::CMolecule m("m");
  const uint64_t ribbons = 1ull << 34;
  // Bit 0 lies in the low 32 bits and bit 34 in the high ones, so a mask narrowed to 32 bits
  // anywhere would lose the second.
  m.SetShow(0x1 | ribbons);
  EXPECT_NE(m.GetShow(ribbons), 0u);
  EXPECT_EQ(m.GetShow(0x2), 0u);
  EXPECT_EQ(m.GetShow(~0ull), 0x400000001ull);
  // Toggling 0x3 flips two bits in opposite directions: bit 0 was set and goes out, bit 1 was
  // clear and comes on, and bit 34 is left alone.
  m.ToggleShow(0x3);
  EXPECT_EQ(m.GetShow(~0ull), ribbons | 0x2);
  m.ClearShow(ribbons);
  EXPECT_EQ(m.GetShow(~0ull), 0x2u);
}

TEST(Molecule, GeometryQueries) {
  dz::CMolecule m("m");
  // The nines make sure that the zero centroid of an empty molecule is written by the call and not
  // left over.
  double c[3] = {9, 9, 9}, x[2], y[2], z[2];
  EXPECT_EQ(m.GetCentroid(c), 0);
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(m.GetBounds(x, y, z), -1);
  EXPECT_TRUE(std::isinf(m.GetAtomElectrostatic(0)));

  fill_water(m);
  EXPECT_EQ(m.GetCentroid(c), 3);
  // The centroid is the plain mean, not weighted by mass: (0.117 - 0.936) / 3 = -0.273. The return
  // value is the number of atoms averaged.
  EXPECT_NEAR(c[2], (0.117 - 2 * 0.468) / 3, 1e-15);
  EXPECT_EQ(m.GetBounds(x, y, z), 0);
  // Each bounds pair holds the minimum first, then the maximum.
  EXPECT_EQ(y[0], -0.757);
  EXPECT_EQ(y[1], 0.757);
  EXPECT_EQ(z[0], -0.468);
  EXPECT_EQ(z[1], 0.117);

  dz::CStatus s;
  // Set beforehand so that the 0 expected below shows GetStatus overwriting the field.
  s.busy = 1;
  m.SetState(0x1000000);
  m.GetStatus(s);
  EXPECT_EQ(s.atomCount, 3);
  EXPECT_EQ(s.state, 0x1000000);
  EXPECT_EQ(s.busy, 0);

  // A translation by (1, 2, 3) in row 3 and a swap of x and y.
  const double mat[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  // Points are row vectors multiplied from the left, so atom 1 at (0, 0.757, -0.468) becomes
  // (0.757 + 1, 0 + 2, -0.468 + 3). Read as column vectors, the same matrix would lose the
  // translation.
  m.DeltaRotateGlobal(mat);
  EXPECT_EQ(m.GetAtom(1).xyz[0], 0.757 + 1);
  EXPECT_EQ(m.GetAtom(1).xyz[1], 2.0);
  EXPECT_EQ(m.GetAtom(1).xyz[2], -0.468 + 3);
}

TEST(Molecule, BondsNeedTwoAtomsOfTheMolecule) {
  dz::CMolecule m("m");
  fill_water(m);
  // Refused are a bond from an atom to itself, an index one past the last atom (valid ones are 0
  // to 2) and a negative index. The count afterwards shows that none of them was stored.
  EXPECT_FALSE(m.AddBond(0, 0, 1));
  EXPECT_FALSE(m.AddBond(0, 3, 1));
  EXPECT_FALSE(m.AddBond(-1, 1, 1));
  EXPECT_EQ(m.NumberOfBonds(), 2);
}

TEST(MoleculeCard, AStreamOfMoleculesReadsBackCardByCard) {
  // The document's reader: read a card, step back over its header when it is
  // a molecule card, and let the molecule read it.
  dz::CStream s;
  s.OpenMemory();
  dz::CMolecule water("Water"), empty("Empty");
  fill_water(water);
  water.SetTitle("Water title");
  water.SetKeywords("C OPT\nRHF STO-3G");
  dz::CCard other;
  // A card with a foreign tag sits between the two molecules, so the loop below has to pass over
  // it without losing its place.
  other.Start(0xBD000140);
  other.PutShort(1);
  ASSERT_TRUE(water.PutToStream(s));
  ASSERT_TRUE(other.Write(s));
  ASSERT_TRUE(empty.PutToStream(s));
  s.Rewind();

  std::vector<std::string> names;
  dz::CCard card;
  while (card.Read(s) == dz::CCard::ReadResult::Card) {
    if (card.GetTag() != dz::CCard::kMoleculeTag) continue;
    // Read has consumed the 8-byte header and the card's body, while GetFromStream reads the
    // header itself, so both are stepped back over. The cast keeps the sum signed, as the offset
    // is negative.
    ASSERT_EQ(s.Seek(-8 - static_cast<int64_t>(card.GetLength()), SEEK_CUR), 0);
    dz::CMolecule m("scratch");
    ASSERT_EQ(m.GetFromStream(s), dz::kOk);
    names.push_back(m.GetName());
    if (m.GetName() == "Water") {
      EXPECT_EQ(m.NumberOfAtoms(), 3);
      EXPECT_EQ(m.NumberOfBonds(), 2);
      EXPECT_EQ(m.GetKeywords(), "C OPT\nRHF STO-3G");
      EXPECT_EQ(m.GetTitle(), "Water title");
      // The card brings the display name, but the storage name stays the one the molecule was
      // constructed with.
      EXPECT_EQ(m.GetStorageName(), "scratch");
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Water", "Empty"}));
  EXPECT_EQ(card.GetTag(), dz::CCard::kEndTag);
}

// The atoms' mass numbers, frozen marks, dummy types and chiralities are kept
// by the card; a card written before them, or whose marks do not match its
// atoms, reads with the defaults.
TEST(MoleculeCard, AtomMarksReadBack) {
  dz::CStream s;
  s.OpenMemory();
  dz::CMolecule water("Water");
  fill_water(water);
  dz::CAtom dummy = atom(0, 1, 1, 1);
  dummy.dummyType = 7;
  water.AddAtom(dummy);
  dz::CAtom heavy = atom(1, 2, 0, 0);
  heavy.massNumber = 2;
  heavy.frozen = true;
  heavy.chirality = 2;
  water.AddAtom(heavy);
  ASSERT_TRUE(water.PutToStream(s));
  s.Rewind();
  dz::CMolecule m("m");
  ASSERT_EQ(m.GetFromStream(s), dz::kOk);
  ASSERT_EQ(m.NumberOfAtoms(), 5);
  EXPECT_EQ(m.GetAtom(3).dummyType, 7);
  EXPECT_EQ(m.GetAtom(4).massNumber, 2);
  EXPECT_TRUE(m.GetAtom(4).frozen);
  EXPECT_EQ(m.GetAtom(4).chirality, 2);
  EXPECT_EQ(m.GetAtom(0).massNumber, 0);
  EXPECT_FALSE(m.GetAtom(0).frozen);

  // Built field by field: one atom, no bonds, empty cells, no modes, then
  // the marks (none, a count that is not the atoms', or whole).
  auto card_with = [](const std::vector<int32_t>& marks) {
    // The fields must be put in the order the molecule reads them, since a card has no field
    // names; the marks come last, which lets an older card simply end before them.
    dz::CCard c;
    c.Start(dz::CCard::kMoleculeTag);
    c.PutInteger(1);
    c.PutString("One");
    c.PutString("");
    c.PutString("");
    for (int i = 0; i < 5; ++i) c.PutInteger(i == 1 ? 1 : 0);
    c.PutInteger(1);
    c.PutInteger(6);
    for (int i = 0; i < 3; ++i) c.PutDouble(0);
    c.PutString("C1");
    for (int i = 0; i < 3; ++i) c.PutDouble(dz::kNoCharge);
    c.PutInteger(0);
    dz::CCellList().PutToCard(c);
    c.PutInteger(0);
    for (int32_t v : marks) c.PutInteger(v);
    return c;
  };
  struct Case {
    const char* what;
    // The atom count, then four values for each atom, the mass number first. A single atom thus
    // needs five integers, and {1, 13, 0} stops after two of its four values.
    std::vector<int32_t> marks;
    int massNumber;
    bool logged;
  } cases[] = {
      {"a card without marks", {}, 0, false},
      {"marks of two atoms for one", {2, 13, 0, 0, 0, 12, 0, 0, 0}, 0, true},
      {"marks cut short", {1, 13, 0}, 0, true},
      {"the atom's marks", {1, 13, 1, 0, 1}, 13, false},
  };
  for (const Case& c : cases) {
    dz::CStream one;
    one.OpenMemory();
    ASSERT_TRUE(card_with(c.marks).Write(one));
    one.Rewind();
    // The log is only compared by growth, as earlier tests may have written to it. Absent marks
    // are normal and stay silent; mismatched or short ones are logged, yet the read still
    // succeeds.
    const size_t logged = davizo_test::error_log_text().size();
    dz::CMolecule read("r");
    ASSERT_EQ(read.GetFromStream(one), dz::kOk) << c.what;
    ASSERT_EQ(read.NumberOfAtoms(), 1) << c.what;
    EXPECT_EQ(read.GetAtom(0).massNumber, c.massNumber) << c.what;
    EXPECT_EQ(read.GetAtom(0).frozen, c.massNumber != 0) << c.what;
    EXPECT_EQ(davizo_test::error_log_text().size() > logged, c.logged) << c.what;
  }
}

// Cards damaged in ways a reader must refuse, each built field by field.
TEST(MoleculeCard, DamagedCardsAreRefused) {
  auto header = [](dz::CCard& c, int32_t atoms) {
    c.Start(dz::CCard::kMoleculeTag);
    c.PutInteger(1);
    c.PutString("Bad");
    c.PutString("");
    c.PutString("");
    for (int i = 0; i < 5; ++i) c.PutInteger(i == 1 ? 1 : 0);
    c.PutInteger(atoms);
  };
  auto one_atom = [](dz::CCard& c, int32_t z, double x) {
    c.PutInteger(z);
    c.PutDouble(x);
    c.PutDouble(0);
    c.PutDouble(0);
    c.PutString("");
    for (int i = 0; i < 3; ++i) c.PutDouble(dz::kNoCharge);
  };
  struct Case {
    const char* what;
    dz::CCard card;
  };
  std::vector<Case> cases(6);
  cases[0].what = "negative atom count";
  header(cases[0].card, -1);
  cases[1].what = "atom count beyond the card";
  // Announces two atoms while only one follows.
  header(cases[1].card, 2);
  one_atom(cases[1].card, 8, 0);
  cases[2].what = "bond to an atom that is not there";
  header(cases[2].card, 1);
  one_atom(cases[2].card, 8, 0);
  cases[2].card.PutInteger(1);
  // Atoms 0 and 1 with order 1, in a molecule whose only atom is 0.
  for (int v : {0, 1, 1}) cases[2].card.PutInteger(v);
  cases[3].what = "atomic number out of range";
  header(cases[3].card, 1);
  one_atom(cases[3].card, 1000000, 0);
  cases[3].card.PutInteger(0);
  cases[4].what = "a NaN coordinate";
  header(cases[4].card, 1);
  one_atom(cases[4].card, 8, NAN);
  cases[4].card.PutInteger(0);
  cases[5].what = "not a molecule card";
  cases[5].card.Start(0xBD000140);
  for (Case& c : cases) {
    dz::CStream s;
    s.OpenMemory();
    c.card.Write(s);
    s.Rewind();
    dz::CMolecule m("Kept");
    // Filled first so that a refused card is seen to empty the molecule: the old atoms go, the
    // name stays and an error text is set.
    fill_water(m);
    EXPECT_EQ(m.GetFromStream(s), dz::kFailed) << c.what;
    EXPECT_EQ(m.NumberOfAtoms(), 0) << c.what;
    EXPECT_EQ(m.GetName(), "Kept") << c.what;
    EXPECT_FALSE(m.GetError().empty()) << c.what;
  }
  // A card cut short inside the stream.
  dz::CStream s;
  s.OpenMemory();
  dz::CMolecule water("Water");
  fill_water(water);
  water.PutToStream(s);
  // The card is binary and contains zero bytes, so the length is passed explicitly here and to
  // fopen; without its last 3 bytes the body is shorter than its header says.
  std::string bytes(s.GetStringPtr(), static_cast<size_t>(s.GetSize()) - 3);
  dz::CStream cut;
  cut.fopen(bytes.data(), "r", bytes.size());
  dz::CMolecule m("m");
  EXPECT_EQ(m.GetFromStream(cut), dz::kFailed);
}

}  // namespace
