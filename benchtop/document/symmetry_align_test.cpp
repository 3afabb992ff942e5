// The point group of the active molecule and the alignment of the
// document's molecules: the texts and icons of every road, the pane's
// copy, and the fit checked against closed forms and numpy's Kabsch
// (tools/kabsch/kabsch_ref.py).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/symmetry/group_search.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/app/resources.h"
#include "benchtop/app/testing/benchtop_test_support.h"
#include "outside/davizo/conformer.h"
#include "outside/davizo/davizo_test_support.h"
#include "outside/qvsym/qvsym.h"
#include "platform/process/process.h"
#include "platform/storage/storage_test_support.h"
#include "utils/output.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace win = ov::platform::window;
using davizo_test::atom;
using ov::testing::MessageBoxScript;

namespace {

struct Pos {
  double x, y, z;
};

// The boxes shown, as (text, flags).
std::vector<std::pair<std::string, unsigned>> Shown(const MessageBoxScript& boxes) {
  std::vector<std::pair<std::string, unsigned>> shown;
  for (const auto& b : boxes.boxes()) shown.emplace_back(b.text, b.flags);
  return shown;
}
using Boxes = std::vector<std::pair<std::string, unsigned>>;

// Oxygen on the z axis and two hydrogens mirrored in y, all in the plane x = 0. The bonds are
// sqrt(0.75695^2 + 0.58588^2) = 0.9572 long and the angle between them is about 104.5 degrees.
// kWaterZ gives the elements in the same order.
const std::vector<Pos> kWater{{0, 0, 0.1173}, {0, 0.7569503273, -0.4685822766}, {0, -0.7569503273, -0.4685822766}};
const std::vector<int> kWaterZ{8, 1, 1};

class PointGroup : public benchtop_test::Application {
 protected:
  void TearDown() override {
    // The hooks are set through free functions and would stay in force for the next test. Some
    // observers hold references to locals of the test body, which are gone by now, so they are
    // dropped before the base class closes down.
    ov::qvsym::hooks::set_symaxs_observer({});
    ov::symmetry::set_naming_observer(nullptr);
    bt::hooks::set_point_group_allocation_fails(false);
    benchtop_test::Application::TearDown();
  }
  // z[i] is the element of p[i], so p must have at least as many entries as z.
  bt::CArborDoc* DocOf(const std::vector<int>& z, const std::vector<Pos>& p) {
    bt::CArborDoc* doc = NewDoc();
    for (size_t i = 0; i < z.size(); ++i) doc->GetMolecule()->AddAtom(atom(z[i], p[i].x, p[i].y, p[i].z));
    return doc;
  }
  // The pane's text through the frame's update of pane 61460.
  std::string Pane() { return main().GetCommands().state(bt::ID_INDICATOR_POINTGROUP).text; }
};

TEST_F(PointGroup, WaterIsC2vAndTheTextsOfNoGroup) {
  bt::CArborDoc* doc = DocOf(kWaterZ, kWater);
  // A marker value: it tells a text that was written from one left alone. With no atoms
  // FindPointGroup returns false and explains itself in the text; with no active molecule it
  // returns false and leaves the text as it was. The pane shows three blanks in both cases.
  std::string text = "unchanged";
  ASSERT_TRUE(doc->FindPointGroup(text));
  EXPECT_EQ(text, "C2v");
  EXPECT_EQ(Pane(), "C2v");

  bt::CArborDoc* empty = NewDoc();
  text = "unchanged";
  EXPECT_FALSE(empty->FindPointGroup(text));
  EXPECT_EQ(text, "Molecule contains no atoms.");
  EXPECT_EQ(Pane(), "   ");
  empty->SetActiveMolecule(nullptr);
  text = "unchanged";
  EXPECT_FALSE(empty->FindPointGroup(text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(Pane(), "   ");
}

TEST_F(PointGroup, AwkwardGeometriesReturnWithoutEndingTheProgram) {
  // The fixed seed makes the cloud repeatable from run to run with the same standard library.
  std::mt19937_64 random(97);
  std::uniform_real_distribution<double> coordinate(-20.0, 20.0);
  std::vector<Pos> cloud;
  std::vector<int> cloudZ;
  for (int i = 0; i < 5000; ++i) {
    cloud.push_back({coordinate(random), coordinate(random), coordinate(random)});
    // The elements run through 1 to 9 and start again: atom 8 gets 9, atom 9 gets 1.
    cloudZ.push_back(1 + i % 9);
  }
  const struct {
    const char* what;
    std::vector<int> z;
    std::vector<Pos> p;
  } cases[] = {
      {"a NaN coordinate", kWaterZ, {{0, 0, 0.1173}, {0, NAN, -0.4685822766}, {0, -0.7569503273, -0.4685822766}}},
      {"two atoms at one point", {6, 6}, {{1, 2, 3}, {1, 2, 3}}},
      {"a 5000-atom random cloud", cloudZ, cloud},
  };
  for (const auto& c : cases) {
    bt::CArborDoc* doc = DocOf(c.z, c.p);
    std::string text;
    const bool found = doc->FindPointGroup(text);
    // Either result is accepted here; what is checked is that the call comes back with a text no
    // longer than a group name of eight characters, and not empty when a group is reported. The
    // printed line records which result it was.
    EXPECT_LE(text.size(), 8u) << c.what;
    if (found) EXPECT_FALSE(text.empty()) << c.what;
    std::printf("%s: %s \"%s\"\n", c.what, found ? "TRUE" : "FALSE", text.c_str());
  }
}

// An end forced inside the element search, through the exit call-back and
// through the engine's own end of the process: FALSE, and the call-backs
// of before are back.
TEST_F(PointGroup, AnEndInsideTheSearchGivesFalseAndTheProgramLives) {
  bt::CArborDoc* doc = DocOf(kWaterZ, kWater);
  // Static, so that the observer below can read it without a capture.
  static int s_which = 0;
  for (int which : {0, 1}) {
    s_which = which;
    ov::symmetry::set_naming_observer([](const char*, int32_t) {
      if (s_which == 0) FORT_EXIT(7);
      ovexit_(1);
    });
    // The search puts its own call-backs in place while it runs. They are noted here and compared
    // afterwards, because a forced end leaves the search by a road that could skip putting them
    // back.
    const OVExitFn exit_before = OVGetExitCB();
    const OVOutputFn output_before = OVGetOutputCB();
    const bool hook_before = ov::platform::has_exit_hook();
    std::string text = "unchanged";
    EXPECT_FALSE(doc->FindPointGroup(text)) << which;
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(OVGetExitCB(), exit_before);
    EXPECT_EQ(OVGetOutputCB(), output_before);
    EXPECT_EQ(ov::platform::has_exit_hook(), hook_before);
  }
  // The engine's end printed its reason: into the error log.
  EXPECT_NE(davizo_test::error_log_text().find("Reason for exit"), std::string::npos);
  // The observer from the loop is still set and would end this search too. With it gone, the same
  // document must give its group, which shows that the two forced ends left the engine usable.
  ov::symmetry::set_naming_observer(nullptr);
  std::string text;
  EXPECT_TRUE(doc->FindPointGroup(text));
  EXPECT_EQ(text, "C2v");
}

TEST_F(PointGroup, AnEightByteNameIsReadAsEightCharacters) {
  bt::CArborDoc* doc = DocOf(kWaterZ, kWater);
  const struct {
    const char* family;
    int32_t n;
    const char* text;
  } cases[] = {{"DNH", 1234567, "D1234567"}, {"ABCDEFGH", 2, "ABCDEFGH"}};
  // In the first case the number takes the place of N, and D with its seven digits already fills
  // the eight characters, so no H follows. The second family has no N, and the 2 does not show.
  for (const auto& c : cases) {
    ov::qvsym::hooks::set_symaxs_observer([&](char* family, int32_t& n) {
      // Copies the letters without a closing zero. For DNH this replaces the first three bytes and
      // leaves the rest of the field as the search filled it.
      std::memcpy(family, c.family, std::strlen(c.family));  // 8 bytes: no zero byte
      n = c.n;
    });
    std::string text;
    ASSERT_TRUE(doc->FindPointGroup(text));
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(PointGroup, AFailedAllocationShowsTheMessage) {
  bt::CArborDoc* doc = DocOf(kWaterZ, kWater);
  bt::hooks::set_point_group_allocation_fails(true);
  MessageBoxScript boxes;
  boxes.answer(win::IDOK);
  std::string text;
  EXPECT_FALSE(doc->FindPointGroup(text));
  // The returned text has a full stop after "memory" where the box has a comma, so the two are
  // compared separately.
  EXPECT_EQ(text, "Out of memory. Cannot find symmetry.");
  EXPECT_EQ(Shown(boxes), (Boxes{{"Out of memory, Cannot find symmetry.", win::MB_ICONINFORMATION}}));
}

TEST_F(PointGroup, ThePaneSearchesOnceUntilTheAtomsChange) {
  bt::CArborDoc* doc = DocOf(kWaterZ, kWater);
  int calls = 0;
  // The observer is called once for each search, which makes the count a measure of how often the
  // pane really searched rather than used its kept answer.
  ov::qvsym::hooks::set_symaxs_observer([&](char*, int32_t&) { ++calls; });
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Pane(), "C2v");
  EXPECT_EQ(calls, 1);
  // A whole-molecule turn keeps the group.
  const double quarter[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  doc->Rotate(quarter);
  doc->Translate(1, 2);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Pane(), "C2v");
  EXPECT_EQ(calls, 1);
  // A fourth atom off the plane: searched again, a lower group.
  doc->GetMolecule()->AddAtom(atom(1, 0.5, 0.3, 0.9));
  // The new atom sits at x = 0.5 while the water lies in x = 0. The first read searches again and
  // the second uses the new kept answer, so the count rises by one, not two.
  EXPECT_EQ(Pane(), "C1");
  EXPECT_EQ(Pane(), "C1");
  EXPECT_EQ(calls, 2);
  // Another document's molecule has a pane of its own.
  DocOf({6}, {{0, 0, 0}});
  // The text is C1 as before, so only the count can show that the new document's molecule was
  // searched and the other's answer not reused.
  EXPECT_EQ(Pane(), "C1");
  EXPECT_EQ(calls, 3);
}

// ---- alignment

class Align : public benchtop_test::Application {
 protected:
  void SetUp() override {
    benchtop_test::Application::SetUp();
    // Names the library file outright, because it need not lie beside the test program. TearDown's
    // empty path goes back to looking there.
    dz::hooks::set_qvaux_path(QVAUX_LIBRARY);
  }
  void TearDown() override {
    dz::hooks::set_qvaux_path("");
    dz::hooks::set_align_result({});
    benchtop_test::Application::TearDown();
  }
  // A document of one molecule per point set (same elements), the first
  // active with the atoms `marked` marked through picks in align mode.
  bt::CArborDoc* DocOf(const std::vector<std::vector<Pos>>& sets, const std::vector<int>& marked) {
    bt::CArborDoc* doc = NewDocWith(static_cast<int>(sets.size()));
    // The element depends on the index alone: O, H, H, then carbon. Atom i therefore has the same
    // element in each molecule, and a five-point set becomes O, H, H, C, C.
    for (size_t m = 0; m < sets.size(); ++m)
      for (size_t i = 0; i < sets[m].size(); ++i)
        doc->m_molecules[m]->AddAtom(atom(i < 3 ? kWaterZ[i] : 6, sets[m][i].x, sets[m][i].y, sets[m][i].z));
    dz::CMolecule& active = *doc->m_molecules[0];
    // The picks below mark atoms for the alignment because the molecule is in align mode, so the
    // state has to be set first.
    active.SetState(dz::kAlignMode);
    for (int i : marked) {
      dz::CPickRecord r;
      const dz::CEntity& e = *active.GetAtomEntity(i);
      const uint32_t names[] = {0, doc->GetPickHandle(), active.GetHandle(), dz::KindHigh(e.GetKind()),
                                dz::KindLow(e.GetKind()), e.GetHandle()};
      // The record starts with the number of names, then two equal values, then the six names at 3
      // to 8, which lead from the document through the molecule to the atom's kind and handle.
      r.buffer[0] = 6;
      r.buffer[1] = r.buffer[2] = 100;
      for (int k = 0; k < 6; ++k) r.buffer[3 + k] = names[k];
      active.HandlePick(r, 1);
    }
    // Cleared after the setup, so that a 1 found later must come from AlignMolecules.
    doc->m_bCoupled = 0;
    return doc;
  }
  static std::vector<Pos> Positions(const dz::CMolecule& m) {
    std::vector<Pos> p;
    for (int i = 0; i < m.NumberOfAtoms(); ++i) p.push_back({m.GetAtom(i).xyz[0], m.GetAtom(i).xyz[1], m.GetAtom(i).xyz[2]});
    return p;
  }
  // Compares atom i with atom i as they stand, with no fitting of its own, so a result of exactly
  // 0.0 means that no coordinate moved. a must not be empty, and b must be at least as long.
  static double Rmsd(const std::vector<Pos>& a, const std::vector<Pos>& b) {
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i)
      s += (a[i].x - b[i].x) * (a[i].x - b[i].x) + (a[i].y - b[i].y) * (a[i].y - b[i].y) +
           (a[i].z - b[i].z) * (a[i].z - b[i].z);
    return std::sqrt(s / static_cast<double>(a.size()));
  }
};

// Right-handed turn of p about the unit axis u by `degrees` (Rodrigues).
Pos Turn(const Pos& p, Pos u, double degrees) {
  // The axis is normalized here, so callers may pass (1, 1, 1); a zero axis would divide by zero.
  // A turn of 90 degrees about z takes (1, 0, 0) to (0, 1, 0), the opposite sense to a row vector
  // times MatRotation's matrix.
  const double n = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  u = {u.x / n, u.y / n, u.z / n};
  const double t = degrees * M_PI / 180, c = std::cos(t), s = std::sin(t), d = u.x * p.x + u.y * p.y + u.z * p.z;
  return {p.x * c + (u.y * p.z - u.z * p.y) * s + u.x * d * (1 - c),
          p.y * c + (u.z * p.x - u.x * p.z) * s + u.y * d * (1 - c),
          p.z * c + (u.x * p.y - u.y * p.x) * s + u.z * d * (1 - c)};
}

TEST_F(Align, ATurnedAndShiftedWaterLandsOnTheFirstAndTheDocumentIsCoupled) {
  std::vector<Pos> moved;
  // Turned about the origin first and shifted after. The oxygen lies on the turning axis, so it
  // only shifts, to (1, 2, 3.1173); the hydrogens need the turn undone as well.
  for (const Pos& p : kWater) {
    const Pos q = Turn(p, {0, 0, 1}, 30);
    moved.push_back({q.x + 1, q.y + 2, q.z + 3});
  }
  bt::CArborDoc* doc = DocOf({kWater, moved}, {0, 1, 2});
  doc->AlignMolecules();
  const std::vector<Pos> after = Positions(*doc->m_molecules[1]);
  for (size_t i = 0; i < kWater.size(); ++i) {
    EXPECT_NEAR(after[i].x, kWater[i].x, 1e-9);
    EXPECT_NEAR(after[i].y, kWater[i].y, 1e-9);
    EXPECT_NEAR(after[i].z, kWater[i].z, 1e-9);
  }
  EXPECT_EQ(Positions(*doc->m_molecules[0]).front().z, kWater.front().z);  // the active one stays
  EXPECT_EQ(doc->m_bCoupled, 1);
  // Every molecule's slices follow the document's centre.
  EXPECT_EQ(doc->m_molecules[1]->GetCoreCalls().back().rfind("UpdateSlices ", 0), 0u);
}

TEST_F(Align, AScaledCopyKeepsTheScalingAsItsResidual) {
  // The points are centred on the origin and each has squared length 1 + 1 + 0.09 = 2.09. A fit
  // that turns and shifts but never scales leaves each atom of the 1.1-fold copy 0.1 sqrt(2.09) =
  // 0.14457 from its partner, which is then the RMSD too.
  const std::vector<Pos> four{{1, 1, 0.3}, {1, -1, -0.3}, {-1, 1, -0.3}, {-1, -1, 0.3}};
  std::vector<Pos> copy;
  for (const Pos& p : four) {
    const Pos q = Turn({1.1 * p.x, 1.1 * p.y, 1.1 * p.z}, {1, 1, 1}, 40);
    copy.push_back({q.x - 2, q.y + 0.5, q.z + 7});
  }
  bt::CArborDoc* doc = DocOf({four, copy}, {0, 1, 2, 3});
  doc->AlignMolecules();
  const std::vector<Pos> after = Positions(*doc->m_molecules[1]);
  // Closed form 0.1 sqrt(2.09); numpy's Kabsch 0.1445683229.
  EXPECT_NEAR(Rmsd(after, four), 0.1 * std::sqrt(2.09), 1e-7);
  // The best shift puts the copy's centroid on that of the active molecule, here the origin.
  double c[3] = {0, 0, 0};
  for (const Pos& p : after) c[0] += p.x / 4, c[1] += p.y / 4, c[2] += p.z / 4;
  for (double v : c) EXPECT_NEAR(v, 0.0, 1e-12);
}

TEST_F(Align, AMirrorImageIsTurnedNeverReflected) {
  const std::vector<Pos> bcf{{0, 0, 0}, {0, 0, 1.09}, {1.3, 0, -0.45}, {-0.85, 1.45, -0.6}, {-0.9, -1.6, -0.7}};
  std::vector<Pos> mirror;
  // Negating x makes the mirror image. The five points do not lie in one plane and have no
  // symmetry that would let a turn undo this, so a good match could come only from a reflection.
  for (const Pos& p : bcf) mirror.push_back({-p.x, p.y, p.z});
  bt::CArborDoc* doc = DocOf({bcf, mirror}, {0, 1, 2, 3, 4});
  std::vector<double> fitted;
  dz::hooks::set_align_result([&](double* m, int count) { fitted.assign(m, m + 16 * count); });
  doc->AlignMolecules();
  // The hook sees 16 doubles for each molecule, the active one included: two molecules give 32,
  // and the second molecule's matrix starts at 16.
  ASSERT_EQ(fitted.size(), 32u);
  const double* m = fitted.data() + 16;
  // The determinant of the upper left 3 x 3 block, at indices 0-2, 4-6 and 8-10. A turn gives +1
  // and a reflection -1.
  const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                     m[2] * (m[4] * m[9] - m[5] * m[8]);
  EXPECT_NEAR(det, 1.0, 1e-12);
  // numpy's Kabsch: 1.2477445711.
  EXPECT_NEAR(Rmsd(Positions(*doc->m_molecules[1]), bcf), 1.2477445711, 1e-9);
}

TEST_F(Align, MarksThatFixNoTurnAreRefusedAndTheMoleculesStay) {
  // Points 0, 1 and 2 lie on one diagonal and point 3 lies off it. Two marks, or three on a line,
  // leave the turn about that line open, so neither selection fixes an orientation.
  const std::vector<Pos> line{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 3, 0}};
  std::vector<Pos> shifted;
  for (const Pos& p : line) shifted.push_back({p.x + 1, p.y, p.z});
  for (const std::vector<int>& marked : {std::vector<int>{0, 3}, std::vector<int>{0, 1, 2}}) {
    bt::CArborDoc* doc = DocOf({line, shifted}, marked);
    MessageBoxScript boxes;
    boxes.answer(win::IDOK);
    doc->AlignMolecules();
    EXPECT_EQ(Shown(boxes), (Boxes{{"Cannot align using selected atoms.", win::MB_ICONERROR}}));
    EXPECT_EQ(Rmsd(Positions(*doc->m_molecules[0]), line), 0.0);
    EXPECT_EQ(Rmsd(Positions(*doc->m_molecules[1]), shifted), 0.0);
  }
}

TEST_F(Align, OneMoleculeDoesNothingEvenWithoutTheLibrary) {
  // The path leads nowhere, so any attempt to load the library would fail. With a single molecule
  // there is nothing to align, and the call must return before it needs the library.
  dz::hooks::set_qvaux_path(t.path + "/nowhere/libqvaux.so");
  bt::CArborDoc* doc = DocOf({kWater}, {0, 1, 2});
  MessageBoxScript boxes;  // no box may come
  doc->AlignMolecules();
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(doc->m_bCoupled, 0);
}

TEST_F(Align, ANaNMatrixIsRefusedByItsMoleculeAndTheOthersAlign) {
  std::vector<Pos> moved, other;
  for (const Pos& p : kWater) {
    moved.push_back({p.x + 1, p.y, p.z});
    other.push_back({p.x, p.y - 2, p.z});
  }
  bt::CArborDoc* doc = DocOf({kWater, moved, other}, {0, 1, 2});
  // Molecule 1's matrix starts at 16, and 5 is its second diagonal element. The molecules are
  // counted from 0 in the message too, so "molecule 1" is the second one; the third must still be
  // fitted.
  dz::hooks::set_align_result([](double* m, int) { m[16 + 5] = NAN; });
  MessageBoxScript boxes;
  boxes.answer(win::IDOK);
  doc->AlignMolecules();
  EXPECT_EQ(Shown(boxes), (Boxes{{"AlignMols returned NaN for molecule 1", win::MB_ICONINFORMATION}}));
  EXPECT_EQ(Rmsd(Positions(*doc->m_molecules[1]), moved), 0.0);
  EXPECT_LT(Rmsd(Positions(*doc->m_molecules[2]), kWater), 1e-12);
}

// The real road to the library: this test program copied into a folder
// without libqvaux.so, and into one with it, runs the child test below.
TEST_F(Align, TheLibraryIsTheOneBesideTheProgram) {
  for (const bool with_library : {false, true}) {
    const std::string dir = t.path + (with_library ? "/with" : "/without");
    // The link under /proc leads to the running program, and cp copies the file behind it. The
    // process number is written out because "self" would mean cp itself.
    std::string copy = "mkdir -p '" + dir + "' && cp /proc/" + std::to_string(getpid()) + "/exe '" + dir + "/test'";
    if (with_library) copy += " && cp '" QVAUX_LIBRARY "' '" + dir + "/libqvaux.so'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    // The variable tells the child which outcome to expect, and the filter runs that one test, so
    // the copy does not start further copies. The offscreen platform lets Qt run without a
    // display.
    const std::string run = "ORVANE_ALIGN_CHILD=" + std::string(with_library ? "aligns" : "missing") +
                            " QT_QPA_PLATFORM=offscreen '" + dir + "/test' --gtest_filter=Align.Child > '" + dir +
                            "/out' 2>&1";
    // Zero means that the child's test passed; otherwise its captured output becomes the failure
    // message.
    EXPECT_EQ(std::system(run.c_str()), 0) << ov::testing::read_file(dir + "/out");
  }
}

TEST_F(Align, Child) {
  const char* mode = std::getenv("ORVANE_ALIGN_CHILD");
  if (!mode) GTEST_SKIP() << "run by TheLibraryIsTheOneBesideTheProgram";
  // SetUp has named the library file outright; an empty path makes the program look beside itself,
  // which is what the copied program is there to test.
  dz::hooks::set_qvaux_path("");
  std::vector<Pos> moved;
  for (const Pos& p : kWater) moved.push_back({p.x + 1, p.y, p.z});
  bt::CArborDoc* doc = DocOf({kWater, moved}, {0, 1, 2});
  MessageBoxScript boxes;
  if (std::string(mode) == "missing") {
    boxes.answer(win::IDOK);
    doc->AlignMolecules();
    // The message names QVAux.dll although the file beside the program is libqvaux.so. The
    // molecule must stay exactly in place and the document uncoupled.
    EXPECT_EQ(Shown(boxes), (Boxes{{"File: QVAux.dll is missing.", win::MB_ICONERROR}}));
    EXPECT_EQ(Rmsd(Positions(*doc->m_molecules[1]), moved), 0.0);
    EXPECT_EQ(doc->m_bCoupled, 0);
  } else {
    doc->AlignMolecules();
    // No answer was scripted on this road, since the alignment must finish without showing a box.
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_LT(Rmsd(Positions(*doc->m_molecules[1]), kWater), 1e-12);
  }
}

}  // namespace
