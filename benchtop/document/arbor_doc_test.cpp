// The document model: the molecule list and its active molecule, unique
// names, titles, the refresh of the main frame's panels (through the call
// record of their stubs), the state queries, the close on view mode, the
// save prompt and the path name.
#include "benchtop/document/arbor_doc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "benchtop/app/testing/benchtop_test_support.h"
#include "platform/registry/registry.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace win = ov::platform::window;
using ov::testing::MessageBoxScript;

namespace {

// A document whose save is scripted.
class SavingDoc : public bt::CArborDoc {
 public:
  // Takes the place of the real save: each call is noted as the path plus a suffix for each flag
  // that is true, and the scripted result goes back to the caller. An empty path with only setPath
  // true is therefore recorded as " set".
  int DoSaveAs(const std::string& path, bool setPath, bool documentOnly) override {
    saves.push_back(path + (setPath ? " set" : "") + (documentOnly ? " doc" : ""));
    return result;
  }
  // What DoSaveAs returns. It starts as a failure, so a test that expects a successful save has to
  // set it first.
  int result = bt::kFailed;
  std::vector<std::string> saves;
};

class Document : public benchtop_test::Application {
 protected:
  // The displayed names in list order, so that one comparison checks the content of the list, its
  // order and its length together.
  static std::vector<std::string> names(const bt::CArborDoc& doc) {
    std::vector<std::string> v;
    for (const auto& m : doc.m_molecules) v.push_back(m->GetName());
    return v;
  }
  // Picks the recorded calls whose name matches exactly, in the order they were made. The result
  // is a copy, so it stays usable after the record is cleared.
  static std::vector<bt::Call> calls(const std::string& name) {
    std::vector<bt::Call> v;
    for (const bt::Call& c : bt::recorded_calls())
      if (c.name == name) v.push_back(c);
    return v;
  }
  // A document of `count` new molecules with the given active index.
  bt::CArborDoc* DocWith(int count, int active) {
    bt::CArborDoc* doc = NewDoc();
    // NewDoc already brings one molecule, so the loop starts at 1: a count of 3 adds two more. The
    // least number of molecules is one, even for a count of 0.
    for (int i = 1; i < count; ++i) doc->AddNewMolecule(-1);
    // Each added molecule becomes the active one, so the wanted index can be set only after the
    // loop.
    doc->SetActiveMoleculeByIndex(active);
    // Building the document leaves calls in the record too. They are dropped here so that a test
    // counts only what its own actions cause.
    bt::recorded_calls().clear();
    return doc;
  }
};

}  // namespace

