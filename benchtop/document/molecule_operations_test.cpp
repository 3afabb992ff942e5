// The document's molecule operations: which molecules each one reaches
// under its switch, the display masks, hydrogens, surfaces and their
// ranges, picks, labels, coupled rotations and the geometry queries.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/app/testing/benchtop_test_support.h"
#include "outside/davizo/davizo_test_support.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
using davizo_test::atom;
namespace win = ov::platform::window;
using ov::testing::MessageBoxScript;

namespace {

// Builds documents whose molecules carry the same labels, so that an operation naming "C1" or
// "Surface1" could act on each of them. What an operation reached is then read from the molecule's
// state or, through called(), from its list of core calls; hit() stands in for a mouse pick.
class Operations : public benchtop_test::Application {
 protected:
  // A document of `count` molecules, each one carbon atom at (i, 0, 0)
  // labelled "C1" and a surface "Surface1"; molecule `active` active.
  bt::CArborDoc* DocWith(int count, int active) {
    bt::CArborDoc* doc = NewDocWith(count);
    for (int i = 0; i < count; ++i) {
      doc->m_molecules[i]->AddAtom(atom(6, i, 0, 0, "C1"));
      doc->m_molecules[i]->AddGraphic("density", "Surface1", nullptr);
    }
    // A negative index only skips the selection; a test that wants no active molecule must also
    // call SetActiveMolecule(nullptr).
    if (active >= 0) doc->SetActiveMoleculeByIndex(active);
    // Drops what the set-up recorded, so that the record starts empty for the test.
    bt::recorded_calls().clear();
    return doc;
  }
  // Matches the start of a recorded call, so trailing arguments may be left out: "DeltaRotateSlice
  // S" is found whatever matrix follows it.
  static bool called(const dz::CMolecule& m, const std::string& prefix) {
    for (const std::string& c : m.GetCoreCalls())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // A selection buffer with one hit on the entity, under (frame 0, the
  // document, the molecule).
  static dz::CPickRecord hit(const bt::CArborDoc& doc, const dz::CMolecule& m, const dz::CEntity& e, int keys = 0) {
    dz::CPickRecord r;
    r.keys = keys;
    const uint32_t names[] = {0, doc.GetPickHandle(), m.GetHandle(), dz::KindHigh(e.GetKind()), dz::KindLow(e.GetKind()),
                              e.GetHandle()};
    // The record holds the number of names, the nearest and farthest depth, then the names from
    // the outermost in; the entity's kind takes two of the six.
    r.buffer[0] = 6;
    r.buffer[1] = r.buffer[2] = 100;
    for (int i = 0; i < 6; ++i) r.buffer[3 + i] = names[i];
    return r;
  }
};

// A quarter turn about z for row vectors: (1, 0, 0) becomes (0, -1, 0).
const double kQuarter[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// Every operation "on the molecules" reaches all three while its switch is
// set and only the active one (the second) while it is not; those "on the
// active molecule" reach it alone either way, and nothing without it.
TEST_F(Operations, EachOperationReachesTheMoleculesItsSwitchNames) {
  using Probe = std::function<bool(dz::CMolecule&)>;
  using Switch = int32_t bt::CArborDoc::*;
  // The prefix is captured by copy, since the probe is called long after this lambda has returned.
  const auto core = [](const char* prefix) { return Probe([=](dz::CMolecule& m) { return called(m, prefix); }); };
  struct Case {
    const char* what;
    std::function<void(bt::CArborDoc&)> run;
    Switch all;  // null: on the active molecule
    Probe reached;
  };
  // The SetSurfaceRange case captures this by reference and passes its address as both ends of the
  // range, so it must live as long as the table.
  const float one = 1;
  // Where an operation leaves no core call to look for, its probe reads the changed state instead.
  // Translate's relies on DocWith placing the atoms at whole x values: any shift by a fraction
  // then shows as an x that differs from its floor.
  const Case cases[] = {
      {"Translate", [](bt::CArborDoc& d) { d.Translate(0.5, 0); }, &bt::CArborDoc::m_bCoupled,
       [](dz::CMolecule& m) { return m.GetAtom(0).xyz[0] != std::floor(m.GetAtom(0).xyz[0]); }},
      {"TranslateSlice", [](bt::CArborDoc& d) { d.TranslateSlice("S", 1, 2); }, &bt::CArborDoc::m_bCoupled,
       core("DeltaTranslateSlice S 1 2")},
      {"RotateSlice", [](bt::CArborDoc& d) { d.RotateSlice("S", kQuarter); }, &bt::CArborDoc::m_bCoupled,
       core("DeltaRotateSlice S")},
      {"Scale", [](bt::CArborDoc& d) { d.Scale(1.5); }, &bt::CArborDoc::m_bCoupled, core("DeltaScale 1.5")},
      {"ScaleSlice", [](bt::CArborDoc& d) { d.ScaleSlice("S", 2); }, &bt::CArborDoc::m_bCoupled,
       core("DeltaScaleSlice S 2")},
      {"SetShowFlags", [](bt::CArborDoc& d) { d.SetShowFlags(0x40); }, &bt::CArborDoc::m_bGlobalModel,
       [](dz::CMolecule& m) { return m.GetShow(0x40) != 0; }},
      {"SetEntityColor", [](bt::CArborDoc& d) { d.SetEntityColor(0xFF0000FF); }, &bt::CArborDoc::m_bGlobalModel,
       core("SetEntityColor 0xFF0000FF")},
      {"ClearEntityShow", [](bt::CArborDoc& d) { d.ClearEntityShow(0x80); }, &bt::CArborDoc::m_bGlobalModel,
       core("ClearEntityShow 0x80")},
      {"DeleteSurface", [](bt::CArborDoc& d) { d.DeleteSurface("surface1"); }, &bt::CArborDoc::m_bGlobalSurfaces,
       [](dz::CMolecule& m) { return m.GetGraphics().GetCount() == 0; }},
      {"SetSurfaceStyle", [](bt::CArborDoc& d) { d.SetSurfaceStyle("Surface1", 3); }, &bt::CArborDoc::m_bGlobalSurfaces,
       [](dz::CMolecule& m) { return m.GetGraphics().GetSurface(0)->m_style == 3; }},
      {"SetSurfaceMapProperty", [](bt::CArborDoc& d) { d.SetSurfaceMapProperty("Surface1", 1); },
       &bt::CArborDoc::m_bGlobalSurfaces, [](dz::CMolecule& m) { return m.GetGraphics().GetSurface(0)->m_mapProperty == 1; }},
      {"SwapSurfacePhase", [](bt::CArborDoc& d) { d.SwapSurfacePhase("Surface1"); }, &bt::CArborDoc::m_bGlobalSurfaces,
       [](dz::CMolecule& m) { return m.GetGraphics().GetSurface(0)->m_phaseSwapped; }},
      {"SetSurfaceIsoValue", [](bt::CArborDoc& d) { d.SetSurfaceIsoValue("Surface1", 0.002); },
       &bt::CArborDoc::m_bGlobalSurfaces, [](dz::CMolecule& m) { return m.GetGraphics().GetSurface(0)->m_isoValue == 0.002; }},
      {"SetSurfaceFrame", [](bt::CArborDoc& d) { d.SetSurfaceFrame("Surface1", 2); }, &bt::CArborDoc::m_bGlobalSurfaces,
       [](dz::CMolecule& m) { return m.GetGraphics().GetSurface(0)->m_frame == 2; }},
      {"SetSurfaceRange", [&](bt::CArborDoc& d) { d.SetSurfaceRange("Surface1", &one, &one); },
       &bt::CArborDoc::m_bGlobalSurfaces, [](dz::CMolecule& m) { return m.GetGraphics().IsMinMaxDefined("Surface1"); }},
      {"SetCalculations", [](bt::CArborDoc& d) { d.SetCalculations({"RHF STO-3G"}); },
       &bt::CArborDoc::m_bGlobalCalculations, [](dz::CMolecule& m) { return m.GetKeywords() == "RHF STO-3G"; }},
      {"RotateBond", [](bt::CArborDoc& d) { d.RotateBond(0.1); }, nullptr, core("DeltaRotateBond 0.1")},
      {"TranslateBond", [](bt::CArborDoc& d) { d.TranslateBond(0.2); }, nullptr, core("DeltaTranslateBond 0.2")},
      {"RotateSegment", [](bt::CArborDoc& d) { d.RotateSegment(kQuarter); }, nullptr, core("DeltaRotateSegment")},
      {"TranslateSegment", [](bt::CArborDoc& d) { d.TranslateSegment(1, 0); }, nullptr, core("DeltaTranslateSegment 1 0")},
      {"GroupActiveMolecule", [](bt::CArborDoc& d) { d.GroupActiveMolecule(); }, nullptr, core("Group")},
      {"FindLigands", [](bt::CArborDoc& d) { d.FindLigands(); }, nullptr, core("FindLigands")},
      {"UpdateBonds", [](bt::CArborDoc& d) { d.UpdateBonds(); }, nullptr, core("UpdateBonds")},
      {"Clear", [](bt::CArborDoc& d) { d.Clear(); }, nullptr, core("Clear")},
      {"Undo", [](bt::CArborDoc& d) { d.Undo(); }, nullptr, core("Undo")},
      {"Terminate", [](bt::CArborDoc& d) { d.Terminate(1, 2); }, nullptr, core("Terminate 1 2")},
      {"OnMoleculeCheck", [](bt::CArborDoc& d) { d.OnMoleculeCheck(0.5); }, nullptr, core("OnCheck 0.5")},
      {"OnMoleculeValue",
       [](bt::CArborDoc& d) {
         dz::CStatus s;
         d.OnMoleculeValue(s);
       },
       nullptr, core("InitFolds")},
  };
  for (const Case& c : cases) {
    // Each round gets a fresh document, so a call or state left by one round cannot satisfy the
    // probe of the next. An operation without a switch runs the same way twice.
    for (int on : {1, 0}) {
      bt::CArborDoc* doc = DocWith(3, 1);
      if (c.all) doc->*c.all = on;
      c.run(*doc);
      std::vector<bool> reached;
      for (auto& m : doc->m_molecules) reached.push_back(c.reached(*m));
      // The condition groups as (c.all && on). Scale with Coupled on expects all three molecules,
      // with it off only index 1; RotateBond has a null switch and expects only index 1 in both
      // rounds.
      const std::vector<bool> expected = c.all && on ? std::vector<bool>{true, true, true}
                                                     : std::vector<bool>{false, true, false};
      EXPECT_EQ(reached, expected) << c.what << (on ? " with its switch" : " without its switch");
      doc->OnCloseDocument();
    }
    // Without an active molecule, one on the active molecule does nothing.
    if (!c.all) {
      bt::CArborDoc* doc = DocWith(2, -1);
      // Needed on top of the -1 above, which leaves the active molecule as document creation set
      // it.
      doc->SetActiveMolecule(nullptr);
      c.run(*doc);
      for (auto& m : doc->m_molecules) EXPECT_FALSE(c.reached(*m)) << c.what << " without an active molecule";
      doc->OnCloseDocument();
    }
  }
}

TEST_F(Operations, WithoutAnActiveMoleculeTheQueriesAnswerNothing) {
  bt::CArborDoc* doc = DocWith(1, -1);
  doc->SetActiveMolecule(nullptr);
  // Starts at a value other than 0, so the check below proves that the call wrote the count even
  // though it had no molecule to work on.
  int count = 7;
  EXPECT_EQ(doc->DeleteExtraneous(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_FALSE(doc->HasTautomers());
  // No value at all means that there is no active molecule; the empty string at the end of this
  // test means that there is one but it has no such stream.
  EXPECT_EQ(doc->GetOutput("Output"), std::nullopt);
  EXPECT_EQ(doc->GetAnalysisLevel(), "");
  dz::CCalculations calc;
  EXPECT_FALSE(doc->GetCalculations(calc));
  EXPECT_EQ(doc->HandlePick(dz::CPickRecord{}, 0), 0);
  EXPECT_EQ(doc->HandleDoublePick(dz::CPickRecord{}, 0), 0);
  EXPECT_EQ(doc->DrawScene(true, false), 0);
  doc->SetActiveMoleculeByIndex(0);
  EXPECT_EQ(doc->GetOutput("Output"), std::string());  // no storage, no stream
}

// Under Global Model every molecule takes the inverse of the active one's
// bit, not each its own toggle; without it only the active one flips.
TEST_F(Operations, ToggleShowFlagsFollowsTheActiveMolecule) {
  for (int global : {1, 0}) {
    bt::CArborDoc* doc = DocWith(3, 0);
    doc->m_bGlobalModel = global;
    // The active molecule and the third show the bit, the second does not. With the switch on, the
    // inverse of the active one's bit is "off" for all; separate toggles would have turned the
    // second one on. With it off, the third keeps its bit.
    doc->m_molecules[0]->SetShow(0x40);
    doc->m_molecules[2]->SetShow(0x40);
    doc->ToggleShowFlags(0x40);
    std::vector<bool> shown;
    for (auto& m : doc->m_molecules) shown.push_back(m->GetShow(0x40) != 0);
    EXPECT_EQ(shown, global ? std::vector<bool>({false, false, false}) : std::vector<bool>({false, false, true}))
        << "Global Model " << global;
    doc->OnCloseDocument();
  }
}

TEST_F(Operations, AModelStyleReplacesTheWholeStyleGroup) {
  bt::CArborDoc* doc = DocWith(1, 0);
  dz::CMolecule& m = *doc->m_molecules[0];
  m.SetShow(0x10 | (uint64_t{1} << 34) | 0x40);  // space filling, ribbons shown, hydrogens shown
  doc->SetModelStyle(0x1);
  // Reading with all bits set shows what was left alone as well: 0x10 gives way to 0x1, while bit
  // 34 and 0x40 lie outside the style group and stay.
  EXPECT_EQ(m.GetShow(~uint64_t{0}), 0x1 | (uint64_t{1} << 34) | 0x40);
  doc->ClearShowFlags(0x40);
  EXPECT_EQ(m.GetShow(0x40), 0u);
}

TEST_F(Operations, HydrogensAndPeptidesReportTheirTotals) {
  for (int global : {1, 0}) {
    bt::CArborDoc* doc = NewDoc();
    // A new document already holds one molecule, so two additions make three.
    doc->AddNewMolecule(-1);
    doc->AddNewMolecule(-1);
    const int z[] = {8, 7, 6};  // 2, 3 and 4 hydrogens
    for (int i = 0; i < 3; ++i) doc->m_molecules[i]->AddAtom(atom(z[i], 0, 0, 0));
    doc->SetActiveMoleculeByIndex(1);
    doc->m_bGlobalModel = global;
    MessageBoxScript boxes;
    // One answer for each of the two boxes, the hydrogen report and the peptide report; the
    // peptide box appears even when the total is 0.
    boxes.answer(win::IDOK).answer(win::IDOK);
    // All three add up to 2 + 3 + 4 = 9; the nitrogen alone, which is the active molecule, takes
    // 3.
    EXPECT_EQ(doc->AddHydrogens(), global ? 9 : 3);
    EXPECT_EQ(doc->RegisterPeptides(), 0);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, global ? "Added 9 hydrogen(s) to 3 molecules." : "Added 3 hydrogen(s).");
    EXPECT_EQ(boxes.boxes()[0].flags & win::MB_ICONMASK, win::MB_ICONINFORMATION);
    EXPECT_EQ(boxes.boxes()[1].text,
              global ? "Registered 0 new peptide(s) in 3 molecules." : "Registered 0 new peptide(s).");
    // The first molecule is the oxygen: its atom and two hydrogens make 3, or it stays at 1 when
    // only the active molecule is treated.
    EXPECT_EQ(doc->m_molecules[0]->NumberOfAtoms(), global ? 3 : 1);
    doc->OnCloseDocument();
  }
}

TEST_F(Operations, ASurfaceOfAllMoleculesTakesTheFirstFreeNameAndTheCommonCentre) {
  bt::CArborDoc* doc = DocWith(2, 0);  // Surface1 on both, carbons at x = 0 and 1
  // Surface2 is taken on the second molecule only, so a name must be free on every molecule to be
  // chosen: Surface3, though the first molecule still has Surface2 free.
  doc->m_molecules[1]->AddGraphic("density", "Surface2", nullptr);
  doc->AddSurface("potential");
  for (auto& m : doc->m_molecules) {
    const dz::CSurface* s = m->GetGraphics().EntityByName("Surface3");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_request, "potential");
    // The mean of the two carbons at x = 0 and x = 1.
    EXPECT_EQ(*s->m_centre, (std::vector<double>{0.5, 0, 0}));
  }
  doc->m_bGlobalSurfaces = 0;
  doc->AddSurface("orbital");  // the active molecule names it itself
  // The first molecule now holds Surface1 and Surface3. Naming for itself alone it fills the gap
  // with Surface2, regardless of the second molecule, and the new surface comes last, at index 2.
  EXPECT_EQ(doc->m_molecules[0]->GetGraphics().GetSurfaceLabel(2), "Surface2");
  // A surface of one molecule is given no common centre.
  EXPECT_FALSE(doc->m_molecules[0]->GetGraphics().GetSurface(2)->m_centre);
  // The second molecule still has its three from before: Surface1, Surface2 and Surface3.
  EXPECT_EQ(doc->m_molecules[1]->GetGraphics().GetCount(), 3);
}

// Showing a surface under Global Surfaces shares one colour map: the
// smallest minimum and the largest maximum of the molecules' values.
TEST_F(Operations, ShowingASurfaceSharesTheRangeOfAllMolecules) {
  // Two rules meet in this table. The document's extension decides whether the display changes at
  // all: it does for .orvane and .oxf, not for an empty extension or .pdb. The range is shared
  // only for .orvane, with Global Surfaces on and more than one molecule.
  const struct {
    int molecules;
    const char* extension;
    int global;
    std::vector<bool> hidden;
    bool shared;  // every molecule's map set to (-2, 1)
  } cases[] = {
      {3, ".orvane", 1, {true, true, true}, true},   {1, ".orvane", 1, {true}, false},
      {3, ".orvane", 0, {true, false, false}, false}, {3, ".oxf", 1, {true, true, true}, false},
      {3, ".oxf", 0, {true, false, false}, false},    {3, "", 1, {false, false, false}, false},
      {3, ".pdb", 1, {false, false, false}, false},
  };
  for (const auto& c : cases) {
    bt::CArborDoc* doc = DocWith(c.molecules, 0);
    doc->m_extension = c.extension;
    doc->m_bGlobalSurfaces = c.global;
    // The extremes come from different molecules: (0, 1) and (-2, 0.5) combine to (-2, 1), which
    // is neither molecule's own range.
    const float lo[] = {0, -2}, hi[] = {1, 0.5};  // the third molecule has no values
    // Stops at two because lo and hi have two entries; the third molecule must be skipped when the
    // minimum and maximum are taken.
    for (int i = 0; i < c.molecules && i < 2; ++i) {
      dz::CSurface* s = doc->m_molecules[i]->GetGraphics().GetSurface(0);
      s->m_hasValues = true;
      s->m_valueMin = lo[i];
      s->m_valueMax = hi[i];
    }
    doc->m_molecules[0]->PushStackEntities({doc->m_molecules[0]->GetAtomEntity(0)});
    // The result is kDone for every row of the table, including those where the extension keeps
    // the surface as it was.
    EXPECT_EQ(doc->SetSurfaceDisplay(0, false), bt::kDone);
    EXPECT_EQ(doc->m_molecules[0]->GetTop(), nullptr) << "the pick stack is cleared first";
    std::vector<bool> hidden;
    for (int i = 0; i < c.molecules; ++i) {
      const dz::CSurface* s = doc->m_molecules[i]->GetGraphics().GetSurface(0);
      hidden.push_back(!s->m_display);
      // Checked on the third molecule too: it supplies no values but still receives the shared
      // range.
      EXPECT_EQ(s->m_userMin.has_value(), c.shared) << c.extension << " " << c.molecules << " molecule " << i;
      if (c.shared) {
        EXPECT_EQ(*s->m_userMin, -2.0f);
        EXPECT_EQ(*s->m_userMax, 1.0f);
      }
    }
    EXPECT_EQ(hidden, c.hidden) << c.extension << " " << c.molecules << " global " << c.global;
    doc->OnCloseDocument();
  }
  // With no molecule having values, nothing moves from the largest floats:
  // the ranges stay automatic.
  bt::CArborDoc* doc = DocWith(2, 0);
  doc->SetSurfaceRange("Surface1", nullptr, nullptr);
  EXPECT_FALSE(doc->m_molecules[0]->GetGraphics().GetSurface(0)->m_userMin.has_value());
  EXPECT_NE(doc->m_molecules[0]->GetGraphics().GetModified() & 32, 0u);
}

TEST_F(Operations, ADeletePickOnACurveRemovesItAndKeepsTheMolecules) {
  // A pick deletes either because the delete key is held in the record or because the molecule is
  // in delete mode; both routes must end the same way.
  for (int viaMode : {0, 1}) {
    bt::CArborDoc* doc = DocWith(2, 0);
    auto plot = std::make_unique<bt::CPlot>("Plot1", bt::CPlot::kXY);
    auto curve = std::make_unique<bt::CCurve>("Curve1", plot.get(), "E");
    auto other = std::make_unique<bt::CCurve>("Curve2", plot.get(), "F");
    // Moving a unique_ptr leaves the object where it is, so these raw pointers stay valid after
    // the moves below. The curve's one dangles once the pick has deleted it and must not be read
    // after that.
    bt::CCurve* gone = curve.get();
    bt::CPlot* kept = plot.get();
    doc->m_plots.push_back(std::move(plot));
    doc->m_curves.push_back(std::move(curve));
    doc->m_curves.push_back(std::move(other));
    // The curve is also on the stack of the molecule that is not picked. The delete has to take it
    // off there as well, or that stack would keep a pointer to a destroyed object.
    doc->m_molecules[1]->PushStackEntities({gone});
    if (viaMode) doc->m_molecules[0]->SetState(bt::kDeleteMode);
    const dz::CPickRecord r = hit(*doc, *doc->m_molecules[0], *gone, viaMode ? 0 : dz::CPickRecord::kDeleteKey);
    // A pick that deletes answers 1; the plain pick in the next test answers 0.
    EXPECT_EQ(doc->HandlePick(r, 1), 1);
    ASSERT_EQ(doc->m_curves.size(), 1u);
    EXPECT_EQ(doc->m_curves[0]->GetName(), "Curve2");
    // The plot has dropped the deleted curve from its children, leaving Curve2.
    EXPECT_EQ(kept->GetChildren().size(), 1u);
    EXPECT_EQ(doc->m_plots.size(), 1u);
    EXPECT_NE(doc->m_updateFlags & bt::kUpdatePlots, 0u);
    EXPECT_EQ(doc->m_molecules.size(), 2u);
    // The pick was made through this molecule's names, yet its atom is untouched.
    EXPECT_EQ(doc->m_molecules[0]->NumberOfAtoms(), 1);
    EXPECT_TRUE(doc->m_molecules[1]->GetPickStack().empty());
    // A delete pick on the plot takes the curve it alone holds along.
    EXPECT_EQ(doc->HandlePick(hit(*doc, *doc->m_molecules[0], *kept, dz::CPickRecord::kDeleteKey), 1), 1);
    EXPECT_TRUE(doc->m_plots.empty());
    EXPECT_TRUE(doc->m_curves.empty());
    doc->OnCloseDocument();
  }
}

TEST_F(Operations, APickUnderGlobalModelPushesItsLabelsOntoTheOtherMolecules) {
  bt::CArborDoc* doc = DocWith(3, 1);
  auto plot = std::make_unique<bt::CPlot>("Plot1", bt::CPlot::kXY);
  bt::CPlot* p = plot.get();
  doc->m_plots.push_back(std::move(plot));
  dz::CMolecule& active = *doc->m_molecules[1];
  doc->m_molecules[2]->AddAtom(atom(1, 0, 0, 0));  // unlabelled: names nothing
  // The plot goes on before the pick, so the stack holds two entries in a known order, and both
  // have to be carried over to the other molecules by label.
  active.PushStackEntities({p});
  EXPECT_EQ(doc->HandlePick(hit(*doc, active, *active.GetAtomEntity(0)), 1), 0);
  EXPECT_EQ(active.GetStackLabels(), (std::vector<std::string>{"Plot1", "C1"}));
  for (int i : {0, 2}) {
    EXPECT_EQ(doc->m_molecules[i]->GetStackLabels(), (std::vector<std::string>{"Plot1", "C1"})) << i;
    // The plot belongs to the document and is shared, but an atom label is resolved within each
    // molecule, so the entry is that molecule's own atom and not the active one's.
    EXPECT_EQ(doc->m_molecules[i]->GetTop(), doc->m_molecules[i]->GetAtomEntity(0)) << "its own C1";
  }
  doc->m_bGlobalModel = 0;
  // Emptied by hand, since with the switch off the click clears the active molecule's stack; this
  // one must simply still be empty afterwards.
  doc->m_molecules[0]->ClearPickStack();
  doc->HandlePick(dz::CPickRecord{}, 0);  // a click on nothing
  EXPECT_TRUE(active.GetPickStack().empty());
  EXPECT_TRUE(doc->m_molecules[0]->GetPickStack().empty());

  // In minimisation mode, with the main window shown, a pick switches to
  // add-fragment mode first.
  main().show();
  active.SetState(bt::kMinimizeMode);
  doc->HandlePick(dz::CPickRecord{}, 0);
  EXPECT_EQ(active.GetState(), bt::kAddFragmentMode);
  // The result 0 is also what a document without an active molecule answers, so the recorded call
  // on the next line is what proves that the pick reached the molecule.
  EXPECT_EQ(doc->HandleDoublePick(dz::CPickRecord{}, 0), 0);
  EXPECT_TRUE(called(active, "HandleDoublePick"));
}

TEST_F(Operations, LabelsGoToThePickedEntityOrTheMolecule) {
  bt::CArborDoc* doc = DocWith(2, 1);
  // Gives the inactive molecule the name that the active one will ask for.
  ASSERT_TRUE(doc->RenameMolecule(0, "Water"));
  // Nothing picked: the molecule is renamed, with the usual check.
  {
    MessageBoxScript boxes;
    boxes.answer(win::IDOK);
    // Blanks are trimmed and case is ignored in the comparison, so " water " clashes with "Water";
    // the message shows the trimmed text as typed.
    doc->SetPickedLabel(" water ");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "A molecule \"water\" already exists in this document.");
  }
  // The refused rename has left the old name in place.
  EXPECT_EQ(doc->m_molecules[1]->GetName(), "Molecule002");
  doc->SetPickedLabel(" Ammonia\t");
  EXPECT_EQ(doc->m_molecules[1]->GetName(), "Ammonia");
  // An atom picked: its label.
  dz::CMolecule& m = *doc->m_molecules[1];
  m.PushStackEntities({m.GetAtomEntity(0)});
  doc->SetPickedLabel(" N1 ");
  EXPECT_EQ(m.GetAtom(0).label, "N1");
  // A plot object picked: renamed among the plot objects.
  doc->m_regressions.push_back(std::make_unique<bt::CRegression>("Fit1"));
  doc->m_plots.push_back(std::make_unique<bt::CPlot>("Plot1", bt::CPlot::kXY));
  m.PushStackEntities({doc->m_plots[0].get()});
  {
    MessageBoxScript boxes;
    boxes.answer(win::IDOK);
    doc->SetPickedLabel("fit1");
    ASSERT_EQ(boxes.boxes().size(), 1u);
  }
  doc->SetPickedLabel("Energies");
  EXPECT_EQ(doc->m_plots[0]->GetName(), "Energies");
  // A null entity means the active molecule, even with the plot still on top of the pick stack.
  EXPECT_TRUE(doc->SetEntityLabel(nullptr, "Ammonia2"));
  EXPECT_EQ(m.GetName(), "Ammonia2");
}

// A half turn about z (row vectors: (x, y) to (-x, -y)) with Coupled: in
// add-fragment mode about the active molecule's centre, in view mode about
// the centre of the molecules shown with it.
TEST_F(Operations, ACoupledRotationTurnsAboutTheRightCentre) {
  double half[16];
  for (int i = 0; i < 16; ++i) half[i] = 0;
  half[0] = half[5] = -1;
  half[10] = half[15] = 1;
  struct Case {
    int32_t mode;
    uint64_t secondShow;
    double active[3], second[3];
  };
  // In the first case the centre is the active atom at x = 0, so x = 10 goes to -10. In the second
  // the molecule shown with it counts too: the centre is (0 + 10) / 2 = 5, and the two atoms
  // change places.
  const Case cases[] = {
      {bt::kAddFragmentMode, 0, {0, 0, 0}, {-10, 0, 0}},
      {bt::kViewMode, bt::kShownInViewMode, {10, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    bt::CArborDoc* doc = NewDoc();
    doc->AddNewMolecule(-1);
    doc->m_molecules[0]->AddAtom(atom(6, 0, 0, 0));
    doc->m_molecules[1]->AddAtom(atom(6, 10, 0, 0));
    doc->m_molecules[1]->SetShow(c.secondShow);
    doc->SetActiveMoleculeByIndex(0);
    doc->m_molecules[0]->SetState(c.mode);
    doc->Rotate(half);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(doc->m_molecules[0]->GetAtom(0).xyz[k], c.active[k], 1e-12) << c.mode;
      EXPECT_NEAR(doc->m_molecules[1]->GetAtom(0).xyz[k], c.second[k], 1e-12) << c.mode;
    }
    // Without Coupled the active molecule turns about its own centre only.
    doc->m_bCoupled = 0;
    doc->Rotate(half);
    // The second molecule must stay where the coupled turn left it.
    EXPECT_NEAR(doc->m_molecules[1]->GetAtom(0).xyz[0], c.second[0], 1e-12);
    doc->OnCloseDocument();
  }
  bt::CArborDoc* empty = NewDoc();
  // Removes the one molecule that a new document starts with; the two calls after it pass if they
  // return without failing.
  empty->DeleteMolecule(0, false);
  empty->Rotate(half);  // nothing to turn
  empty->Scale(2);
}

TEST_F(Operations, CentroidsBoundsAndRadius) {
  bt::CArborDoc* doc = NewDoc();
  doc->AddNewMolecule(-1);
  doc->AddNewMolecule(-1);
  doc->m_molecules[0]->AddAtom(atom(6, 0, 0, 0));
  doc->m_molecules[0]->AddAtom(atom(6, 2, 0, 0));  // centroid (1, 0, 0), weight 2
  doc->m_molecules[1]->AddAtom(atom(6, 4, 3, -1));  // weight 1
  doc->SetActiveMoleculeByIndex(2);                 // empty
  double c[3];
  // The mean is taken over atoms, not over molecules: x = (0 + 2 + 4) / 3 = 2, where the mean of
  // the two centroids would be 2.5. The result is the number of atoms, and the empty active
  // molecule adds nothing.
  EXPECT_EQ(doc->GetCentroid(c), 3);
  EXPECT_NEAR(c[0], 2, 1e-15);
  EXPECT_NEAR(c[1], 1, 1e-15);
  EXPECT_NEAR(c[2], -1.0 / 3, 1e-15);
  EXPECT_EQ(doc->GetDisplayedCentroid(c), 0);  // the active molecule is empty, nothing shown with it
  // With no atoms to average, the centroid is written as zeros instead of keeping the earlier
  // figures.
  EXPECT_EQ(c[0], 0);
  doc->m_molecules[1]->SetShow(bt::kShownInViewMode);
  // Now the second molecule's single atom counts, so its own position comes back.
  EXPECT_EQ(doc->GetDisplayedCentroid(c), 1);
  EXPECT_EQ(c[1], 3);
  double x[2], y[2], z[2];
  doc->GetBounds(x, y, z);
  EXPECT_EQ(std::vector<double>({x[0], x[1], y[0], y[1], z[0], z[1]}), std::vector<double>({0, 4, 0, 3, -1, 0}));
  // Measured from the origin to the farthest atom, (4, 3, -1): 16 + 9 + 1 = 26.
  EXPECT_EQ(doc->GetRadius(), std::sqrt(26.0));
  // A plot of identity transform reaches 2 (2 x its scale 1, at the origin).
  doc->m_molecules[1]->DeleteContents();
  doc->m_molecules[0]->DeleteContents();
  auto plot = std::make_unique<bt::CPlot>("Plot1", bt::CPlot::kXY);
  // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix.
  for (int i = 0; i < 16; ++i) plot->transform[i] = i % 5 == 0 ? 1 : 0;
  doc->m_plots.push_back(std::move(plot));
  EXPECT_EQ(doc->GetRadius(), 2.0);
  doc->m_molecules[0]->AddAtom(atom(6, 0, 3, 0));
  // The larger reach wins: the atom at distance 3 over the plot's 2.
  EXPECT_EQ(doc->GetRadius(), 3.0);
  doc->DeleteContents();
  EXPECT_EQ(doc->GetRadius(), 0.0);
  doc->GetBounds(x, y, z);
  // Without atoms the bounds come back inverted, the minimum above the maximum, so a caller has to
  // test for this before using them as a box.
  EXPECT_EQ(x[0], DBL_MAX);
  EXPECT_EQ(x[1], -DBL_MAX);
}

TEST_F(Operations, PlotMovesGoToThePickedPlotOrTheCurvesPlot) {
  bt::CArborDoc* doc = DocWith(1, 0);
  auto plot = std::make_unique<bt::CPlot>("Plot1", bt::CPlot::kXYZ);
  auto curve = std::make_unique<bt::CCurve>("Curve1", plot.get());
  bt::CPlot* p = plot.get();
  doc->m_plots.push_back(std::move(plot));
  // Pushed before the curve is moved into the document; the address stays the same after the move.
  doc->m_molecules[0]->PushStackEntities({curve.get()});
  doc->m_curves.push_back(std::move(curve));
  // The curve is what was picked, and it leads to the plot that holds it.
  EXPECT_EQ(doc->GetPickedPlot(), p);
  doc->ScalePlot(2);
  EXPECT_EQ(p->transform[0], 10);
  doc->TranslatePlot(1, -1);
  // Elements 12 to 14 hold the translation, as suits row vectors.
  EXPECT_EQ(p->transform[12], 1);
  doc->RotatePlot(kQuarter);
  // The first row, (10, 0, 0) after scaling, is turned by the matrix into (0, -10, 0).
  EXPECT_NEAR(p->transform[1], -10, 1e-12);
  EXPECT_EQ(doc->m_updateFlags & bt::kUpdatePlots, bt::kUpdatePlots);
  // An atom on top: no plot, nothing moves.
  doc->m_molecules[0]->PushStackEntities({doc->m_molecules[0]->GetAtomEntity(0)});
  // Only the top of the stack counts: the curve is still below the atom but no longer leads to a
  // plot.
  EXPECT_EQ(doc->GetPickedPlot(), nullptr);
  doc->ScalePlot(3);
  // A scaling by 3 that got through would have made this -30.
  EXPECT_NEAR(p->transform[1], -10, 1e-12);
}
