// The exchange stream, the molecule's exchange records, its modes in the
// card, reaction databases and the refresh after a job.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "outside/davizo/davizo_test_support.h"
#include "outside/davizo/exchange.h"
#include "outside/davizo/molecule.h"

namespace dz = ov::davizo;
using davizo_test::atom;
using davizo_test::read_file;
using davizo_test::scratch_folder;
using davizo_test::write_file;

namespace {

// Checks the exact bytes of a small file, then reads the same file back value by value.
TEST(Exchange, NumbersAreBigEndianAndCloseWritesTheEndRecord) {
  const std::string path = scratch_folder() + "/n.oxf";
  {
    dz::CExchange x;
    ASSERT_TRUE(x.Open(path, "wb"));
    // No record is open yet, so these four bytes and the integer after them go to the file bare,
    // without a header.
    x.WriteBytes("Sani", 4);
    x.WriteInteger(1);
    x.BeginRecord(1);
    x.WriteCharString("ab");
    x.WriteFloat(1.0f);
    x.WriteDouble(-2.0);
    ASSERT_TRUE(x.EndRecord());
  }  // closed by the destructor
  // The lengths are given because the text holds zero bytes, which would end a plain C string. The
  // record header says kind 1 and 0x12 = 18 body bytes: 4 for the string's count, 2 for "ab", 4
  // for the float and 8 for the double. The last eight bytes are the end record, kind 0x64 = 100
  // with an empty body.
  const std::string want = std::string("Sani\0\0\0\1", 8) + std::string("\0\0\0\1\0\0\0\x12", 8) +
                           std::string("\0\0\0\2ab", 6) + std::string("\x3f\x80\0\0", 4) +
                           std::string("\xc0\0\0\0\0\0\0\0", 8) + std::string("\0\0\0\x64\0\0\0\0", 8);
  EXPECT_EQ(read_file(path), want);

  dz::CExchange r;
  ASSERT_TRUE(r.Open(path, "rb"));
  char magic[4];
  int32_t v = 0, kind = 0;
  uint32_t bytes = 0;
  std::string s;
  float f = 0;
  double d = 0;
  ASSERT_TRUE(r.ReadBytes(magic, 4) && r.ReadInteger(v) && r.ReadRecordHeader(kind, bytes));
  EXPECT_EQ(v, 1);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(bytes, 18u);
  ASSERT_TRUE(r.ReadCharString(s) && r.ReadFloat(f) && r.ReadDouble(d));
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(d, -2.0);
  // The three reads above used up exactly the 18 body bytes, so the position stands on the next
  // header.
  ASSERT_TRUE(r.ReadRecordHeader(kind, bytes));
  EXPECT_EQ(kind, 100);
  EXPECT_FALSE(r.ReadInteger(v));  // nothing past the end
}

TEST(Exchange, CountsPastTheEndAreRefusedWithoutConsuming) {
  const std::string path = scratch_folder() + "/c.oxf";
  // A string of 2^31 - 1 bytes, then a header with a body of 2^31 - 1.
  write_file(path, std::string("\x7f\xff\xff\xff" "\0\0\0\3\x7f\xff\xff\xff", 12));
  dz::CExchange r;
  ASSERT_TRUE(r.Open(path, "rb"));
  std::string s;
  EXPECT_FALSE(r.ReadCharString(s));
  // The count itself was read before the refusal, so 12 bytes left shows that the position went
  // back to it.
  EXPECT_EQ(r.Remaining(), 12u);
  int32_t skip = 0, kind = 0;
  uint32_t bytes = 0;
  // Steps over the string's count by hand to reach the header, which leaves 8 of the 12 bytes.
  ASSERT_TRUE(r.ReadInteger(skip));
  EXPECT_FALSE(r.ReadRecordHeader(kind, bytes));
  EXPECT_EQ(r.Remaining(), 8u);
  EXPECT_FALSE(dz::CExchange().Open(scratch_folder() + "/missing/x.oxf", "wb"));
  EXPECT_FALSE(dz::CExchange().Open(scratch_folder() + "/none.oxf", "rb"));
}

TEST(Exchange, AbandonedWriteLeavesTheOldFile) {
  const std::string path = scratch_folder() + "/a.oxf";
  write_file(path, "old bytes");
  dz::CExchange x;
  ASSERT_TRUE(x.Open(path, "wb"));
  x.WriteBytes("Sani", 4);
  x.Abandon();
  // Read while x still exists; its destructor will write nothing, since Abandon left it closed.
  EXPECT_EQ(read_file(path), "old bytes");
}

dz::CMolecule& water(dz::CMolecule& m) {
  m.AddAtom(atom(8, 0.0, 0.0, 0.1173));
  m.AddAtom(atom(1, 0.0, 0.7572, -0.4692));
  m.AddAtom(atom(1, 0.0, -0.7572, -0.4692));
  m.SetTitle("Water");
  return m;
}

// Writes a molecule with its centroid as the origin and an all-zero view, then expects each atom
// back at its old place minus that centroid.
TEST(Exchange, MoleculeRecordRoundTripsRelativeToTheCentre) {
  dz::CMolecule m("Water");
  water(m);
  double c[3];
  EXPECT_EQ(m.GetAlignedCentroid(c), 3);
  const std::string path = scratch_folder() + "/m.oxf";
  double view[19] = {};
  {
    dz::CExchange x;
    ASSERT_TRUE(x.Open(path, "wb"));
    ASSERT_EQ(m.PutToExchange(x, 1, c, view), dz::kOk);
    ASSERT_TRUE(x.Close());
  }
  dz::CExchange r;
  ASSERT_TRUE(r.Open(path, "rb"));
  int32_t kind = 0;
  uint32_t bytes = 0;
  // The header is read here and not by GetFromExchange, which starts at the body.
  ASSERT_TRUE(r.ReadRecordHeader(kind, bytes));
  EXPECT_EQ(kind, 3);
  dz::CMolecule back("x");
  ASSERT_EQ(back.GetFromExchange(r), dz::kOk) << back.GetError();
  EXPECT_EQ(back.GetName(), "Water");
  double zero[19] = {};
  back.SetupFromExchange(c, zero, dz::kDefaultExchangeOrientation);
  ASSERT_EQ(back.NumberOfAtoms(), 3);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back.GetAtom(i).xyz[k], m.GetAtom(i).xyz[k] - c[k], 1e-12) << i << k;