TEST_F(Document, ANewDocumentHasOneEmptyActiveMoleculeAndItsTitles) {
  EXPECT_EQ(bt::GetActiveDoc(), nullptr);
  bt::CArborDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(bt::GetActiveDoc(), doc);
  EXPECT_EQ(names(*doc), std::vector<std::string>{"Molecule001"});
  EXPECT_EQ(doc->GetActiveMoleculeIndex(), 0);
  EXPECT_EQ(doc->GetName(), "Orvane");
  EXPECT_EQ(doc->GetPathName(), "");
  EXPECT_EQ(doc->GetBasePath(), "");
  EXPECT_TRUE(doc->IsModified());
  doc->AddNewMolecule(-1);
  doc->AddNewMolecule(-1);
  EXPECT_EQ(names(*doc), (std::vector<std::string>{"Molecule001", "Molecule002", "Molecule003"}));
  // The title is the document's name, a colon and the active molecule's name. The molecule added
  // last is the active one, hence Molecule003.
  EXPECT_EQ(doc->GetTitle(), "Orvane:Molecule003");
  EXPECT_EQ(main().GetCaption(), "Orvane Lumen - Orvane:Molecule003");
  // The switches start as a new document has them.
  EXPECT_EQ(std::vector<int>({doc->m_bBusy, doc->m_bCoupled, doc->m_bAnimate, doc->m_nAnimateStep, doc->m_bGlobalModel,
                              doc->m_bGlobalSurfaces, doc->m_bGlobalCalculations}),
            std::vector<int>({0, 1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(doc->m_updateFlags, 0u);
  // A second new document takes the next free name.
  EXPECT_EQ(NewDoc()->GetName(), "Orvane1");
}

TEST_F(Document, UniqueMoleculeNames) {
  // Longer than the 31 characters that a storage name can have in the cases below, so its storage
  // form is a cut one.
  const std::string longName(40, 'A');
  struct Case {
    // The first string is given to the constructor and settles the storage name; the second, when
    // not empty, is set afterwards and changes only the displayed name. A new name must clash with
    // neither, and letter case does not count.
    std::vector<std::pair<std::string, std::string>> molecules;  // made with, displayed as ("": the same)
    std::string name;
    std::string unique;
  };
  // A clash adds the first free number in brackets, starting at 1. For a long name the cut leaves
  // room for it: 28 letters and "[1]" make 31 characters, so the storage form keeps the number.
  // Names with percent signs must come through as plain text, not as a format.
  const Case cases[] = {
      {{}, "", "Molecule001"},
      {{{"molecule001", ""}, {"Molecule002", ""}}, "", "Molecule003"},
      {{}, "Water", "Water"},
      {{{"water", ""}}, "Water", "Water[1]"},
      {{{"water", ""}, {"Water[1]", ""}}, "Water", "Water[2]"},
      {{{"a%db", ""}}, "a%db", "a%db[1]"},
      {{{"x", "a%d%s%n"}}, "A%D%S%N", "A%D%S%N[1]"},
      // A storage name counts though no molecule shows it.
      {{{"mol7", "Benzene"}}, "mol7", "mol7[1]"},
      {{{"mol7", "Benzene"}}, "MOL7", "MOL7[1]"},
      {{{"mol7", "Benzene"}}, "benzene", "benzene[1]"},
      // A free name whose storage form is taken: the two would share one storage.
      {{{"a_b", ""}}, "a/b", "a/b[1]"},
      // A long name's storage form is cut before the number: the name is cut
      // so that the number stays in it.
      {{{longName, ""}}, longName, std::string(28, 'A') + "[1]"},
      {{{longName, ""}, {std::string(28, 'A') + "[1]", ""}}, longName, std::string(28, 'A') + "[2]"},
      {{{longName.substr(0, 31), "other"}}, longName, std::string(28, 'A') + "[1]"},
  };
  for (const Case& c : cases) {
    bt::CArborDoc doc;
    for (const auto& [made, shown] : c.molecules) {
      doc.m_molecules.push_back(std::make_unique<dz::CMolecule>(made));
      if (!shown.empty()) doc.m_molecules.back()->SetName(shown);
    }
    EXPECT_EQ(doc.MakeUniqueMoleculeName(c.name), c.unique) << c.name;
  }
  // The three digits are a least width.
  bt::CArborDoc doc;
  // Fills Molecule001 to Molecule999, so the first free number is 1000. It needs four digits, and
  // the padding to three must not cut it.
  for (int i = 1; i <= 999; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Molecule%03d", i);
    doc.m_molecules.push_back(std::make_unique<dz::CMolecule>(name));
  }
  EXPECT_EQ(doc.MakeUniqueMoleculeName(""), "Molecule1000");
}

TEST_F(Document, AnimationTurnsAtBothEndsAndStepsStopThere) {
  bt::CArborDoc* doc = DocWith(3, 0);
  std::vector<int> seen;
  // At an end, one call only turns the direction and leaves the index as it is, so 2 and 0 each
  // appear twice in a row. A full round from index 0 takes six calls (1, 2, 2, 1, 0, 0); the
  // seventh shows that the next round begins the same way.
  for (int k = 0; k < 7; ++k) {
    doc->Animate();
    seen.push_back(doc->GetActiveMoleculeIndex());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 2, 1, 0, 0, 1}));
  struct Step {
    int from, offset, to;
  };
  // A target outside the list leaves the active molecule alone instead of going to the nearest
  // end: 0 plus 3 is past the last index 2, so it stays 0. The largest offset added to 2 does not
  // fit in an int, so the range has to be checked without relying on that sum. The smallest int is
  // written as a subtraction because its digits alone exceed an int.
  for (const Step& s : {Step{2, 1, 2}, Step{0, -1, 0}, Step{0, 2, 2}, Step{1, -1, 0}, Step{0, 3, 0},
                        Step{2, -2147483647 - 1, 2}, Step{2, 2147483647, 2}}) {
    doc->SetActiveMoleculeByIndex(s.from);
    doc->StepActiveMolecule(s.offset);
    EXPECT_EQ(doc->GetActiveMoleculeIndex(), s.to) << s.from << " " << s.offset;
  }
  // One molecule: it stays; no active molecule: nothing.
  bt::CArborDoc* one = DocWith(1, 0);
  // Called twice, so that both directions are tried on a list whose only molecule is at both ends.
  one->Animate();
  one->Animate();
  EXPECT_EQ(one->GetActiveMoleculeIndex(), 0);
  // Null is accepted here and means that no molecule is active, which the index reports as -1.
  one->SetActiveMolecule(nullptr);
  one->Animate();
  one->StepActiveMolecule(1);
  EXPECT_EQ(one->GetActiveMoleculeIndex(), -1);
}

TEST_F(Document, DeletingAMoleculeChoosesTheNextActiveOne) {
  struct Case {
    int count, active, index;
    std::vector<std::string> left;
    int nowActive;  // index after the delete, -1 none
  };
  // Deleting the active molecule makes the one before it active, or the new first one if it stood
  // at the front. Deleting another keeps the same molecule active, though its index may shift:
  // with 2 active, removing 0 gives 1. An index of -1 stands for the active molecule, so the
  // paired cases must end alike.
  const Case cases[] = {
      {1, 0, 0, {}, -1},
      {1, 0, -1, {}, -1},
      {3, 1, 1, {"Molecule001", "Molecule003"}, 0},
      {3, 1, -1, {"Molecule001", "Molecule003"}, 0},
      {3, 0, 0, {"Molecule002", "Molecule003"}, 0},
      {3, 2, 0, {"Molecule002", "Molecule003"}, 1},
      {3, 0, 2, {"Molecule001", "Molecule002"}, 0},
  };
  for (const Case& c : cases) {
    bt::CArborDoc* doc = DocWith(c.count, c.active);
    // Read before the delete, because the document owns the molecule and frees it; the text of the
    // box is compared with this copy.
    const std::string victim = doc->m_molecules[c.index < 0 ? c.active : c.index]->GetName();
    // A new document already counts as modified. Without clearing the flag, the check after the
    // delete would pass even if the delete never set it.
    doc->SetModifiedFlag(false);
    MessageBoxScript script;
    script.answer(win::IDOK);
    doc->DeleteMolecule(c.index, true);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].text, "Delete \"" + victim + "\" ?");
    EXPECT_EQ(script.boxes()[0].flags, win::MB_OKCANCEL | win::MB_ICONQUESTION);
    EXPECT_EQ(names(*doc), c.left) << c.count << " " << c.index;
    EXPECT_EQ(doc->GetActiveMoleculeIndex(), c.nowActive) << c.count << " " << c.index;
    EXPECT_TRUE(doc->IsModified());
    // One refresh for the whole delete, even where the active molecule changes as well.
    EXPECT_EQ(calls("CActionBar::Refresh").size(), 1u);
    // The last one gone: the frame is told to go to view mode.
    const auto modes = calls("CMainFrame::SetMode");
    if (c.left.empty()) {
      ASSERT_EQ(modes.size(), 1u);
      EXPECT_EQ(modes[0].value, 0x1000000u);
      // With no active molecule the title is the document's name alone, without the colon.
      EXPECT_EQ(doc->GetTitle(), "Orvane");
    } else {
      EXPECT_TRUE(modes.empty());
    }
    // Closing gives the name "Orvane" back for the next case. If this document stayed open, the
    // next would be called Orvane1 and the title check for an emptied document would fail.
    doc->OnCloseDocument();
  }
}

