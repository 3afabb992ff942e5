// Pick handles, entity trees, the selection-buffer filter, the molecule's
// pick stack, its surfaces, moves, drawing names and grown hydrogens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "outside/davizo/davizo_test_support.h"
#include "outside/davizo/graphics.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/prefs.h"
#include "platform/glcalls/glcalls.h"

namespace dz = ov::davizo;
using davizo_test::atom;
namespace gc = ov::platform::glcalls;

namespace {

// A selection buffer written hit by hit as OpenGL writes it.
struct Buffer {
  dz::CPickRecord record;
  int hits = 0;
  size_t at = 0;
  // Appends one hit as a count, a near depth, a far depth and then the names, outermost first.
  // `at` runs on across calls, so a hit with two names takes five words and the next starts right
  // behind it.
  void hit(uint32_t depth, std::vector<uint32_t> names) {
    record.buffer[at++] = static_cast<uint32_t>(names.size());
    record.buffer[at++] = depth;
    record.buffer[at++] = depth + 10;
    for (uint32_t n : names) record.buffer[at++] = n;
    ++hits;
  }
};

}  // namespace

TEST(PickHandles, MapBackWhileTheObjectLivesAndNotAsAnotherKind) {
  // Taken before any entity exists, so the comparison at the end holds even when other handles are
  // live in the process.
  const int before = dz::LiveHandleCount();
  uint32_t h = 0;
  {
    dz::CEntity curve("Curve1", dz::kKindCurve);
    dz::CMolecule molecule("M");
    h = curve.GetHandle();
    EXPECT_NE(h, 0u);
    EXPECT_NE(molecule.GetHandle(), h);
    EXPECT_EQ(dz::EntityOfHandle(h), &curve);
    // The handle is live but belongs to an entity of another kind; the lookup must check the kind
    // as well as the number, or a caller would treat a curve as a molecule.
    EXPECT_EQ(dz::LookupHandle(h, dz::HandleKind::Molecule), nullptr);
    EXPECT_EQ(dz::LookupHandle(molecule.GetHandle(), dz::HandleKind::Molecule), &molecule);
    // 0 stands for no handle, which is why a real handle has to differ from it.
    EXPECT_EQ(dz::LookupHandle(0, dz::HandleKind::Entity), nullptr);
  }
  // The number outlives its curve here. It must map to null, since a name left in an old selection
  // buffer would otherwise lead to freed memory.
  EXPECT_EQ(dz::EntityOfHandle(h), nullptr);
  EXPECT_EQ(dz::LiveHandleCount(), before);
}

TEST(Entities, ChildrenAndParentsForgetTheDeadAndDeletionTakesOrphansAlong) {
  // Owned by unique_ptr so that deletion and destruction can be tested apart: Delete marks an
  // entity and lists it, and reset() destroys it.
  auto plot = std::make_unique<dz::CEntity>("Plot1", dz::kKindPlot);
  auto other = std::make_unique<dz::CEntity>("Plot2", dz::kKindPlot);
  auto a = std::make_unique<dz::CEntity>("Curve1", dz::kKindCurve);
  auto b = std::make_unique<dz::CEntity>("Curve2", dz::kKindCurve);
  plot->ChildAttach(a.get());
  plot->ChildAttach(b.get());
  // The second curve now has two parents, which is what keeps it when the first plot is deleted.
  other->ChildAttach(b.get());
  EXPECT_EQ(a->GetA(), plot.get());
  EXPECT_EQ(plot->GetChildren(), (std::vector<dz::CEntity*>{a.get(), b.get()}));

  // A curve deleted leaves its plot standing.
  std::vector<dz::CEntity*> gone;
  // `gone` receives the entities this call deleted. The curve can still be used afterwards because
  // its unique_ptr owns it.
  a->Delete(gone);
  EXPECT_EQ(gone, (std::vector<dz::CEntity*>{a.get()}));
  EXPECT_FALSE(plot->IsDeleted());
  a.reset();
  EXPECT_EQ(plot->GetChildren(), (std::vector<dz::CEntity*>{b.get()}));

  // A plot takes along only the curves no live plot holds.
  gone.clear();
  plot->Delete(gone);
  EXPECT_EQ(gone, (std::vector<dz::CEntity*>{plot.get()}));
  EXPECT_FALSE(b->IsDeleted());
  gone.clear();
  // This is the last live plot holding the curve, so the curve goes too. The list has the entity
  // asked for first, then the orphans.
  other->Delete(gone);
  EXPECT_EQ(gone, (std::vector<dz::CEntity*>{other.get(), b.get()}));
  // Destroying a parent must also take it out of the child's list; otherwise the curve would keep
  // a dangling pointer to it.
  plot.reset();
  EXPECT_EQ(b->GetParents(), (std::vector<dz::CEntity*>{other.get()}));
  other.reset();
  EXPECT_EQ(b->GetA(), nullptr);
}

