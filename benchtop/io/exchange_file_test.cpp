// The exchange file: written by the document and read back, its bytes read
// by Python's struct (an independent reader), damaged files refused with
// their messages, and a write that fails or is killed leaving the old file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "benchtop/app/testing/benchtop_test_support.h"
#include "outside/davizo/exchange.h"
#include "platform/paths/atomic_file.h"
#include "platform/storage/storage_test_support.h"
#include "platform/window/message_box.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace win = ov::platform::window;
using ov::testing::MessageBoxScript;
using ov::testing::read_file;
using ov::testing::shell_output;
using ov::testing::write_file;

namespace {

// Shifts put the high byte first whatever the byte order of the host: 3 becomes 00 00 00 03. The
// files are built by hand this way, without the writer under test.
std::string be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}
// The size counts the body alone, so a whole record takes eight bytes more. Some cases below
// bypass this helper to give a size that does not match.
std::string record(int32_t kind, const std::string& body) {
  return be32(static_cast<uint32_t>(kind)) + be32(static_cast<uint32_t>(body.size())) + body;
}
// A string is its length and then its bytes, with no terminator or padding.
std::string str(const std::string& s) { return be32(static_cast<uint32_t>(s.size())) + s; }
std::string header(uint32_t version = 1) { return "Sani" + be32(version); }

// Builds documents through the application and gives each test a folder of its own under t.path.
// Tests either write with WriteExchangeFile or assemble bytes with the helpers above, then go
// through Open, which gives null when the application refuses the file.
class Exchange : public benchtop_test::Application {
 protected:
  void TearDown() override {
    // The rename hook is global to the process, so it is cleared before the base class tears down
    // and cannot reach another test.
    ov::platform::hooks::set_before_rename(nullptr);
    Application::TearDown();
  }
  bt::CArborDoc* Open(const std::string& path) { return dynamic_cast<bt::CArborDoc*>(app->OpenDocumentFile(path)); }
  void AddWater(bt::CArborDoc& doc, const std::string& name) {
    dz::CMolecule* m = doc.AddNewMolecule(-1);
    // Relies on AddNewMolecule having made the new molecule the active one. A failed ASSERT leaves
    // only this helper, not the test that called it.
    ASSERT_TRUE(doc.RenameActiveMolecule(name));
    // The centroid lies off the origin, about (0.067, 0.067, -0.274), so coordinates that were
    // never centred would show up in the round trip.
    const double xyz[3][3] = {{0.1, 0.2, 0.1173}, {0.3, 0.7572, -0.4692}, {-0.2, -0.7572, -0.4692}};
    const int z[3] = {8, 1, 1};
    for (int i = 0; i < 3; ++i) {
      dz::CAtom a;
      a.z = z[i];
      std::memcpy(a.xyz, xyz[i], sizeof a.xyz);
      m->AddAtom(a);
    }
  }
  // A document of one water with two modes, model bit 0x4 and bit 128.
  bt::CArborDoc* Water() {
    bt::CArborDoc* doc = NewDoc();
    // A new document already has a molecule; it is removed so that the water is the only one,
    // which the writer requires before it writes modes.
    doc->DeleteMolecule(-1, false);
    AddWater(*doc, "Water");
    dz::CMolecule* m = doc->GetMolecule();
    dz::CMode a("1234.5", "A1"), b("-345.6", "B2");
    for (int i = 0; i < 3; ++i) {
      // The vectors differ from atom to atom, so a mix-up of order or of modes changes the values
      // compared later.
      a.AddVector({0.1 * i, 0.25, -0.5});
      b.AddVector({-0.125, 0.1 * i, 1.5});
    }
    m->AddMode(a);
    m->AddMode(b);
    // All bits are cleared first, so bit 64 is known to be off and its absence after reading means
    // something.
    m->ClearShow(~uint64_t{0});
    m->SetShow(0x4 | 128);
    return doc;
  }
  // A 4 by 4 identity matrix followed by three zeros.
  const double view[19] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0};
};