TEST_F(Document, ADeleteAnsweredCancelOrOfNothingChangesNothing) {
  bt::CArborDoc* doc = DocWith(2, 1);
  // Gives the molecule a displayed name that differs from its first one, so the text of the box
  // shows which of the two is used.
  doc->m_molecules[1]->SetName("Water");
  doc->SetModifiedFlag(false);
  {
    // The script lives only in this block. The deletes after it run without one, so a box that
    // they opened would fail the test.
    MessageBoxScript script;
    script.answer(win::IDCANCEL);
    doc->DeleteMolecule(-1, true);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].text, "Delete \"Water\" ?");
  }
  EXPECT_EQ(names(*doc), (std::vector<std::string>{"Molecule001", "Water"}));
  EXPECT_EQ(doc->GetActiveMoleculeIndex(), 1);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(bt::recorded_calls().empty());
  // Outside the list, or -1 without an active molecule: no box, nothing.
  doc->DeleteMolecule(2, true);
  doc->DeleteMolecule(-2, true);
  // Written straight to the field, so that only the pointer changes while both molecules stay in
  // the list.
  doc->m_pActiveMolecule = nullptr;
  doc->DeleteMolecule(-1, true);
  EXPECT_EQ(doc->m_molecules.size(), 2u);
  EXPECT_FALSE(doc->IsModified());
  // Without confirm, no box.
  doc->DeleteMolecule(0, false);
  // An explicit index works without an active molecule; only -1 needs one.
  EXPECT_EQ(names(*doc), std::vector<std::string>{"Water"});
}