TEST(PickFilter, TakesTheNearestHitOfTheKindsAskedFor) {
  dz::CMolecule molecule("M");
  molecule.AddAtom(atom(8, 0, 0, 0, "O1"));
  dz::CEntity plot("Plot1", dz::kKindPlot), curve("Curve1", dz::kKindCurve);
  // Only the addresses of these two ints matter: a PickHandle ties a number to a pointer and a
  // kind, whatever the pointer leads to.
  int frame = 0, document = 0;  // objects of the window program
  dz::PickHandle frameHandle(&frame, dz::HandleKind::Frame), documentHandle(&document, dz::HandleKind::Document);
  const uint32_t F = frameHandle.Get(), D = documentHandle.Get(), M = molecule.GetHandle();
  Buffer buffer;
  // The names run frame, document, molecule, high half of the kind, low half of the kind, entity.
  // The depths fall from hit to hit, so taking simply the first hit would fail the checks below.
  buffer.hit(500, {F, D, M, 0, 4, molecule.GetAtomEntity(0)->GetHandle()});
  buffer.hit(300, {F, D, M, 0, 0x800, curve.GetHandle()});
  buffer.hit(100, {F, D, M, 0, 0x8000, plot.GetHandle()});
  buffer.hit(50, {F, D});  // a hit without an entity is never the one

  dz::CPickFrame out;
  // Hit 3 at depth 50 is the nearest but has only two names, so hit 2, the plot at 100, is taken.
  EXPECT_EQ(dz::PickFilter(buffer.record, buffer.hits, dz::kAllKinds, out), 2);
  EXPECT_EQ(out.entity, &plot);
  EXPECT_EQ(out.frame, &frame);
  EXPECT_EQ(out.document, &document);
  EXPECT_EQ(out.molecule, &molecule);
  EXPECT_EQ(out.kind, dz::kKindPlot);
  // With plots masked out, the curve at 300 beats the atom at 500, which gives index 1.
  EXPECT_EQ(dz::PickFilter(buffer.record, buffer.hits, dz::kKindCurve | dz::kKindAtom, out), 1);
  EXPECT_EQ(out.entity, &curve);
  // Without a match the output must be emptied too: it still holds the curve of the call before.
  EXPECT_EQ(dz::PickFilter(buffer.record, buffer.hits, dz::kKindRegression, out), -1);
  EXPECT_EQ(out.entity, nullptr);
  // An overflowed buffer, and a count beyond what the buffer holds.
  EXPECT_EQ(dz::PickFilter(buffer.record, -1, dz::kAllKinds, out), -1);
  // Only the first two hits are looked at, so the curve at 300 is taken although a nearer plot
  // follows in the buffer.
  EXPECT_EQ(dz::PickFilter(buffer.record, 2, dz::kAllKinds, out), 1);

  // PickIndex reads the hit it is told to, with no regard to depth or kind. A hit with two names
  // fills the frame and document and leaves the entity null.
  EXPECT_EQ(dz::PickIndex(buffer.record, buffer.hits, 3, out), 0);
  EXPECT_EQ(out.document, &document);
  EXPECT_EQ(out.entity, nullptr);
  // Four hits have the indices 0 to 3, so 4 is the first one refused.
  EXPECT_EQ(dz::PickIndex(buffer.record, buffer.hits, 4, out), -1);

  // A hit whose name count runs past the buffer's end is not read.
  dz::CPickRecord cut;
  // Three header words come before the names, so a count as large as the whole buffer cannot fit.
  cut.buffer[0] = dz::CPickRecord::kBufferSize;
  EXPECT_EQ(dz::PickIndex(cut, 1, 0, out), -1);
}