  // Cut at every byte: a failed read, never a crash.
  const std::string whole = read_file(path);
  // The shortest cut keeps just the first header. The longest stops one byte before the 8-byte end
  // record, since a file lacking that record alone would still hold the whole molecule.
  for (size_t n = 8; n + 8 < whole.size(); ++n) {
    write_file(path, whole.substr(0, n));
    dz::CExchange cut;
    ASSERT_TRUE(cut.Open(path, "rb"));
    // A cut inside this record's body is already refused here, because the header's count is
    // larger than the bytes left.
    if (!cut.ReadRecordHeader(kind, bytes)) continue;
    dz::CMolecule b("x");
    EXPECT_EQ(b.GetFromExchange(cut), dz::kFailed) << n;
  }
}

// Three atoms at the origin and one at x = 4 give 4 / 4 = 1, which a double holds exactly, so the
// comparison needs no tolerance. The return value is the number of atoms used, 0 for an empty
// molecule.
TEST(Exchange, AlignedCentroidOfFourAtoms) {
  dz::CMolecule m("m");
  for (int i = 0; i < 3; ++i) m.AddAtom(atom(6, 0, 0, 0));
  m.AddAtom(atom(6, 4, 0, 0));
  double c[3];
  EXPECT_EQ(m.GetAlignedCentroid(c), 4);
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[1], 0.0);
  EXPECT_EQ(c[2], 0.0);
  dz::CMolecule empty("e");
  EXPECT_EQ(empty.GetAlignedCentroid(c), 0);
}

TEST(Modes, KeptInTheCardAndReadBack) {
  dz::CMolecule m("Water");
  water(m);
  dz::CMode a("1234.5", "A1");
  a.AddVector({0.1, 0.2, 0.3});
  m.AddMode(a);
  m.AddMode(dz::CMode("-345.6", "B2"));
  dz::CStream s;
  s.OpenMemory();
  ASSERT_TRUE(m.PutToStream(s));
  // Writing left the memory stream at its end, so it must go back to the start before the card can
  // be read.
  s.Rewind();
  dz::CMolecule back("x");
  ASSERT_EQ(back.GetFromStream(s), dz::kOk);
  ASSERT_EQ(back.NumberOfModes(), 2);
  EXPECT_EQ(back.GetModes()[0].GetFrequency(), "1234.5");
  EXPECT_EQ(back.GetModes()[1].GetLabel(), "B2");
  ASSERT_EQ(back.GetModes()[0].GetVectors().size(), 1u);
  // An exact comparison: the card has to keep enough digits for 0.3 to come back as the same
  // double.
  EXPECT_EQ(back.GetModes()[0].GetVectors()[0].z, 0.3);
}

// Writes three cards to one file and reads until GetFromReactionDB returns false. The molecules
// read keep the names they were constructed with, not the A, B and C they were written under.
TEST(ReactionDatabase, CardsReadBackUntilTheEndKeepingTheNames) {
  const std::string path = scratch_folder() + "/r.db";
  {
    dz::CStream out;
    ASSERT_TRUE(out.fopen(path, "wb"));
    for (const char* name : {"A", "B", "C"}) {
      dz::CMolecule m(name);
      water(m);
      ASSERT_TRUE(m.PutToReactionDB(out));
    }
    ASSERT_TRUE(out.fclose());
  }
  dz::CStream in;
  ASSERT_TRUE(in.fopen(path, "rb"));
  int n = 0;
  for (;; ++n) {
    dz::CMolecule m("Molecule00" + std::to_string(n));
    if (!m.GetFromReactionDB(in)) break;
    EXPECT_EQ(m.GetName(), "Molecule00" + std::to_string(n));
    EXPECT_EQ(m.NumberOfAtoms(), 3);
  }
  // The fourth read finds no card and leaves the loop before n is raised, so n is the number of
  // cards read.
  EXPECT_EQ(n, 3);
}

}  // namespace