TEST_F(Document, RenamingRefusesTakenAndEmptyNames) {
  bt::CArborDoc* doc = DocWith(2, 0);
  // Set on the molecule itself, which goes round the document's check for taken names and leaves
  // the title as it was.
  doc->m_molecules[0]->SetName("water");
  struct Case {
    int index;
    std::string name;
    bool result;
    std::string box;  // "": none
    std::vector<std::string> after;
  };
  // The cases share one document and build on each other, so their order matters: "WATER" must be
  // given to molecule 0 before the later lists can expect it. Names are trimmed before they are
  // compared, so " WATER " clashes and the box quotes it without the blanks. An empty name or a
  // bad index is refused silently.
  const Case cases[] = {
      {1, " WATER ", false, "A molecule \"WATER\" already exists in this document.", {"water", "Molecule002"}},
      {1, "", false, "", {"water", "Molecule002"}},
      {1, " \t ", false, "", {"water", "Molecule002"}},
      {5, "Ice", false, "", {"water", "Molecule002"}},
      {-1, "Ice", false, "", {"water", "Molecule002"}},
      // Its own name in other letters is no clash.
      {0, "WATER", true, "", {"WATER", "Molecule002"}},
      {1, "  Ice\n", true, "", {"WATER", "Ice"}},
      {0, "Ice", false, "A molecule \"Ice\" already exists in this document.", {"WATER", "Ice"}},
  };
  for (const Case& c : cases) {
    MessageBoxScript script;
    if (!c.box.empty()) script.answer(win::IDOK);
    EXPECT_EQ(doc->RenameMolecule(c.index, c.name), c.result) << c.name;
    if (c.box.empty()) {
      EXPECT_TRUE(script.boxes().empty()) << c.name;
    } else {
      ASSERT_EQ(script.boxes().size(), 1u) << c.name;
      EXPECT_EQ(script.boxes()[0].text, c.box);
      // The plain OK button has the flag value 0 in the Windows API, so the icon flag is the whole
      // value.
      EXPECT_EQ(script.boxes()[0].flags, win::MB_ICONERROR);
    }
    EXPECT_EQ(names(*doc), c.after) << c.name;
  }
  // The active molecule's new name reaches the title.
  EXPECT_TRUE(doc->RenameMolecule(0, "Steam"));
  EXPECT_EQ(doc->GetTitle(), "Orvane:Steam");
  EXPECT_EQ(main().GetCaption(), "Orvane Lumen - Orvane:Steam");
  // Another molecule's does not.
  EXPECT_TRUE(doc->RenameMolecule(1, "Snow"));
  EXPECT_EQ(doc->GetTitle(), "Orvane:Steam");
}

TEST_F(Document, RenamingTheActiveMoleculeRefreshesTheFrame) {
  bt::CArborDoc* doc = DocWith(2, 1);
  doc->m_molecules[0]->SetName("water");
  {
    MessageBoxScript script;
    script.answer(win::IDOK);
    // The clash is found although the names differ in letter case, and the active molecule keeps
    // its name.
    EXPECT_FALSE(doc->RenameActiveMolecule("WATER"));
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].text, "A molecule \"WATER\" already exists in this document.");
  }
  EXPECT_FALSE(doc->RenameActiveMolecule(""));
  // Neither refused rename may reach the frame, so the record is still empty after both.
  EXPECT_TRUE(bt::recorded_calls().empty());
  // Not trimmed: " water " is another name.
  EXPECT_TRUE(doc->RenameActiveMolecule(" water "));
  EXPECT_EQ(names(*doc), (std::vector<std::string>{"water", " water "}));
  EXPECT_EQ(doc->GetTitle(), "Orvane: water ");
  EXPECT_EQ(calls("CActionBar::Refresh").size(), 1u);
  doc->SetActiveMolecule(nullptr);
  EXPECT_FALSE(doc->RenameActiveMolecule("Ice"));
}