TEST(PickStack, PushesByHandleAndForgetsWhatDies) {
  dz::CMolecule m("M");
  m.AddAtom(atom(6, 0, 0, 0, "C1"));
  m.AddAtom(atom(8, 1.2, 0, 0, "O1"));
  auto curve = std::make_unique<dz::CEntity>("Curve1", dz::kKindCurve);
  dz::CEntity* c1 = m.GetAtomEntity(0);
  // Written in lower case on purpose: labels are found without regard to case.
  dz::CEntity* o1 = m.EntityByName("o1");
  ASSERT_NE(o1, nullptr);
  EXPECT_EQ(o1, m.GetAtomEntity(1));
  EXPECT_EQ(m.EntityByName(""), nullptr);

  // Pushed in list order, so the last entity ends on top; the labels below read from bottom to
  // top.
  m.PushStackEntities({c1, curve.get(), o1});
  m.PushStackEntities({c1});  // moves to the top
  EXPECT_EQ(m.GetStackLabels(), (std::vector<std::string>{"Curve1", "O1", "C1"}));
  EXPECT_EQ(m.GetTop(), c1);
  std::vector<dz::CEntity*> gone;
  // The marked curve is still alive, so it is the sweep in the next call that takes it off the
  // stack.
  curve->Delete(gone);
  m.RemoveDeletedPickStack();
  EXPECT_EQ(m.GetStackLabels(), (std::vector<std::string>{"O1", "C1"}));
  m.PushStackEntities({curve.get()});
  curve.reset();  // a dead entity leaves the stack by itself
  EXPECT_EQ(m.GetTop(), c1);
  // New contents: the old atoms' entities are gone from the stack.
  m.DeleteContents();
  EXPECT_EQ(m.GetTop(), nullptr);
  EXPECT_EQ(m.GetAtomEntity(0), nullptr);
}

TEST(PickStack, AClickPushesOrPopsAndAClickOnNothingClears) {
  dz::CMolecule m("M"), other("N");
  m.AddAtom(atom(6, 0, 0, 0, "C1"));
  other.AddAtom(atom(6, 0, 0, 0, "C9"));
  dz::CEntity plot("Plot1", dz::kKindPlot);
  // Builds the one-hit buffer a click would give. The frame and document names may be 0, while the
  // owner is a parameter so that a hit can belong to another molecule.
  const auto click = [&](const dz::CMolecule& owner, const dz::CEntity& e, uint64_t kind) {
    Buffer b;
    b.hit(10, {0, 0, owner.GetHandle(), dz::KindHigh(kind), dz::KindLow(kind), e.GetHandle()});
    return m.HandlePick(b.record, b.hits);
  };
  EXPECT_EQ(click(m, *m.GetAtomEntity(0), dz::kKindAtom), 0);
  EXPECT_EQ(m.GetStackLabels(), (std::vector<std::string>{"C1"}));
  click(m, plot, dz::kKindPlot);
  // The plot is no part of the molecule's structure, yet it is stacked because the hit carries
  // this molecule's handle.
  EXPECT_EQ(m.GetStackLabels(), (std::vector<std::string>{"C1", "Plot1"}));
  click(m, plot, dz::kKindPlot);  // the top again: off
  EXPECT_EQ(m.GetStackLabels(), (std::vector<std::string>{"C1"}));
  click(other, *other.GetAtomEntity(0), dz::kKindAtom);  // another molecule's atom
  EXPECT_EQ(m.GetStackLabels(), (std::vector<std::string>{"C1"}));
  Buffer nothing;
  // Zero hits mean a click on empty space, which clears the stack; the click on another molecule
  // before it left the stack alone.
  m.HandlePick(nothing.record, 0);
  EXPECT_TRUE(m.GetPickStack().empty());

  // The label goes through the entity to the atom itself. An entity the molecule does not own,
  // such as the plot, is refused.
  EXPECT_TRUE(m.SetEntityLabel(m.GetAtomEntity(0), "Ca"));
  EXPECT_EQ(m.GetAtom(0).label, "Ca");
  EXPECT_FALSE(m.SetEntityLabel(other.GetAtomEntity(0), "Cb"));
  EXPECT_FALSE(m.SetEntityLabel(&plot, "Cb"));
}