TEST_F(Exchange, RoundTripWithStateAndModes) {
  bt::CArborDoc* doc = Water();
  const std::string base = t.path + "/w";
  ASSERT_EQ(doc->WriteExchangeFile(base, view), bt::kDone);
  // Python's struct reads the frame of records.
  const auto r = shell_output(
      "/usr/bin/python3 -c \"import struct,sys\nb=open('" + base +
      ".oxf','rb').read()\nprint(b[:4].decode(), b[4:8].hex())\np=8\nwhile p<len(b):\n k,n=struct.unpack('>ii',b[p:p+8])\n "
      "print(k)\n p+=8+n\n\"");
  // The script starts after the 8-byte file header and steps by 8 plus the body size, so a wrong
  // size in any record would derail the kinds printed: state 0, vibration 2, molecule 3 and end
  // 100.
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Sani 00000001\n0\n2\n3\n100\n");

  double c[3];
  doc->GetAlignedCentroid(c);
  // The writer passes the centroid along with each molecule, so the atoms should come back
  // relative to it rather than where they were.
  std::vector<std::array<double, 3>> expect;
  for (int i = 0; i < 3; ++i)
    expect.push_back({doc->GetMolecule()->GetAtom(i).xyz[0] - c[0], doc->GetMolecule()->GetAtom(i).xyz[1] - c[1],
                      doc->GetMolecule()->GetAtom(i).xyz[2] - c[2]});
  bt::CArborDoc* back = Open(base + ".oxf");
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->IsModified());
  EXPECT_EQ(back->m_bCoupled, 1);
  EXPECT_EQ(back->GetName(), "w");
  ASSERT_EQ(back->m_molecules.size(), 1u);
  const dz::CMolecule& m = *back->m_molecules[0];
  EXPECT_EQ(m.GetName(), "Water");
  ASSERT_EQ(m.NumberOfAtoms(), 3);
  // The tolerance is far below float precision, so coordinates must survive as doubles.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.GetAtom(i).xyz[k], expect[i][k], 1e-12) << i << k;
  // The mask covers the five style bits and both flags, so a stray bit fails as well as a missing
  // one.
  EXPECT_EQ(m.GetShow(0x1F | 64 | 128), 0x4u | 128u);
  ASSERT_EQ(m.NumberOfModes(), 2);
  EXPECT_EQ(m.GetModes()[0].GetFrequency(), "1234.5");
  EXPECT_EQ(m.GetModes()[0].GetLabel(), "A1");
  EXPECT_EQ(m.GetModes()[1].GetFrequency(), "-345.6");
  EXPECT_EQ(m.GetModes()[1].GetLabel(), "B2");
  ASSERT_EQ(m.GetModes()[1].GetVectors().size(), 3u);
  // Vectors are stored as floats: 0.1 * 2 is rounded to 0.2f and widened again, so the comparison
  // is exact against that value and not against 0.2.
  EXPECT_EQ(m.GetModes()[1].GetVectors()[2].y, static_cast<double>(0.2f));
  EXPECT_EQ(m.GetModes()[0].GetVectors()[1].x, static_cast<double>(0.1f));
}

TEST_F(Exchange, DescriptionsAndVectorCounts) {
  // n = 3 modes, m = 7 vectors: two each, the seventh read past; the next
  // molecule is read.
  std::string vib = be32(3) + str(" 345.6 B2 (imaginary) ") + str("12.5") + str("7.0 E g") + be32(7);
  // The bit patterns of 1.0f, 0 and 2.0f, twelve bytes a vector.
  for (int i = 0; i < 7; ++i) vib += be32(0x3F800000) + be32(0) + be32(0x40000000);
  dz::CExchange x;
  const std::string path = t.path + "/v.oxf";
  std::string mol;
  {
    bt::CArborDoc* doc = NewDoc();
    doc->DeleteMolecule(-1, false);
    AddWater(*doc, "Water");
    ASSERT_EQ(doc->WriteExchangeFile(t.path + "/m", view), bt::kDone);
    const std::string bytes = read_file(t.path + "/m.oxf");
    // Its molecule record: after the header and the state record.
    const size_t state = 8 + 8 + ((static_cast<unsigned char>(bytes[12]) << 24) | (static_cast<unsigned char>(bytes[13]) << 16) |
                                  (static_cast<unsigned char>(bytes[14]) << 8) | static_cast<unsigned char>(bytes[15]));
    // The molecule record starts after the 8-byte file header, the 8-byte record header and the
    // state body, whose size is in bytes 12 to 15. The last 8 bytes, the end record with its empty
    // body, are cut off. This works because the water here has no modes and so no vibration record
    // comes between.
    mol = bytes.substr(state, bytes.size() - state - 8);
  }
  // No state record is written here; the modes must come before the molecule that takes them.
  write_file(path, header() + record(2, vib) + mol + record(100, ""));
  bt::CArborDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  const dz::CMolecule& m = *doc->m_molecules.at(0);
  ASSERT_EQ(m.NumberOfModes(), 3);
  EXPECT_EQ(m.GetModes()[0].GetFrequency(), "-345.6");
  EXPECT_EQ(m.GetModes()[0].GetLabel(), "B2");
  EXPECT_EQ(m.GetModes()[1].GetFrequency(), "12.5");
  EXPECT_EQ(m.GetModes()[1].GetLabel(), "");
  EXPECT_EQ(m.GetModes()[2].GetLabel(), "E");  // the second word only
  // Seven vectors over three modes is two each; a third in any mode would mean the leftover one
  // was kept.
  for (const dz::CMode& mode : m.GetModes()) EXPECT_EQ(mode.GetVectors().size(), 2u);
  EXPECT_EQ(m.NumberOfAtoms(), 3);
}