TEST_F(Document, ChangingTheActiveMoleculeSearchesOnceAndLeavesTheOldInViewMode) {
  bt::CArborDoc* doc = DocWith(2, 0);
  // Both molecules get a mode other than view mode, so that the switch shows which one it resets:
  // the one left goes to view mode, the one entered keeps its own.
  doc->m_molecules[0]->SetState(bt::kAddFragmentMode);
  doc->m_molecules[1]->SetState(bt::kDeleteMode);
  doc->SetActiveMoleculeByIndex(1);
  EXPECT_EQ(doc->m_molecules[0]->GetState(), bt::kViewMode);
  EXPECT_EQ(doc->m_molecules[1]->GetState(), bt::kDeleteMode);
  EXPECT_EQ(calls("CCSDDlg::Search"), (std::vector<bt::Call>{{"CCSDDlg::Search", doc, 0}}));
  EXPECT_EQ(doc->GetTitle(), "Orvane:Molecule002");
  bt::recorded_calls().clear();
  // Choosing the molecule that is already active still refreshes the action bar, but it must not
  // start another search or reset the molecule's mode.
  doc->SetActiveMoleculeByIndex(1);
  EXPECT_TRUE(calls("CCSDDlg::Search").empty());
  EXPECT_EQ(calls("CActionBar::Refresh").size(), 1u);
  EXPECT_EQ(doc->m_molecules[1]->GetState(), bt::kDeleteMode);
  // Outside the list, or a molecule of another document: nothing.
  doc->SetActiveMoleculeByIndex(2);
  // No document owns this molecule, so SetActiveMolecule has to look for the pointer in its own
  // list before it takes it over.
  dz::CMolecule stranger("stranger");
  doc->SetActiveMolecule(&stranger);
  EXPECT_EQ(doc->GetActiveMoleculeIndex(), 1);
  // Inserted at the front and made active.
  dz::CMolecule* made = doc->AddNewMolecule(0);
  EXPECT_EQ(doc->m_molecules.front().get(), made);
  EXPECT_EQ(doc->GetActiveMoleculeIndex(), 0);
  EXPECT_EQ(names(*doc), (std::vector<std::string>{"Molecule003", "Molecule001", "Molecule002"}));
  EXPECT_EQ(doc->m_molecules[2]->GetState(), bt::kViewMode);
  doc->AddNewMolecule(7);  // past the end: appended
  EXPECT_EQ(doc->GetActiveMoleculeIndex(), 3);
}

TEST_F(Document, RefreshFrameRefreshesThePanelsOfTheActiveDocumentOnly) {
  // Made first, so that the document made after it is the active one and this one stays in the
  // background.
  bt::CArborDoc* other = NewDoc();
  bt::CArborDoc* doc = DocWith(1, 0);
  ASSERT_EQ(bt::GetActiveDoc(), doc);
  dz::CMolecule* active = doc->GetMolecule();
  const int before = active->GetChiralityUpdates();
  std::vector<int> chiralityAtEachCall;
  // Runs at each recorded call and notes how often the chirality marks had been updated by then.
  // It holds references to locals of this test, so it has to be removed before they go out of
  // scope.
  bt::call_observer() = [&](const bt::Call&) { chiralityAtEachCall.push_back(active->GetChiralityUpdates()); };
  const int invalidates = main().GetInvalidateCount();
  doc->RefreshFrame();
  // The order counts as well as the calls. The document is recorded for the panels that are
  // updated from it; the other entries carry a null pointer.
  EXPECT_EQ(bt::recorded_calls(), (std::vector<bt::Call>{{"CMainFrame::Invalidate", nullptr, 0},
                                                         {"CActionBar::Refresh", nullptr, 0},
                                                         {"CObjectPropertiesDlg::Update", doc, 0},
                                                         {"CSurfacesDlg::Update", doc, 0},
                                                         {"CVibrationsDlg::Update", doc, 0},
                                                         {"CCSDDlg::Update", doc, 0},
                                                         {"CSetColorDlg::Update", nullptr, 0}}));
  EXPECT_EQ(main().GetInvalidateCount(), invalidates + 1);
  // The chirality marks come last.
  EXPECT_EQ(chiralityAtEachCall, std::vector<int>(7, before));
  EXPECT_EQ(active->GetChiralityUpdates(), before + 1);
  bt::call_observer() = {};

  // Another document: only its chirality marks.
  bt::recorded_calls().clear();
  dz::CMolecule* its = other->GetMolecule();
  const int theirs = its->GetChiralityUpdates();
  other->RefreshFrame();
  EXPECT_TRUE(bt::recorded_calls().empty());
  EXPECT_EQ(its->GetChiralityUpdates(), theirs + 1);
  // Without an active molecule there are no marks to update.
  doc->SetActiveMolecule(nullptr);
  // Nothing is compared after this call; it has only to get through with a null active molecule.
  doc->RefreshFrame();

  // Its title follows only when forced.
  its->SetName("Ice");
  const std::string caption = main().GetCaption();
  other->UpdateTitle(false);
  EXPECT_EQ(main().GetCaption(), caption);
  EXPECT_EQ(other->GetTitle(), "Orvane:Molecule001");
  // Forcing also puts this title into the frame's caption, although another document is the active
  // one.
  other->UpdateTitle(true);
  EXPECT_EQ(other->GetTitle(), "Orvane:Ice");
  EXPECT_EQ(main().GetCaption(), "Orvane Lumen - Orvane:Ice");
}