TEST(PickStack, AlignModePicksNumberTheAtomsInPickOrder) {
  dz::CMolecule m("M");
  for (const char* label : {"C0", "C1", "C2", "C3"}) m.AddAtom(atom(6, m.NumberOfAtoms(), 0, 0, label));
  const auto click = [&](int i) {
    Buffer b;
    b.hit(10, {0, 0, m.GetHandle(), dz::KindHigh(dz::kKindAtom), dz::KindLow(dz::kKindAtom),
               m.GetAtomEntity(i)->GetHandle()});
    m.HandlePick(b.record, b.hits);
  };
  // One number per atom: 0 for an atom not picked, otherwise its place in the pick order, counted
  // from 1.
  const auto marks = [&] {
    std::vector<int> v;
    for (int i = 0; i < m.NumberOfAtoms(); ++i) v.push_back(m.GetAtomAlign(i));
    return v;
  };
  click(2);  // not in align mode: no mark
  EXPECT_EQ(marks(), (std::vector<int>{0, 0, 0, 0}));
  m.SetState(dz::kAlignMode);
  click(2);
  click(0);
  click(3);
  // Atoms 2, 0 and 3 were picked in that order, so they hold 1, 2 and 3, and atom 1 stays at 0.
  EXPECT_EQ(marks(), (std::vector<int>{2, 0, 1, 3}));
  click(2);  // picked again: out of the order, the later ones move up
  // Atom 2 gives up mark 1, so atom 0 drops from 2 to 1 and atom 3 from 3 to 2; the marks stay
  // without gaps.
  EXPECT_EQ(marks(), (std::vector<int>{1, 0, 0, 2}));
  click(1);
  EXPECT_EQ(marks(), (std::vector<int>{1, 3, 0, 2}));
  // An index outside the atoms answers 0, the same as an atom without a mark.
  EXPECT_EQ(m.GetAtomAlign(4), 0);
  EXPECT_EQ(m.GetAtomAlign(-1), 0);
}