TEST_F(Exchange, OneModeWritesNoVibrationRecordAndFramesAreRenamed) {
  bt::CArborDoc* doc = Water();
  doc->GetMolecule()->ClearModes();
  doc->GetMolecule()->AddMode(dz::CMode("100", "A"));
  ASSERT_EQ(doc->WriteExchangeFile(t.path + "/one", view), bt::kDone);
  const std::string one = read_file(t.path + "/one.oxf");
  EXPECT_EQ(one.substr(8, 4), be32(0));
  // Only the low two bytes of the size are used, which holds while the state body stays under
  // 65536 bytes.
  const size_t n = static_cast<size_t>(static_cast<unsigned char>(one[15]) | static_cast<unsigned char>(one[14]) << 8);
  // The second record starts at 8 + 8 + n. Kind 3 there shows that the molecule follows the state
  // directly, with no vibration record for a single mode.
  EXPECT_EQ(one.substr(16 + n, 4), be32(3));

  bt::CArborDoc* frames = NewDoc();
  frames->DeleteMolecule(-1, false);
  for (const char* name : {"Molecule001", "Molecule002", "Molecule003"}) AddWater(*frames, name);
  ASSERT_EQ(frames->WriteExchangeFile(t.path + "/frames", view), bt::kDone);
  // The same document gains one name without a digit, which is enough to stop the renaming of all
  // four.
  AddWater(*frames, "Water");
  ASSERT_EQ(frames->WriteExchangeFile(t.path + "/mixed", view), bt::kDone);
  bt::CArborDoc* f = Open(t.path + "/frames.oxf");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->m_molecules.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f->m_molecules[i]->GetName(), "Frame: " + std::to_string(i + 1));
  // The last molecule read was active for a while; the first must be active at the end.
  EXPECT_EQ(f->GetMolecule(), f->m_molecules[0].get());
  bt::CArborDoc* mixed = Open(t.path + "/mixed.oxf");
  ASSERT_NE(mixed, nullptr);
  ASSERT_EQ(mixed->m_molecules.size(), 4u);
  EXPECT_EQ(mixed->m_molecules[0]->GetName(), "Molecule001");
  EXPECT_EQ(mixed->m_molecules[3]->GetName(), "Water");
}

TEST_F(Exchange, DamagedFilesAreRefusedWithTheirMessages) {
  // Exactly the allowed number of modes, with no vectors, so it gets past the limit and fails only
  // for the missing end record.
  std::string thousand = be32(1000);
  for (int i = 0; i < 1000; ++i) thousand += str("1.0 A");
  thousand += be32(0);
  // Most cases break one thing in an otherwise valid start. "modes" has no descriptions behind its
  // count, so its message also shows that the limit is tested first; "vectors" and "string" claim
  // far more than the file holds and must be refused from the count alone.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"magic", "Sanj" + be32(1) + record(100, ""), "The oxf file is not a valid exchange file."},
      {"version", header(2) + record(100, ""), "Unable to open a version 2 exchange file."},
      {"modes", header() + record(2, be32(1001)), "The oxf file is damaged.\nMore than 1000 vibrations detected."},
      {"kind", header() + record(7, ""), "The oxf file is damaged."},
      {"cut", header() + be32(3) + be32(100) + "abc", "The oxf file is damaged."},
      {"vectors", header() + record(2, be32(1) + str("1 A") + be32(0x7FFFFFFF)), "The oxf file is damaged."},
      {"string", header() + record(1, be32(0x80000000u)), "The oxf file is damaged."},
      {"no end", header() + record(1, str("x")), "The oxf file is damaged."},
      {"thousand", header() + record(2, thousand), "The oxf file is damaged."},  // read whole, then no end
  };
  const size_t before = app->GetDocuments().size();
  for (const auto& c : cases) {
    const std::string path = t.path + "/" + c.name + ".oxf";
    write_file(path, c.bytes);
    MessageBoxScript boxes;
    boxes.answer(win::IDOK);
    EXPECT_EQ(Open(path), nullptr) << c.name;
    // One box exactly: a failure must be reported, and not a second time by a caller.
    ASSERT_EQ(boxes.boxes().size(), 1u) << c.name;
    EXPECT_EQ(boxes.boxes()[0].text, c.message) << c.name;
    EXPECT_EQ(boxes.boxes()[0].flags & win::MB_ICONMASK, win::MB_ICONERROR) << c.name;
  }
  MessageBoxScript boxes;
  boxes.answer(win::IDOK);
  EXPECT_EQ(Open(t.path + "/missing.oxf"), nullptr);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Cannot open the Document.");
  // Covers every case above and the missing file: no refused document stays in the application's
  // list.
  EXPECT_EQ(app->GetDocuments().size(), before);
}