TEST_F(Document, ViewModeClosesAnUntouchedNewDocument) {
  struct Case {
    const char* what;
    int atoms, molecules;
    bool check, file, closes;
  };
  // A document closes only if the caller asks for the check, it has no file, and its single
  // molecule has no atoms. Each case after the first changes one of these and must keep it open.
  const Case cases[] = {
      {"new", 0, 1, true, false, true},      {"one atom", 1, 1, true, false, false},
      {"two molecules", 0, 2, true, false, false}, {"no check", 0, 1, false, false, false},
      {"document file", 0, 1, true, true, false},
  };
  for (const Case& c : cases) {
    // A second document has to be open, so that there is one to activate when the tested one
    // closes.
    bt::CArborDoc* first = NewDoc();
    bt::CArborDoc* doc = DocWith(c.molecules, c.molecules - 1);
    for (int a = 0; a < c.atoms; ++a) doc->GetMolecule()->AddAtom(dz::CAtom{8, {0, 0, 0}, "O"});
    // An open root storage marks the document as one with a file, which keeps it open even though
    // it is empty.
    if (c.file) doc->m_pRootStorage = dz::OpenCreateStorage(t.path + "/file.orvane");
    doc->m_bAnimate = 1;
    const int invalidates = main().GetInvalidateCount();
    // Goes through the main frame, as a user's switch would, and from there reaches the active
    // document.
    main().SetMode(bt::kViewMode, c.check);
    EXPECT_EQ(doc->m_bAnimate, 0) << c.what;
    const std::vector<bt::CArborDoc*> open = app->GetDocuments();
    if (c.closes) {
      EXPECT_EQ(open, std::vector<bt::CArborDoc*>{first}) << c.what;
      EXPECT_EQ(calls("CArborApp::ActivateFirstDocument").size(), 1u);
      EXPECT_EQ(bt::GetActiveDoc(), first);
      EXPECT_GT(main().GetInvalidateCount(), invalidates);
      EXPECT_TRUE(doc->m_molecules.empty());
    } else {
      EXPECT_EQ(open, (std::vector<bt::CArborDoc*>{first, doc})) << c.what;
      EXPECT_EQ(doc->GetActiveMoleculeState(), bt::kViewMode);
      EXPECT_TRUE(calls("CArborApp::ActivateFirstDocument").empty());
      doc->OnCloseDocument();
    }
    // Both documents are gone before the next case, so its list of open documents holds just its
    // own two.
    first->OnCloseDocument();
    EXPECT_EQ(bt::GetActiveDoc(), nullptr);
    bt::recorded_calls().clear();
  }
  // Without an active molecule the mode switch only stops the animation.
  bt::CArborDoc* doc = NewDoc();
  doc->SetActiveMolecule(nullptr);
  doc->m_bAnimate = 1;
  doc->SetMoleculeState(bt::kViewMode, true);
  EXPECT_EQ(doc->m_bAnimate, 0);
  // The check was asked for here as well, yet the document stays open, because the switch ends
  // early without an active molecule.
  EXPECT_EQ(app->GetDocuments().size(), 1u);
}