TEST(Surfaces, ByLabelWithTheirRanges) {
  dz::CMolecule m("M");
  const double c[3] = {1, 2, 3};
  // An empty name asks for a generated one.
  EXPECT_EQ(m.AddGraphic("density", "", nullptr)->GetName(), "Surface1");
  EXPECT_EQ(m.AddGraphic("potential", "Surface3", c)->GetName(), "Surface3");
  // Surface1 and Surface3 are taken, so the generated name fills the gap with the number 2 and
  // does not count on from the last one.
  EXPECT_EQ(m.AddGraphic("orbital", "", nullptr)->GetName(), "Surface2");
  dz::CGraphics& g = m.GetGraphics();
  EXPECT_EQ(g.GetSurfaceLabel(1), "Surface3");
  EXPECT_EQ(g.GetSurfaceLabel(3), "");
  EXPECT_EQ(*g.EntityByName("surface3")->m_centre, (std::vector<double>{1, 2, 3}));
  // Positions follow the order of adding, not the numbers in the names: position 1 is Surface3 and
  // position 2 is Surface2.
  EXPECT_EQ(m.EntityByName("SURFACE2"), g.GetSurface(2));

  float lo = 7, hi = 7;
  EXPECT_EQ(g.GetSurfaceRange("Surface1", lo, hi), 0);  // no values yet
  g.GetSurface(0)->m_hasValues = true;
  g.GetSurface(0)->m_valueMin = -2;
  g.GetSurface(0)->m_valueMax = 0.5;
  EXPECT_NE(g.GetSurfaceRange("Surface1", lo, hi), 0);
  // Both limits can be held exactly in a float, so they are compared without a tolerance.
  EXPECT_EQ(lo, -2.0f);
  EXPECT_EQ(hi, 0.5f);
  EXPECT_FALSE(g.IsMinMaxDefined("Surface1"));
  const float one = 1;
  // One limit alone does not define a range; both pointers must be given.
  g.SetSurfaceRange("Surface1", nullptr, &one);
  EXPECT_FALSE(g.IsMinMaxDefined("Surface1"));
  g.SetSurfaceRange("Surface1", &lo, &one);
  EXPECT_TRUE(g.IsMinMaxDefined("Surface1"));

  EXPECT_TRUE(m.SetSurfaceDisplay("surface1", false));
  EXPECT_FALSE(g.GetSurface(0)->m_display);
  EXPECT_FALSE(m.SetSurfaceDisplay("Surface9", false));
  EXPECT_TRUE(g.SwapPhase("Surface2"));
  EXPECT_TRUE(g.GetSurface(2)->m_phaseSwapped);
  EXPECT_TRUE(g.DeleteGraphic("SURFACE3"));
  EXPECT_FALSE(g.DeleteGraphic("Surface3"));
  EXPECT_EQ(g.GetCount(), 2);
}