TEST_F(Exchange, AFailedOrKilledWriteLeavesTheOldFile) {
  bt::CArborDoc* doc = Water();
  {
    MessageBoxScript boxes;
    boxes.answer(win::IDOK);
    // The folder does not exist, so opening the file for writing fails.
    EXPECT_EQ(doc->WriteExchangeFile(t.path + "/missing/w", view), bt::kFailed);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot open file \"" + t.path + "/missing/w.oxf\" to write.");
  }
  const std::string base = t.path + "/w";
  ASSERT_EQ(doc->WriteExchangeFile(base, view), bt::kDone);
  const std::string before = read_file(base + ".oxf");
  // The document now differs from the saved file, so an overwritten file could not pass for the
  // old one.
  doc->GetMolecule()->ClearModes();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Runs in the child when the finished file is about to be renamed over the old one, the last
    // moment at which the old file must still be whole. SIGKILL lets no cleanup run.
    ov::platform::hooks::set_before_rename([](const std::string&, const std::string&) {
      raise(SIGKILL);
      return true;
    });
    doc->WriteExchangeFile(base, view);
    // Reached only if the hook did not fire; _exit keeps the child from running the rest of the
    // tests, and the parent then fails on WIFSIGNALED.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(read_file(base + ".oxf"), before);
}

TEST_F(Exchange, AlignedCentroidWeighsByAtoms) {
  bt::CArborDoc* doc = NewDoc();
  dz::CMolecule* m = doc->GetMolecule();
  for (double x : {0.0, 0.0, 0.0, 4.0}) {
    dz::CAtom a;
    a.z = 6;
    a.xyz[0] = x;
    m->AddAtom(a);
  }
  double c[3];
  EXPECT_EQ(doc->GetAlignedCentroid(c), 4);
  // Three atoms at x = 0 and one at 4 give 4 / 4 = 1; the midpoint of the extremes would be 2.
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[1], 0.0);
  EXPECT_EQ(c[2], 0.0);
  bt::CArborDoc* none = NewDoc();
  none->DeleteMolecule(-1, false);
  EXPECT_EQ(none->GetAlignedCentroid(c), 0);
  // c still held 1.0 from the call above, so this shows that an empty document writes zeros
  // instead of leaving the output alone.
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(none->WriteExchangeFile(t.path + "/none", view), bt::kFailed);
}

}  // namespace

namespace {
TEST_F(Exchange, AFileCutAtEveryByteIsRefused) {
  bt::CArborDoc* doc = Water();
  // Two molecules, so the file has two molecule records and no vibration record.
  AddWater(*doc, "Ice");
  ASSERT_EQ(doc->WriteExchangeFile(t.path + "/whole", view), bt::kDone);
  const std::string whole = read_file(t.path + "/whole.oxf");
  int boxes = 0;
  // A counting hook replaces the scripted boxes because there is one box for each length tried.
  const auto before = win::hooks::message_box();
  win::hooks::set_message_box([&](const std::string&, unsigned) {
    ++boxes;
    return win::IDOK;
  });
  const size_t documents = app->GetDocuments().size();
  // Runs from the empty file up to one byte short of the whole, which cuts inside the header, each
  // record and the end record.
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::string path = t.path + "/cut.oxf";
    write_file(path, whole.substr(0, n));
    EXPECT_EQ(Open(path), nullptr) << n;
    // One box per cut: after length n the total must be n + 1.
    EXPECT_EQ(boxes, static_cast<int>(n) + 1) << n;
  }
  // The hook refers to the local counter, so it must be gone before this test returns. The loop
  // uses EXPECT, which does not leave early and skip this.
  win::hooks::set_message_box(before);
  EXPECT_EQ(app->GetDocuments().size(), documents);
}
}  // namespace