TEST_F(Document, DeleteContentsFreesEverything) {
  bt::CArborDoc* doc = DocWith(3, 1);
  doc->m_molecules[0]->AddAtom(dz::CAtom{6, {0, 0, 0}, "C"});
  doc->m_plots.push_back(std::make_unique<bt::CPlot>("Plot1", bt::CPlot::kXY));
  doc->m_plots.push_back(std::make_unique<bt::CPlot>("Plot2", bt::CPlot::kXYZ));
  doc->m_curves.push_back(std::make_unique<bt::CCurve>("Curve1"));
  doc->m_regressions.push_back(std::make_unique<bt::CRegression>("Fit1"));
  EXPECT_EQ(doc->m_plots[0]->GetKind(), dz::kKindPlot);
  EXPECT_EQ(doc->m_curves[0]->GetKind(), dz::kKindCurve);
  EXPECT_EQ(doc->m_regressions[0]->GetKind(), dz::MakeKind(0, 64));
  doc->DeleteContents();
  EXPECT_TRUE(doc->m_molecules.empty() && doc->m_plots.empty() && doc->m_curves.empty() &&
              doc->m_regressions.empty());
  // The active pointer refers to a molecule in the list and does not own it, so it has to be
  // cleared when the list is freed.
  EXPECT_EQ(doc->GetMolecule(), nullptr);
  EXPECT_EQ(doc->GetActiveMoleculeIndex(), -1);
  // A document closed with contents frees them too (the leak check sees it).
  bt::CArborDoc* full = DocWith(2, 0);
  full->m_curves.push_back(std::make_unique<bt::CCurve>("Curve1"));
  full->OnCloseDocument();
}

TEST_F(Document, SaveModifiedAsksWhenAMoleculeOrTheUpdateWordChanged) {
  {
    SavingDoc doc;
    // This document is built directly and not by the application, so it has no name until one is
    // set; the box needs it.
    doc.m_name = "Orvane";
    doc.m_molecules.push_back(std::make_unique<dz::CMolecule>("Molecule001"));
    EXPECT_TRUE(doc.SaveModified());  // an unscripted box would fail the test
    // The flags are gathered in one word and the call returns the whole word: 2048 first, then
    // 2048 + 32 = 2080. A word that is not zero is enough to bring up the question, though no
    // molecule has changed.
    EXPECT_EQ(doc.AddUpdateFlags(bt::kUpdateSheet), 2048u);
    EXPECT_EQ(doc.AddUpdateFlags(bt::kUpdateSwitches), 2080u);
    MessageBoxScript script;
    script.answer(win::IDNO);
    EXPECT_TRUE(doc.SaveModified());
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].text, "Save changes to Orvane?");
    EXPECT_EQ(script.boxes()[0].flags, win::MB_YESNOCANCEL);
    EXPECT_TRUE(doc.saves.empty());
  }
  struct Case {
    int answer;
    int saved;
    bool result;
  };
  // The save result matters only after Yes. A failed or cancelled save returns false, so that the
  // caller does not go on and lose the changes; a save with unsupported parts counts as saved.
  for (const Case& c : {Case{win::IDNO, bt::kFailed, true}, Case{win::IDCANCEL, bt::kFailed, false},
                        Case{win::IDYES, bt::kFailed, false}, Case{win::IDYES, bt::kCancelled, false},
                        Case{win::IDYES, bt::kDone, true}, Case{win::IDYES, bt::kSavedUnsupported, true}}) {
    SavingDoc doc;
    doc.m_name = "Orvane";
    doc.m_molecules.push_back(std::make_unique<dz::CMolecule>("Molecule001"));
    doc.m_molecules[0]->SetModified(1);
    doc.result = c.saved;
    MessageBoxScript script;
    script.answer(c.answer);
    EXPECT_EQ(doc.SaveModified(), c.result) << c.answer << " " << c.saved;
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].text, "Save changes to Orvane?");
    // Only Yes leads to a save. The path is empty because this document has none yet, setPath is
    // passed as true and documentOnly as false.
    EXPECT_EQ(doc.saves, c.answer == win::IDYES ? std::vector<std::string>{" set"} : std::vector<std::string>{});
  }
  for (const auto& [saved, result] : std::vector<std::pair<int, bool>>{
           {bt::kDone, true}, {bt::kFailed, false}, {bt::kCancelled, false}, {bt::kSavedUnsupported, true}}) {
    SavingDoc doc;
    doc.result = saved;
    // With a path given, DoSave hands it on unchanged, and false for setPath leaves the record
    // without a suffix. The result code is turned into a bool in the same way as above.
    EXPECT_EQ(doc.DoSave("D/x.orvane", false), result) << saved;
    EXPECT_EQ(doc.saves, std::vector<std::string>{"D/x.orvane"});
  }
  // A plain document without a file asks for one: cancelled, not saved.
  bt::CArborDoc plain;
  ov::testing::FileDialogScript files;
  files.cancel();
  EXPECT_FALSE(plain.DoSave("", true));
  EXPECT_EQ(files.requests().size(), 1u);
}