// Moves against closed forms: a shift, and a quarter turn about the
// centroid (row vectors: +pi/2 about z takes x to -y).
TEST(MoleculeMoves, TranslateShiftsAndRotateTurnsAboutTheCentroid) {
  dz::CMolecule m("M");
  m.AddAtom(atom(6, 1, 0, 0));
  m.AddAtom(atom(6, 3, 0, 0));
  m.DeltaTranslate(0.5, -1);
  EXPECT_DOUBLE_EQ(m.GetAtom(0).xyz[0], 1.5);
  EXPECT_DOUBLE_EQ(m.GetAtom(1).xyz[1], -1);
  // The centroid is (2.5, -1, 0). The first atom lies at (-1, 0) from it, which the turn takes to
  // (0, 1), so it ends at (2.5, 0); the second ends at (2.5, -2).
  const double quarter[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  m.DeltaRotate(quarter);  // about (2.5, -1, 0)
  EXPECT_NEAR(m.GetAtom(0).xyz[0], 2.5, 1e-15);
  EXPECT_NEAR(m.GetAtom(0).xyz[1], 0, 1e-15);
  EXPECT_NEAR(m.GetAtom(1).xyz[1], -2, 1e-15);
  // The radius is measured from the origin, not the centroid: the farthest atom is at (2.5, -2),
  // which gives about 3.2.
  EXPECT_DOUBLE_EQ(m.GetRadius(), std::sqrt(2.5 * 2.5 + 4));
  m.DeltaScale(1.5);
  m.DeltaRotateBond(0.25);
  // The shift and the turn above add no entry; only these two calls are kept, as a name and its
  // value.
  EXPECT_EQ(m.GetCoreCalls(), (std::vector<std::string>{"DeltaScale 1.5", "DeltaRotateBond 0.25"}));
}

// Water, O-H bonded: each atom and the bond under its own names, in the
// model style's shapes, radii and colours.
TEST(MoleculeDrawing, AtomsAndBondsAreDrawnInTheModelStyleUnderTheirNames) {
  dz::CMolecule m("Water");
  m.AddAtom(atom(8, 0, 0, 0.117));
  m.AddAtom(atom(1, 0, 0.757, -0.468));
  ASSERT_TRUE(m.AddBond(0, 1, 1));
  ASSERT_NE(m.GetBondEntity(0), nullptr);
  EXPECT_EQ(m.GetBondEntity(0)->GetKind(), dz::kKindBond);
  EXPECT_TRUE(m.OwnsEntity(m.GetBondEntity(0)));
  const auto h = [](uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%X", v);
    return std::string(t);
  };
  // Reads the expected colour from the preference slots, so the test does not depend on particular
  // default colours.
  const auto rgb = [](int z) {
    unsigned char c[3];
    dz::ColorBytes(dz::colorPrefs[dz::CColorPrefs::kFirstAtom + z].m_color, c);
    return "glColor3ubv " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
  };
  // Numbers go through the recorder library's own formatter, so that the expected text can match
  // the recorded text exactly.
  const auto r = [](double v) { return gc::format_real(v); };
  // The names, shapes and colours of a drawing, in order.
  const auto drawing = [](const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& l : lines)
      for (const char* start : {"glPushName", "glPopName", "gluSphere", "gluCylinder", "glColor3ubv", "glVertex3d"})
        if (l.rfind(start, 0) == 0) kept.push_back(l);
    return kept;
  };
  const double rO = dz::radiiPrefs.GetRadius(8), rH = dz::radiiPrefs.GetRadius(1);
  // The atoms differ by 0.757 in y and by 0.117 + 0.468 = 0.585 in z, so the bond is about 0.957
  // long.
  const double bond = std::sqrt(0.757 * 0.757 + 0.585 * 0.585);
  unsigned char slot11[3];
  dz::ColorBytes(dz::colorPrefs[11].m_color, slot11);
  const std::string bondColour = "glColor3ubv " + std::to_string(slot11[0]) + " " + std::to_string(slot11[1]) + " " +
                                 std::to_string(slot11[2]);
  const std::string atomO = h(m.GetAtomEntity(0)->GetHandle()), atomH = h(m.GetAtomEntity(1)->GetHandle());
  const std::string mol = h(m.GetHandle()), bondName = h(m.GetBondEntity(0)->GetHandle());
  struct Case {
    uint64_t style;
    std::vector<std::string> expected;
  };
  // Names nest as molecule, high kind word, low kind word, entity, and each push needs its pop or
  // later picks would carry stale names. In the wire case the half lines meet at the midpoint: y
  // 0.757 / 2 = 0.3785, z (0.117 - 0.468) / 2 = -0.1755.
  const Case cases[] = {
      // No style bit: ball and spoke, full quality.
      {0,
       {"glPushName " + mol, "glPushName 0x0", "glPushName 0x4", "glPushName " + atomO, rgb(8),
        "gluSphere " + r(0.25 * rO) + " 24 16", "glPopName", "glPushName " + atomH, rgb(1),
        "gluSphere " + r(0.25 * rH) + " 24 16", "glPopName", "glPopName", "glPopName", "glPushName 0x0",
        "glPushName 0x1", "glPushName " + bondName, bondColour, "gluCylinder 0.1 0.1 " + r(bond) + " 16 1",
        "glPopName", "glPopName", "glPopName", "glPopName"}},
      // Space filling: van der Waals spheres, no bonds.
      {0x10,
       {"glPushName " + mol, "glPushName 0x0", "glPushName 0x4", "glPushName " + atomO, rgb(8),
        "gluSphere " + r(rO) + " 24 16", "glPopName", "glPushName " + atomH, rgb(1), "gluSphere " + r(rH) + " 24 16",
        "glPopName", "glPopName", "glPopName", "glPopName"}},
      // Wire: points, and the bond as two half lines in the atoms' colours.
      {0x1,
       {"glPushName " + mol, "glPushName 0x0", "glPushName 0x4", "glPushName " + atomO, rgb(8),
        "glVertex3d 0 0 0.117", "glPopName", "glPushName " + atomH, rgb(1), "glVertex3d 0 0.757 -0.468", "glPopName",
        "glPopName", "glPopName", "glPushName 0x0", "glPushName 0x1", "glPushName " + bondName, rgb(8),
        "glVertex3d 0 0 0.117", "glVertex3d 0 0.3785 -0.1755", rgb(1), "glVertex3d 0 0.3785 -0.1755",
        "glVertex3d 0 0.757 -0.468", "glPopName", "glPopName", "glPopName", "glPopName"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Clears all 64 bits first, or the style of the case before would still be on.
    m.ClearShow(~uint64_t{0});
    m.SetShow(c.style);
    gc::Recording recording;
    EXPECT_EQ(m.DrawScene(true, false, "Doc"), 1);
    EXPECT_EQ(recording.lines().front(), "CMolecule::DrawScene Water");
    EXPECT_EQ(drawing(recording.lines()), c.expected);
  }
  // Drags and picks draw coarser spheres.
  m.ClearShow(~uint64_t{0});
  {
    gc::Recording recording;
    // With the first argument false the sphere has 12 by 8 divisions in place of 24 by 16; the
    // radius stays a quarter of the van der Waals radius.
    m.DrawScene(false, false, "Doc");
    EXPECT_NE(std::find(recording.lines().begin(), recording.lines().end(), "gluSphere " + r(0.25 * rO) + " 12 8"),
              recording.lines().end());
  }
  // Hidden, and empty: nothing drawn.
  m.SetShow(0x20);
  gc::Recording recording;
  EXPECT_EQ(m.DrawScene(true, false, "Doc"), 0);
  dz::CMolecule empty("Empty");
  EXPECT_EQ(empty.DrawScene(true, false, "Doc"), 0);
  // The heading is recorded even when nothing is drawn, so one line for each call and no others
  // shows that both calls stopped there.
  EXPECT_EQ(recording.lines(), (std::vector<std::string>{"CMolecule::DrawScene Water", "CMolecule::DrawScene Empty"}));
}

// Open Babel's usual valences: a lone O, N and C take 2, 3 and 4 hydrogens;
// ethane's carbons 3 each; an OH group one more.  Each hydrogen is bonded to
// its atom at a bond length of about 1 Angstrom.
TEST(MoleculeHydrogens, GrowToTheUsualValences) {
  // The expected count is the usual valence less the bonds already there, summed over the atoms:
  // for ethane 2 x (4 - 1) = 6, for OH 2 - 1 = 1.
  const struct {
    std::vector<dz::CAtom> atoms;
    std::vector<dz::CBond> bonds;
    int added;
  } cases[] = {
      {{atom(8, 1, 2, 3)}, {}, 2},
      {{atom(7, 1, 2, 3)}, {}, 3},
      {{atom(6, 1, 2, 3)}, {}, 4},
      {{atom(6, 0, 0, 0), atom(6, 1.54, 0, 0)}, {{0, 1, 1}}, 6},
      {{atom(8, 0, 0, 0), atom(1, 0.96, 0, 0)}, {{0, 1, 1}}, 1},
  };
  for (const auto& c : cases) {
    dz::CMolecule m("M");
    for (const dz::CAtom& a : c.atoms) m.AddAtom(a);
    for (const dz::CBond& b : c.bonds) m.AddBond(b.a, b.b, b.order);
    const int before = m.NumberOfAtoms();
    EXPECT_EQ(m.GrowHydrogens(), c.added);
    // These checks must stop the test on failure, because the loops below index atoms and bonds by
    // the expected counts.
    ASSERT_EQ(m.NumberOfAtoms(), before + c.added);
    ASSERT_EQ(m.NumberOfBonds(), static_cast<int>(c.bonds.size()) + c.added);
    // Hydrogens are appended behind the old atoms, so the old indices stay valid and the new ones
    // start at `before`.
    for (int i = before; i < m.NumberOfAtoms(); ++i) {
      EXPECT_EQ(m.GetAtom(i).z, 1);
      EXPECT_NE(m.GetAtomEntity(i), nullptr);
    }
    // New bonds are appended as well, one for each hydrogen.
    for (int k = static_cast<int>(c.bonds.size()); k < m.NumberOfBonds(); ++k) {
      const dz::CBond& b = m.GetBond(k);
      const double* p = m.GetAtom(b.a).xyz;
      const double* q = m.GetAtom(b.b).xyz;
      const double d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
      EXPECT_GT(d, 0.9);
      EXPECT_LT(d, 1.15);
    }
    EXPECT_EQ(m.GrowHydrogens(), 0);  // nothing left to grow
  }
}