TEST_F(Document, ThePathNameComesFromTheBasePath) {
  bt::CArborDoc* doc = NewDoc();
  const std::string key = "Software\\Calverin\\Orvane Lumen\\Recent File List";
  // The base path has no extension; SetPathName adds ".orvane" to it and takes nothing from its
  // own argument.
  doc->m_basePath = D + "/a/b";
  doc->SetPathName("/elsewhere/ignored.pdb", true);
  EXPECT_EQ(doc->GetPathName(), D + "/a/b.orvane");
  EXPECT_EQ(doc->GetTitle(), "Orvane:Molecule001");
  EXPECT_EQ(ov::platform::registry::read_text(key, "File1"), D + "/a/b.orvane");
  // An imported document has no base path: no path name, nothing recent.
  bt::CArborDoc* imported = NewDoc();
  imported->SetPathName(D + "/c.pdb", true);
  EXPECT_EQ(imported->GetPathName(), "");
  // Still one entry, although the second call also asked to be added to the list.
  EXPECT_EQ(app->GetRecentFileList(), std::vector<std::string>{D + "/a/b.orvane"});
  EXPECT_FALSE(ov::platform::registry::read_text(key, "File2"));
}

TEST_F(Document, StatusBusyAndMarks) {
  bt::CArborDoc* doc = DocWith(3, 2);
  doc->GetMolecule()->SetState(bt::kDeleteMode);
  doc->GetMolecule()->AddAtom(dz::CAtom{1, {0, 0, 0}, "H"});
  dz::CStatus status;
  doc->GetStatus(status);
  EXPECT_EQ(status.state, bt::kDeleteMode);
  EXPECT_EQ(status.atomCount, 1);
  EXPECT_EQ(status.busy, 0);
  EXPECT_FALSE(doc->IsBusy());
  // The busy flag shows in the status twice: as busy and as read-only.
  doc->m_bBusy = 1;
  EXPECT_TRUE(doc->IsBusy());
  doc->GetStatus(status);
  EXPECT_EQ(status.readOnly, 1);
  EXPECT_EQ(status.busy, 1);
  // Without an active molecule: mode 0, nothing left of the last molecule.
  doc->m_bBusy = 0;
  doc->SetActiveMolecule(nullptr);
  // The same status object is used again, so values left from the earlier calls would show here if
  // GetStatus did not reset them.
  doc->GetStatus(status);
  EXPECT_EQ(status.state, 0);
  EXPECT_EQ(status.atomCount, 0);
  EXPECT_EQ(status.busy, 0);
  EXPECT_EQ(doc->GetActiveMoleculeState(), 0);

  // Any value other than 0 will do; it makes the reset visible.
  for (auto& m : doc->m_molecules) m->SetMark(0x5A);
  // Returns how many molecules were gone through, not how many had a mark to clear as such; a
  // document built directly has no molecules and gives 0.
  EXPECT_EQ(doc->ResetMoleculeMarks(), 3);
  for (const auto& m : doc->m_molecules) EXPECT_EQ(m->GetMark(), 0u);
  EXPECT_EQ(bt::CArborDoc().ResetMoleculeMarks(), 0);
}

TEST_F(Document, CloseStorageReleasesTheDocumentFile) {
  const std::string path = t.path + "/held.orvane";
  bt::CArborDoc* doc = DocWith(2, 0);
  doc->m_pRootStorage = dz::OpenCreateStorage(path);
  ASSERT_TRUE(doc->m_pRootStorage);
  // Opened inside the root storage. CloseStorage has to let go of this one, of the root and of the
  // storage that each molecule holds, and the checks below look at all three.
  doc->m_pMoleculesStorage = dz::OpenCreateStorage("Molecules", doc->m_pRootStorage);
  for (auto& m : doc->m_molecules)
    ASSERT_EQ(m->PutToStorage(dz::OpenCreateStorage(m->GetStorageName(), doc->m_pMoleculesStorage)), dz::kOk);
  ASSERT_EQ(doc->m_pRootStorage->storage().commit(), ov::platform::storage::Status::Ok);
  EXPECT_FALSE(dz::OpenStorage(path));  // held open, and locked
  doc->CloseStorage();
  EXPECT_FALSE(doc->m_pRootStorage || doc->m_pMoleculesStorage);
  for (const auto& m : doc->m_molecules) EXPECT_FALSE(m->GetStorage());
  // Opening succeeds now where it failed before, so the lock on the file is really gone and not
  // just the document's pointers.
  EXPECT_TRUE(dz::OpenStorage(path));
  EXPECT_FALSE(doc->m_exchange.IsOpen());
  doc->CloseStorage();  // again: nothing open, nothing to do
}
