// The display and property dialogs: the kind table, the Object Properties
// dialog's panel choice, captions and Label field, the entity panels, and
// the two colour editors, driven with QTest on the program's own frame and
// found by their control numbers.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <fstream>
#include <iterator>

#include "benchtop/app/resources.h"
#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/display/display_hooks.h"
#include "benchtop/display/entity_kinds.h"
#include "benchtop/display/isotope_table.h"
#include "benchtop/display/object_properties_dlg.h"
#include "benchtop/display/own_color.h"
#include "benchtop/display/panels.h"
#include "benchtop/display/set_color_dlg.h"
#include "benchtop/display/style_panel.h"
#include "outside/davizo/objects.h"
#include "platform/window/controls.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace win = ov::platform::window;
using ov::testing::MessageBoxScript;

namespace {

// The EXPECT records a missing control but does not end the test, so the result is null in that
// case and a caller that uses it at once must be sure of the number.
template <class W = QWidget>
W* control(const QObject* parent, int id) {
  W* w = win::find_control<W>(parent, id);
  EXPECT_NE(w, nullptr) << "control " << id;
  return w;
}

// A label with the number wins over a line edit. When neither exists the test fails through
// ADD_FAILURE, so an empty result is not mistaken for a field that is merely blank.
std::string text_of(const QObject* parent, int id) {
  if (auto* l = win::find_control<QLabel>(parent, id)) return l->text().toStdString();
  if (auto* e = win::find_control<QLineEdit>(parent, id)) return e->text().toStdString();
  ADD_FAILURE() << "no text control " << id;
  return {};
}

// A click on a check box's box (its middle may lie past its text).
void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

std::vector<std::string> items(const QComboBox* list) {
  std::vector<std::string> v;
  for (int i = 0; i < list->count(); ++i) v.push_back(list->itemText(i).toStdString());
  return v;
}

// Water (O1, H2, H3 at the example input's coordinates) with its two O-H
// bonds, a distance constraint, a plot with two curves and an entity of a
// kind the dialogs do not know.
class PropertyDialogs : public benchtop_test::Application {
 protected:
  void SetUp() override {
    Application::SetUp();
    doc = NewDoc();
    mol = doc->GetMolecule();
    mol->SetName("Water");
    mol->AddAtom(dz::CAtom{8, {0, 0, 0}, "O1"});
    mol->AddAtom(dz::CAtom{1, {0, 0.757, 0.587}, "H2"});
    mol->AddAtom(dz::CAtom{1, {0, -0.757, 0.587}, "H3"});
    mol->AddBond(0, 1, 1);
    mol->AddBond(0, 2, 1);
    // The molecule takes ownership and gives back a base pointer. The downcast holds because the
    // object was made as a constraint in the same statement.
    constraint = static_cast<dz::CConstraint*>(
        mol->AdoptEntity(std::make_unique<dz::CConstraint>("D1", 0x80, 2, 1.5)));
    // Bit 40 has no row in the kind table, so this entity falls back to the caption word "Entity "
    // and panel 416.
    unknown = mol->AdoptEntity(std::make_unique<dz::CEntity>("Odd", uint64_t{1} << 40));
    auto plot = std::make_unique<bt::CPlot>("Plot1", 0);
    auto c1 = std::make_unique<bt::CCurve>("Curve1", plot.get());
    auto c2 = std::make_unique<bt::CCurve>("Curve2", plot.get());
    // The low byte is red, the next green, then blue, and the top byte marks the colour as set.
    // 0xFF0000FF is therefore a set pure red and 0xFF00FF00 a set pure green.
    c1->color.m_color = 0xFF0000FF;
    c2->color.m_color = 0xFF00FF00;
    // The raw pointers are taken before the moves below empty the unique_ptrs. Moving a unique_ptr
    // leaves the object at its address, so they stay valid while the document holds it.
    curves[0] = c1.get();
    curves[1] = c2.get();
    this->plot = plot.get();
    doc->m_plots.push_back(std::move(plot));
    doc->m_curves.push_back(std::move(c1));
    doc->m_curves.push_back(std::move(c2));
    bt::hooks::set_warning_beep([this] { ++beeps; });
    bt::hooks::set_load_material_lut([this] { ++lutLoads; });
    dlg().Open(doc);
  }
  // The hooks capture the fixture or a test's local, and the colour preferences are global.
  // Without this reset a later test could call into a destroyed object or start from changed
  // colours. An empty beep brings back QApplication::beep, and an empty redraw erases its entry.
  void TearDown() override {
    bt::hooks::set_warning_beep({});
    bt::hooks::set_load_material_lut({});
    bt::hooks::set_preview_redraw(bt::kind::kFragmentPreview, {});
    dz::colorPrefs = dz::CColorPrefs();
    Application::TearDown();
  }
  bt::CObjectPropertiesDlg& dlg() { return main().m_wndObjectProperties; }
  bt::CSetColorDlg& setColor() { return main().m_wndSetColor; }
  dz::CEntity* atom(int i) { return mol->GetAtomEntity(i); }
  // Picks the entities (after clearing the stack) and refreshes.
  void Pick(std::vector<dz::CEntity*> entities) {
    mol->ClearPickStack();
    // The order of the vector matters: the last entity pushed is the top of the stack. Picking
    // Curve1 and then Curve2 makes Set Color take its name and starting colour from Curve2.
    mol->PushStackEntities(entities);
    doc->RefreshFrame();
  }
  std::string Caption() { return dlg().windowTitle().toStdString(); }
  // A panel's object name is its dialog number as text, so the tests can compare numbers. 0 stands
  // for no panel shown.
  int ShownPanel() {
    bt::CPropertyPanel* p = dlg().GetShownPanel();
    return p ? p->objectName().toInt() : 0;
  }
  QLineEdit* Label() { return control<QLineEdit>(&dlg(), bt::CObjectPropertiesDlg::IDC_LABEL); }
  // Focus comes first because Enter commits the label only while the field has it. setText
  // replaces the whole text, and the Return key then does the commit inside this call, so results
  // can be read as soon as it returns.
  void EnterLabel(const QString& text) {
    Label()->setFocus();
    Label()->setText(text);
    QTest::keyClick(Label(), Qt::Key_Return);
  }

  // None of these pointers owns its object. SetUp fills them anew for each test, since gtest
  // builds a fresh fixture every time, which also restarts the two counters at 0.
  bt::CArborDoc* doc = nullptr;
  dz::CMolecule* mol = nullptr;
  dz::CConstraint* constraint = nullptr;
  dz::CEntity* unknown = nullptr;
  bt::CPlot* plot = nullptr;
  bt::CCurve* curves[2] = {};
  int beeps = 0;
  int lutLoads = 0;
};

}  // namespace

// ---- the kind table

TEST(EntityKinds, EachKindWordGivesItsCaptionAndPanel) {
  struct Row {
    uint64_t kind;
    const char* caption;
    int panel;
  };
  // The trailing space is part of the caption word, so the dialog can append "Properties" or
  // "Style" to it. The 64-bit kinds are cast before shifting because 32 << 32 in a plain int is
  // undefined.
  const Row rows[] = {
      {1, "Bond ", 386},          {4, "Atom ", 318},          {8, "Surface ", 316},       {16, "Surface ", 316},
      {32, "Point ", 315},        {128, "Constraint ", 337},  {256, "Constraint ", 337},  {512, "Constraint ", 337},
      {0x800, "Curve ", 343},     {0x8000, "Plot ", 345},     {0x10000, "Plane ", 315},   {0x200000, "Reaction ", 315},
      {0x800000, "Group ", 387},  {0x4000000, "Ring ", 384},  {0x8000000, "Peptide ", 437},
      {uint64_t{32} << 32, "Nucleotide ", 417},               {uint64_t{64} << 32, "Regression ", 444},
      // No bit, two bits, a bit in both halves, the colour-only kinds.
      {0, "Entity ", 416},        {3, "Entity ", 416},        {1 | (uint64_t{1} << 32), "Entity ", 416},
      {0x1000000, "Entity ", 416}, {0x20000000, "Entity ", 416}, {uint64_t{1} << 40, "Entity ", 416},
  };
  for (const Row& r : rows) {
    // STREQ compares the characters; a plain EQ on two char pointers would compare their
    // addresses.
    EXPECT_STREQ(bt::CaptionWord(r.kind), r.caption) << std::hex << r.kind;
    EXPECT_EQ(bt::PanelOf(r.kind), r.panel) << std::hex << r.kind;
  }
}

TEST(EntityKinds, GetShowOfOneBitTellsWhetherItIsSet) {
  dz::CMolecule m("m");
  m.SetShow(bt::show::kHydrogens | bt::show::kConstraintsShown);
  // The result is tested against zero, not against 1 or the bit itself, so callers may rely only
  // on its being nonzero.
  EXPECT_NE(m.GetShow(bt::show::kHydrogens), 0u);
  EXPECT_NE(m.GetShow(bt::show::kConstraintsShown), 0u);
  EXPECT_EQ(m.GetShow(bt::show::kLabels), 0u);
  EXPECT_EQ(m.GetShow(bt::show::kPointsShown), 0u);
  EXPECT_EQ(bt::show::kModelStyleGroup, 0x0F40003Fu);
  // This mask reaches bits 43 and 45, so a show mask has to stay in 64 bits; a 32-bit variable
  // would drop both.
  EXPECT_EQ(bt::show::kAtomLabelGroup, 0x280000A0BE00ull);
}

TEST(Isotopes, RowsFollowThePublicData) {
  // A row ends at its first zero or at the row width. The width is tested first, so a completely
  // filled row needs no closing zero and is not read past its end.
  const auto row = [](int z) {
    std::vector<int> v;
    for (int i = 0; i < bt::kIsotopesPerRow && bt::kIsotopeTable[z][i]; ++i) v.push_back(bt::kIsotopeTable[z][i]);
    return v;
  };
  EXPECT_EQ(row(0), std::vector<int>{});
  EXPECT_EQ(row(1), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(row(6), (std::vector<int>{12, 13, 14}));
  // Masses are listed by natural abundance, not by size: oxygen 18 is more common than oxygen 17
  // and so comes before it. Sorting a row numerically would break this order.
  EXPECT_EQ(row(8), (std::vector<int>{16, 18, 17}));
  EXPECT_EQ(row(17), (std::vector<int>{35, 37}));
  EXPECT_EQ(row(82), (std::vector<int>{208, 206, 207, 204}));
  const std::vector<int> tin = row(50);
  ASSERT_EQ(tin.size(), 9u);
  EXPECT_EQ(std::vector<int>(tin.begin(), tin.begin() + 3), (std::vector<int>{120, 118, 116}));
  for (const auto& [z, a] : std::vector<std::pair<int, int>>{{83, 209}, {84, 209}, {86, 222}, {92, 238}, {103, 262}})
    EXPECT_EQ(row(z), std::vector<int>{a}) << z;
  // The symbols are indexed by atomic number, so an entry dropped anywhere earlier in the table
  // would shift Lr away from 103.
  EXPECT_STREQ(bt::kElementSymbols[7], "N");
  EXPECT_STREQ(bt::kElementSymbols[103], "Lr");
}

// ---- selection, captions and panels

TEST_F(PropertyDialogs, OneAtomShowsTheAtomPanel) {
  Pick({atom(0)});
  EXPECT_EQ(Caption(), "Atom Properties");
  EXPECT_EQ(ShownPanel(), 318);
  EXPECT_EQ(Label()->text(), "O1");
  EXPECT_TRUE(Label()->isEnabled());
  // The icon of the More button tells the view: 415 in this properties view, 419 in the style and
  // utilities views.
  EXPECT_EQ(dlg().GetMoreIcon(), 415);
  // Only the one panel is visible.
  int visible = 0;
  // All seventeen panels exist as children of the dialog at the same time and switching only shows
  // or hides them, so each is looked up and the visible ones are counted.
  for (int id : {416, 315, 316, 318, 319, 337, 345, 343, 430, 384, 387, 386, 437, 417, 439, 444, 448})
    visible += control(&dlg(), id)->isVisible() ? 1 : 0;
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(control<QPushButton>(&dlg(), 1301)->property("icon_id").toInt(), 352);
}

TEST_F(PropertyDialogs, TwoPicksForceTheStyleView) {
  Pick({atom(0), atom(1)});
  EXPECT_EQ(Caption(), "\"Selected\" Style");
  EXPECT_EQ(ShownPanel(), 439);
  // With several picks there is no properties view to go back to, so the More button is off
  // although its icon is already that of the style view.
  EXPECT_FALSE(control(&dlg(), bt::CObjectPropertiesDlg::IDC_MORE)->isEnabled());
  EXPECT_EQ(Label()->text(), "O1, H2");
  EXPECT_FALSE(Label()->isEnabled());
  EXPECT_EQ(dlg().GetMoreIcon(), 419);
}

TEST_F(PropertyDialogs, JoinedLabelsStopAfterThirtyFiveCharacters) {
  // Three labels and their separators make 28 characters, so the fourth is still added whole. That
  // makes 38, past the limit of 35, and the fifth is replaced by "...".
  EXPECT_EQ(bt::CObjectPropertiesDlg::JoinLabels({"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE"}),
            "AAAAAAAA, BBBBBBBB, CCCCCCCC, DDDDDDDD, ...");
  // An empty label is skipped together with its separator, so no ", , " appears.
  EXPECT_EQ(bt::CObjectPropertiesDlg::JoinLabels({"A", "", "B"}), "A, B");
  EXPECT_EQ(bt::CObjectPropertiesDlg::JoinLabels({}), "");
}

TEST_F(PropertyDialogs, ThePlotsTabGoesBackToZeroForANewTopEntity) {
  Pick({plot});
  EXPECT_EQ(Caption(), "Plot Properties");
  EXPECT_EQ(ShownPanel(), 345);
  // SetTabIndex is followed by Update before the caption is read, as the other tab steps in this
  // test are too.
  dlg().SetTabIndex(1);
  dlg().Update(doc);
  EXPECT_EQ(Caption(), "Plot X-Scale Properties");
  EXPECT_EQ(ShownPanel(), 430);
  dlg().SetTabIndex(2);
  dlg().Update(doc);
  EXPECT_EQ(Caption(), "Plot Y-Scale Properties");
  dlg().SetTabIndex(7);  // no such tab: nothing changes
  dlg().Update(doc);
  EXPECT_EQ(Caption(), "Plot Y-Scale Properties");
  // Tab 1 is set without an Update, so the return to tab 0 must come from the picks that change
  // the top entity. Had the index been kept, the caption would read "Plot X-Scale Properties".
  dlg().SetTabIndex(1);
  Pick({atom(0)});
  Pick({plot});
  EXPECT_EQ(Caption(), "Plot Properties");
  Pick({curves[0]});
  // The same index means different things by kind: tab 1 is the X scale of a plot but the single
  // scale page of a curve.
  dlg().SetTabIndex(1);
  dlg().Update(doc);
  EXPECT_EQ(Caption(), "Curve Scale Properties");
}

TEST_F(PropertyDialogs, AnUnknownKindShowsTheEmptyPanel) {
  Pick({unknown});
  // The properties view writes "<Unknown>" where the kind table gives "Entity ", while the style
  // view reached below uses the table's word as it is.
  EXPECT_EQ(Caption(), "<Unknown> Properties");
  EXPECT_EQ(ShownPanel(), 416);
  QTest::mouseClick(control<QPushButton>(&dlg(), bt::CObjectPropertiesDlg::IDC_MORE), Qt::LeftButton);
  EXPECT_EQ(Caption(), "Entity Style");
  EXPECT_EQ(ShownPanel(), 439);
}

TEST_F(PropertyDialogs, NothingPickedShowsTheMolecule) {
  // An empty pick stack does not blank the dialog; it turns to the document's molecule, whose name
  // the Label field can still edit.
  Pick({});
  EXPECT_EQ(Caption(), "Molecule Properties");
  EXPECT_EQ(ShownPanel(), 319);
  EXPECT_EQ(Label()->text(), "Water");
  EXPECT_TRUE(Label()->isEnabled());
  QTest::mouseClick(control<QPushButton>(&dlg(), bt::CObjectPropertiesDlg::IDC_MORE), Qt::LeftButton);
  EXPECT_EQ(Caption(), "Molecule Utilities");
  EXPECT_EQ(ShownPanel(), 448);
  EXPECT_EQ(dlg().GetMoreIcon(), 419);
  // Being busy leaves the More button working, so the click still returns to the properties view.
  // It only locks the Label field, and the flag is noticed because the click updates the dialog.
  doc->m_bBusy = 1;
  QTest::mouseClick(control<QPushButton>(&dlg(), bt::CObjectPropertiesDlg::IDC_MORE), Qt::LeftButton);
  EXPECT_EQ(Caption(), "Molecule Properties");
  EXPECT_FALSE(Label()->isEnabled());
}

TEST_F(PropertyDialogs, WithoutADocumentTheDialogIsCleared) {
  Pick({atom(0)});
  dlg().Update(static_cast<bt::CArborDoc*>(nullptr));
  // "Object Properties" is the title for no document at all, as opposed to "Molecule Properties"
  // for a document with nothing picked.
  EXPECT_EQ(Caption(), "Object Properties");
  EXPECT_EQ(ShownPanel(), 0);
  EXPECT_EQ(Label()->text(), "");
  EXPECT_FALSE(Label()->isEnabled());
  EXPECT_FALSE(control(&dlg(), bt::CObjectPropertiesDlg::IDC_MORE)->isEnabled());
  for (int id : {318, 319, 439}) EXPECT_FALSE(control(&dlg(), id)->isVisible());
}

TEST_F(PropertyDialogs, AHiddenDialogChangesNothing) {
  Pick({atom(0)});
  // The second Pick still refreshes the frame, but the closed dialog skips its update. The atom's
  // caption and panel being left in place prove that, which checking visibility alone would not.
  dlg().Close();
  Pick({unknown});
  EXPECT_EQ(Caption(), "Atom Properties");
  EXPECT_EQ(ShownPanel(), 318);
}

// ---- the Label field

TEST_F(PropertyDialogs, TheLabelRenamesThePickedAtomOnEnter) {
  Pick({atom(0)});
  // The text is trimmed at both ends before it is stored, giving "C9", and the field is rewritten
  // with the stored name.
  EnterLabel("  C9 ");
  EXPECT_EQ(mol->GetAtom(0).label, "C9");
  EXPECT_EQ(Label()->text(), "C9");
  EXPECT_TRUE(dlg().isVisible());  // Enter never closes it
  // Trimming leaves nothing here, so the entry is refused: one beep, the old label kept, and the
  // field put back to it.
  EnterLabel("   ");
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(mol->GetAtom(0).label, "C9");
  EXPECT_EQ(Label()->text(), "C9");
}

TEST_F(PropertyDialogs, ABackslashIsRefused) {
  Pick({atom(0)});
  MessageBoxScript boxes;
  // The answer is queued before the entry because the message box opens and closes inside
  // EnterLabel.
  boxes.answer(win::IDOK);
  EnterLabel("a\\b");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, " Backslash is not valid in labels.");
  // The mask isolates the icon bits, so the check does not depend on which buttons the box has.
  EXPECT_EQ(boxes.boxes()[0].flags & win::MB_ICONMASK, win::MB_ICONERROR);
  EXPECT_EQ(mol->GetAtom(0).label, "O1");
  EXPECT_EQ(Label()->text(), "O1");
}

TEST_F(PropertyDialogs, EnterInAFieldNoPanelHandlesDoesNothing) {
  Pick({unknown});
  // The Label field without the focus: Enter on the dialog changes nothing.
  control(&dlg(), bt::CObjectPropertiesDlg::IDC_MORE)->setFocus();
  Label()->setText("Renamed");
  // The key goes to the dialog itself, so neither the default Enter handling of QDialog, which
  // would close it, nor the label commit may take effect.
  QTest::keyClick(&dlg(), Qt::Key_Return);
  EXPECT_TRUE(dlg().isVisible());
  EXPECT_EQ(unknown->GetName(), "Odd");
  EXPECT_EQ(Caption(), "<Unknown> Properties");
}

TEST_F(PropertyDialogs, TheLabelFieldHoldsTheFrameWhileItHasTheFocus) {
  Pick({atom(0)});
  dlg().activateWindow();
  Label()->setFocus();
  QApplication::processEvents();
  // The focus events are sent by hand because real ones depend on the window system activating the
  // window, which a test cannot count on. sendEvent delivers at once, so the hold can be read on
  // the next line.
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(Label(), &in);
  EXPECT_TRUE(main().IsHold());
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(Label(), &out);
  // Every hold taken on focus-in must be given up on focus-out, or the frame would stay held after
  // the user leaves the field.
  EXPECT_FALSE(main().IsHold());
  // A panel field does the same.
  Pick({constraint});
  auto* value = control<QLineEdit>(&dlg(), bt::CConstraintPanel::IDC_VALUE);
  QApplication::sendEvent(value, &in);
  EXPECT_TRUE(main().IsHold());
  QApplication::sendEvent(value, &out);
  EXPECT_FALSE(main().IsHold());
  // And a list while it is dropped down.
  Pick({atom(0)});
  auto* element = control<QComboBox>(&dlg(), bt::CAtomPanel::IDC_ELEMENT);
  // The list takes its hold when the popup opens and drops it when the popup hides, whatever the
  // focus does.
  element->showPopup();
  EXPECT_TRUE(main().IsHold());
  element->hidePopup();
  EXPECT_FALSE(main().IsHold());
}

// ---- the atom panel

TEST_F(PropertyDialogs, TheMassListOfHydrogen) {
  auto* mass = control<QComboBox>(&dlg(), bt::CAtomPanel::IDC_MASS);
  mol->AtomOf(atom(1))->massNumber = 2;
  Pick({atom(1)});
  // Only masses 2 and 3 carry a name after the number. The list keeps the order of the isotope
  // row, so mass 2 is found at index 1.
  EXPECT_EQ(items(mass), (std::vector<std::string>{"1", "2 Deuterium", "3 Tritium"}));
  EXPECT_EQ(mass->currentIndex(), 1);
  // Hydrogen's name comes from colour slot 82 and carbon's slot below is 87: both are 81 plus the
  // atomic number.
  EXPECT_EQ(text_of(&dlg(), bt::CAtomPanel::IDC_NAME), dz::colorPrefs[82].m_name);
  // Hydrogen's row has no mass 5. The list then shows no selection instead of adding the mass or
  // pretending it is the first one.
  mol->AtomOf(atom(1))->massNumber = 5;
  doc->RefreshFrame();
  EXPECT_EQ(mass->currentIndex(), -1);
  // Choosing "3 Tritium" stores 3 and marks the molecule (4).
  const uint32_t before = mol->GetModified();
  (void)before;
  mol->AtomOf(atom(1))->massNumber = 2;
  doc->RefreshFrame();
  // Emitting activated stands for a user's choice, which setCurrentIndex would not signal. It does
  // not move the current index itself, so the index 2 checked below shows that the panel refreshed
  // from the stored mass.
  mass->activated(2);
  EXPECT_EQ(mol->GetAtom(1).massNumber, 3);
  EXPECT_NE(mol->GetModified() & 4, 0u);
  EXPECT_EQ(mass->currentIndex(), 2);
}

TEST_F(PropertyDialogs, DummyAtomsAndLigandPoints) {
  // Atomic number 0 makes a dummy atom. The fixture already has atoms 0 to 2, so this one is index
  // 3.
  mol->AddAtom(dz::CAtom{0, {1, 1, 1}, "X4"});
  Pick({atom(3)});
  EXPECT_EQ(text_of(&dlg(), bt::CAtomPanel::IDC_NAME), "Dummy Atom");
  EXPECT_FALSE(control(&dlg(), bt::CAtomPanel::IDC_ELEMENT)->isEnabled());
  // The dummy type changes only the name shown here; type 7 reads "Ligand Point" while the atomic
  // number stays 0.
  mol->AtomOf(atom(3))->dummyType = 7;
  doc->RefreshFrame();
  EXPECT_EQ(text_of(&dlg(), bt::CAtomPanel::IDC_NAME), "Ligand Point");
}

TEST_F(PropertyDialogs, ChargesShowThreeDecimalsOrPending) {
  mol->AtomOf(atom(0))->electrostatic = -0.8;
  // HUGE_VAL is the mark for a charge not yet computed, so it must be tested before formatting;
  // otherwise it would print as an infinity.
  mol->AtomOf(atom(0))->mulliken = HUGE_VAL;
  mol->AtomOf(atom(0))->npa = 0.25;
  Pick({atom(0)});
  EXPECT_EQ(text_of(&dlg(), bt::CAtomPanel::IDC_ELECTROSTATIC), "Electrostatic: -0.800");
  EXPECT_EQ(text_of(&dlg(), bt::CAtomPanel::IDC_MULLIKEN), "Mulliken: Pending");
  EXPECT_EQ(text_of(&dlg(), bt::CAtomPanel::IDC_NATURAL), "Natural: 0.250");
  EXPECT_EQ(text_of(&dlg(), bt::CAtomPanel::IDC_CHIRALITY), "Chirality: <none>");
}

TEST_F(PropertyDialogs, ChoosingAnElementSetsTheAtomicNumber) {
  mol->AddAtom(dz::CAtom{6, {2, 0, 0}, "C4"});
  Pick({atom(3)});
  auto* element = control<QComboBox>(&dlg(), bt::CAtomPanel::IDC_ELEMENT);
  EXPECT_EQ(element->currentText(), "C");
  // The index is looked up by symbol, so the test does not depend on how the element list is
  // ordered.
  element->activated(element->findText("N"));
  EXPECT_EQ(mol->GetAtom(3).z, 7);
  EXPECT_EQ(element->currentText(), "N");
}

TEST_F(PropertyDialogs, BusyDisablesTheAtomEdits) {
  // The flag is set before the pick so that the update it causes already sees it. Busy locks the
  // edits but the charge text is still filled in.
  doc->m_bBusy = 1;
  Pick({atom(0)});
  for (int id : {bt::CAtomPanel::IDC_ELEMENT, bt::CAtomPanel::IDC_MASS, bt::CAtomPanel::IDC_FROZEN})
    EXPECT_FALSE(control(&dlg(), id)->isEnabled()) << id;
  EXPECT_FALSE(text_of(&dlg(), bt::CAtomPanel::IDC_ELECTROSTATIC).empty());
  doc->m_bBusy = 0;
  // Clearing the flag alone does not touch the controls; the refresh is what enables them again.
  doc->RefreshFrame();
  for (int id : {bt::CAtomPanel::IDC_ELEMENT, bt::CAtomPanel::IDC_MASS, bt::CAtomPanel::IDC_FROZEN})
    EXPECT_TRUE(control(&dlg(), id)->isEnabled()) << id;
  auto* frozen = control<QCheckBox>(&dlg(), bt::CAtomPanel::IDC_FROZEN);
  Tick(frozen);
  EXPECT_TRUE(mol->GetAtom(0).frozen);
}

// ---- the add-column buttons

TEST_F(PropertyDialogs, AddColumnButtonsAddFormulaColumns) {
  mol->AddAtom(dz::CAtom{6, {2, 0, 0}, "C3"});
  Pick({atom(3)});
  // The columns are appended in the order of the clicks, which is why the indices 0 to 2 below
  // match buttons 1301 to 1303.
  for (int id : {1301, 1302, 1303}) QTest::mouseClick(control<QPushButton>(&dlg(), id), Qt::LeftButton);
  // A reference to the sheet's own list, so the constraint column added later is seen through it
  // at index 3.
  const dz::CCellList& titles = doc->m_sheet.m_titles;
  ASSERT_EQ(titles.GetSize(), 3);
  EXPECT_EQ(titles.GetName(0), "Electrostatic(C3)");
  // The same rule is checked twice, first through QuoteString and then written out, which pins
  // down that a plain label only gains its double quotes.
  EXPECT_EQ(titles.GetRule(0), "=@electrostatic(" + dz::QuoteString("C3") + ")");
  EXPECT_EQ(titles.GetRule(0), "=@electrostatic(\"C3\")");
  EXPECT_EQ(titles.GetName(1), "Mulliken(C3)");
  EXPECT_EQ(titles.GetRule(1), "=@mulliken(\"C3\")");
  EXPECT_EQ(titles.GetName(2), "Natural(C3)");
  EXPECT_EQ(titles.GetRule(2), "=@natural(\"C3\")");
  Pick({constraint});
  QTest::mouseClick(control<QPushButton>(&dlg(), 1402), Qt::LeftButton);
  EXPECT_EQ(titles.GetName(3), "Constraint(D1)");
  EXPECT_EQ(titles.GetRule(3), "=@constraint(\"D1\")");
}

// ---- other panels

TEST_F(PropertyDialogs, TheBondPanelShowsTheLength) {
  Pick({mol->GetBondEntity(0)});
  EXPECT_EQ(Caption(), "Bond Properties");
  // sqrt(0.757^2 + 0.587^2) = 0.95792
  EXPECT_EQ(QString::fromStdString(text_of(&dlg(), bt::CBondPanel::IDC_LENGTH)),
            QString("Length: 0.958 ") + QChar(0x00C5));
  auto* type = control<QComboBox>(&dlg(), bt::CBondPanel::IDC_TYPE);
  EXPECT_EQ(type->currentText(), "Single");
  type->activated(2);
  EXPECT_EQ(mol->GetBond(0).order, 2);
}

TEST_F(PropertyDialogs, TheConstraintValueAndItsUnit) {
  Pick({constraint});
  auto* value = control<QLineEdit>(&dlg(), bt::CConstraintPanel::IDC_VALUE);
  EXPECT_EQ(value->text(), QString("1.50 ") + QChar(0x00C5));
  // The unit is chosen from this field at each refresh and the number is left alone: 1.50 goes
  // from ångströms, set off by a space, to a degree sign without one.
  constraint->m_constraintKind = 3;
  doc->RefreshFrame();
  EXPECT_EQ(value->text(), QString("1.50") + QChar(0x00B0));
  constraint->m_constraintKind = 9;
  doc->RefreshFrame();
  // A kind with no unit shows "Error" in the unit's place and still prints the value.
  EXPECT_EQ(value->text(), "1.50Error");
  EXPECT_FALSE(control(&dlg(), bt::CConstraintPanel::IDC_STEPS)->isVisible());
  EXPECT_TRUE(control(&dlg(), bt::CConstraintPanel::IDC_ADD)->isVisible());
}

TEST_F(PropertyDialogs, DynamicConstraintsAndTheirSteps) {
  Pick({constraint});
  Tick(control<QCheckBox>(&dlg(), bt::CConstraintPanel::IDC_DYNAMIC));
  // Ticking the box starts with 10 steps and an end value equal to the current 1.5, so the
  // constraint does not move until the user types another end.
  EXPECT_EQ(constraint->m_steps, 10);
  EXPECT_EQ(constraint->m_endValue, 1.5);
  for (int id : {1237, 1226, 1239, 1225, 1238}) EXPECT_TRUE(control(&dlg(), id)->isVisible()) << id;
  auto* steps = control<QLineEdit>(&dlg(), bt::CConstraintPanel::IDC_STEPS);
  // Typed counts are raised to at least 1, so 0 and -3 both store 1. A count of 0 is left to mean
  // a constraint that is not dynamic, which is what unticking the box stores below.
  for (const auto& [typed, stored] : std::vector<std::pair<QString, int>>{{"0", 1}, {"-3", 1}, {"25", 25}}) {
    steps->setFocus();
    steps->setText(typed);
    QTest::keyClick(steps, Qt::Key_Return);
    EXPECT_EQ(constraint->m_steps, stored) << typed.toStdString();
  }
  auto* end = control<QLineEdit>(&dlg(), bt::CConstraintPanel::IDC_END);
  end->setText("2.25");
  QTest::keyClick(end, Qt::Key_Return);
  EXPECT_EQ(constraint->m_endValue, 2.25);
  auto* value = control<QLineEdit>(&dlg(), bt::CConstraintPanel::IDC_VALUE);
  value->setText("1.75");
  QTest::keyClick(value, Qt::Key_Return);
  EXPECT_EQ(constraint->m_value, 1.75);
  EXPECT_TRUE(dlg().isVisible());
  Tick(control<QCheckBox>(&dlg(), bt::CConstraintPanel::IDC_DYNAMIC));
  EXPECT_EQ(constraint->m_steps, 0);
  EXPECT_EQ(constraint->m_endValue, 0);
  EXPECT_FALSE(control(&dlg(), bt::CConstraintPanel::IDC_STEPS)->isVisible());
}

TEST_F(PropertyDialogs, RingPeptideAndNucleotidePanels) {
  auto* ring = static_cast<dz::CRing*>(mol->AdoptEntity(std::make_unique<dz::CRing>("R1")));
  Pick({ring});
  EXPECT_EQ(Caption(), "Ring Properties");
  auto* display = control<QComboBox>(&dlg(), bt::CRingPanel::IDC_DISPLAY);
  EXPECT_EQ(display->currentIndex(), 0);
  display->activated(2);
  // The stored style is not the list index: index 2 stores 3, so the panel has to translate in
  // both directions.
  EXPECT_EQ(ring->m_displayStyle, 3);

  auto* res = static_cast<dz::CResidue*>(
      mol->AdoptEntity(std::make_unique<dz::CResidue>("ALA1", bt::kind::kPeptide, 2)));
  res->m_alphaCarbon = atom(0);
  Pick({res});
  // The search starts at panel 437, not at the dialog, so a control with the same number on
  // another panel cannot be found instead. Slot 56 belongs to residue type 2; the slot test gives
  // 57 for type 3, so both are 54 plus the type.
  EXPECT_EQ(text_of(dlg().GetPanel(437), bt::CPeptidePanel::IDC_TYPE), "Type: " + dz::colorPrefs[56].m_name);
  EXPECT_EQ(text_of(&dlg(), bt::CPeptidePanel::IDC_ALPHA), "Alpha Carbon: O1");
  auto* structure = control<QComboBox>(&dlg(), bt::CPeptidePanel::IDC_STRUCTURE);
  EXPECT_EQ(items(structure), (std::vector<std::string>{"<none>", "helix", "beta sheet", "turn"}));
  structure->activated(1);
  EXPECT_EQ(res->m_secondary, 1);
  // A change of secondary structure marks the molecule with its own bit, 0x8000, apart from the 4
  // of a mass change and the 32 of a colour change.
  EXPECT_NE(mol->GetModified() & 0x8000, 0u);

  auto* nuc = mol->AdoptEntity(std::make_unique<dz::CResidue>("DA1", bt::kind::kNucleotide, 1));
  Pick({nuc});
  EXPECT_EQ(Caption(), "Nucleotide Properties");
  EXPECT_EQ(text_of(dlg().GetPanel(417), bt::CNucleotidePanel::IDC_TYPE), "Type: " + dz::colorPrefs[76].m_name);
}

TEST_F(PropertyDialogs, PointsPlanesAndReactionsShowTheBlankInformationPanel) {
  auto* point = mol->AdoptEntity(std::make_unique<dz::CEntity>("P1", bt::kind::kPoint));
  Pick({point});
  EXPECT_EQ(Caption(), "Point Properties");
  EXPECT_EQ(ShownPanel(), 315);
  for (int id : bt::CInfoPanel::kLines) EXPECT_EQ(text_of(&dlg(), id), "");
}

// ---- Set Color and the Style panel

TEST(ColorSlots, TheSlotTableOfTheColourEditors) {
  dz::CMolecule m("m");
  m.AddAtom(dz::CAtom{6, {0, 0, 0}, "C1"});
  m.AddAtom(dz::CAtom{6, {1, 0, 0}, "C2"});
  m.AddBond(0, 1, 1);
  dz::CEntity* carbon = m.GetAtomEntity(0);
  dz::CEntity* bond = m.GetBondEntity(0);
  EXPECT_EQ(bt::SetColorTarget(4, carbon, 0).slot, 87);
  EXPECT_EQ(bt::StyleTarget(carbon, 0).slot, 87);
  // In Set Color a bond has slot 11 only under ball and spoke. Otherwise the edit falls to slot
  // 18, the background, with no entity, while the Style panel keeps slot 11 whatever the show mask
  // says.
  EXPECT_EQ(bt::SetColorTarget(1, bond, bt::show::kBallAndSpoke).slot, 11);
  const bt::ColorTarget plain = bt::SetColorTarget(1, bond, 0);
  EXPECT_EQ(plain.slot, 18);
  EXPECT_EQ(plain.entity, nullptr);
  EXPECT_EQ(bt::StyleTarget(bond, 0).slot, 11);
  // Classes 0 to 2 map to slots 7 to 9 in both editors. For an unlisted class such as 5 they part:
  // Set Color takes the background, 18, and the Style panel stays at 9.
  for (const auto& [cls, setSlot, styleSlot] :
       std::vector<std::tuple<int, int, int>>{{0, 7, 7}, {1, 8, 8}, {2, 9, 9}, {5, 18, 9}}) {
    dz::CSurface s("S", "");
    s.m_colorClass = cls;
    EXPECT_EQ(bt::SetColorTarget(8, &s, 0).slot, setSlot) << cls;
    EXPECT_EQ(bt::StyleTarget(&s, 0).slot, styleSlot) << cls;
  }
  dz::CConstraint c("D", 0x100, 3, 90);
  EXPECT_EQ(bt::SetColorTarget(0x100, &c, 0).slot, 15);
  // A nonzero step count makes the constraint dynamic, which moves it from slot 15 to 16.
  c.m_steps = 4;
  EXPECT_EQ(bt::SetColorTarget(0x100, &c, 0).slot, 16);
  // These kinds are chosen without a picked entity, so the target must be found from the kind
  // alone with a null pointer.
  EXPECT_EQ(bt::SetColorTarget(0x1000000, nullptr, 0).slot, 6);
  EXPECT_EQ(bt::SetColorTarget(0x2000000, nullptr, 0).slot, 20);
  EXPECT_EQ(bt::SetColorTarget(0x20000000, nullptr, 0).slot, 21);
  EXPECT_EQ(bt::SetColorTarget(0, nullptr, 0).slot, 18);
  // The Style panel edits only picked things, so it has no background to fall back on and reports
  // no slot.
  EXPECT_EQ(bt::StyleTarget(nullptr, 0).slot, bt::slot::kNone);
  // The show mask decides which property of the residue picks the slot: type 3 gives 57, secondary
  // structure 2 gives 52 and strand 1 gives 24. With none of those bits the peptide uses the
  // common slot 22.
  dz::CResidue r("ALA", bt::kind::kPeptide, 3);
  r.m_secondary = 2;
  r.m_strand = 1;
  EXPECT_EQ(bt::SetColorTarget(bt::kind::kPeptide, &r, bt::show::kByResidue).slot, 57);
  EXPECT_EQ(bt::SetColorTarget(bt::kind::kPeptide, &r, bt::show::kBySecondaryStructure).slot, 52);
  EXPECT_EQ(bt::SetColorTarget(bt::kind::kPeptide, &r, bt::show::kByStrand).slot, 24);
  EXPECT_EQ(bt::SetColorTarget(bt::kind::kPeptide, &r, 0).slot, 22);
  bt::CCurve curve("Curve1");
  // A curve carries its colour in itself, so the editors change the curve and not an entry of the
  // preference table.
  EXPECT_TRUE(bt::SetColorTarget(bt::kind::kCurve, &curve, 0).ownColor);
}

TEST_F(PropertyDialogs, SetColorOnACarbonChangesItsElementsSlot) {
  mol->AddAtom(dz::CAtom{6, {2, 0, 0}, "C4"});
  // The atom gets a colour of its own first, so that the later check for 0 shows the edit removing
  // it. Left in place, it would hide the new element colour on this atom.
  atom(3)->SetColorWord(0xFF112233);
  Pick({atom(3)});
  setColor().show();
  setColor().Update(0);
  EXPECT_EQ(setColor().GetTarget().slot, 87);
  EXPECT_EQ(text_of(&setColor(), bt::CSetColorDlg::IDC_NAME), dz::colorPrefs[87].m_name);
  const uint32_t before = dz::colorPrefs[87].m_color;
  // Both counts are taken after the dialog is up to date, so any growth comes from the slider.
  // Only growth is required, not an exact number of calls.
  const int loads = lutLoads;
  const int invalidates = main().GetInvalidateCount();
  control<QSlider>(&setColor(), bt::CSetColorDlg::IDC_RED)->setValue(50);
  EXPECT_EQ(text_of(&setColor(), bt::CSetColorDlg::IDC_RED_PERCENT), "50%");
  // The sliders run upside down: the percentage is 100 minus the value. Here 50 gives 50 %, and 50
  // x 2.55001 = 127.5005 is cut to 127 in the low byte, with the other three bytes unchanged.
  EXPECT_EQ(dz::colorPrefs[87].m_color, (before & 0xFFFFFF00u) | 127u);
  EXPECT_EQ(atom(3)->GetColorWord(), 0u);  // the carbon shows its element's colour now
  EXPECT_EQ(setColor().GetSwatch(), dz::colorPrefs[87].m_color & 0xFFFFFF);
  EXPECT_GT(lutLoads, loads);
  EXPECT_GT(main().GetInvalidateCount(), invalidates);
  // Default puts the slot's default back.
  QTest::mouseClick(control<QPushButton>(&setColor(), bt::CSetColorDlg::IDC_DEFAULT), Qt::LeftButton);
  EXPECT_EQ(dz::colorPrefs[87].m_color, dz::colorPrefs[87].m_default);
  EXPECT_EQ(control<QSlider>(&setColor(), bt::CSetColorDlg::IDC_RED)->value(),
            100 - bt::ChannelPercent(dz::colorPrefs[87].m_default, 0));
}

TEST_F(PropertyDialogs, TheStylePanelColoursOnlyThePickedAtom) {
  mol->AddAtom(dz::CAtom{6, {2, 0, 0}, "C4"});
  Pick({atom(3)});
  QTest::mouseClick(control<QPushButton>(&dlg(), bt::CObjectPropertiesDlg::IDC_MORE), Qt::LeftButton);
  // This must stop the test on failure, because the static_cast below is valid only while the
  // shown panel is the style panel.
  ASSERT_EQ(ShownPanel(), 439);
  // No own colour: "---" three times, the slot's colour in the swatch.
  for (int id : {1153, 1154, 1155}) EXPECT_EQ(text_of(&dlg(), id), "---");
  auto* style = static_cast<bt::CStylePanel*>(dlg().GetShownPanel());
  EXPECT_EQ(style->GetSwatch(), dz::colorPrefs[87].m_color & 0xFFFFFF);
  const uint32_t slotBefore = dz::colorPrefs[87].m_color;
  control<QSlider>(&dlg(), bt::CStylePanel::IDC_RED)->setValue(50);
  // The atom had no colour word, so the edit builds one: 0x7F (127) for red at 50 %, 0 in green
  // and blue, and 0xFF on top to mark it as set. The shared slot must stay as it was.
  EXPECT_EQ(atom(3)->GetColorWord(), 0xFF00007Fu);
  EXPECT_EQ(dz::colorPrefs[87].m_color, slotBefore);
  EXPECT_NE(mol->GetModified() & 32, 0u);
  // A word without the set byte shows grey.
  atom(3)->SetColorWord(0x00123456);
  style->Update(doc, nullptr);
  EXPECT_EQ(style->GetSwatch(), 0xAAAAAAu);
  // Reset clears the own colour.
  QTest::mouseClick(control<QPushButton>(&dlg(), bt::CStylePanel::IDC_COLOR_RESET), Qt::LeftButton);
  EXPECT_EQ(atom(3)->GetColorWord(), 0u);
  // The model list sets the pick's own style.
  auto* model = control<QComboBox>(&dlg(), bt::CStylePanel::IDC_MODEL);
  // List index 4 stores the style word 0x8. The following Update has to map that word back to
  // index 4, which checks both directions of the translation.
  model->activated(4);
  EXPECT_EQ(atom(3)->GetModelWord(), 0x8u);
  style->Update(doc, nullptr);
  EXPECT_EQ(model->currentIndex(), 4);
  QTest::mouseClick(control<QPushButton>(&dlg(), bt::CStylePanel::IDC_MODEL_RESET), Qt::LeftButton);
  EXPECT_EQ(atom(3)->GetModelWord(), 0u);
}

TEST_F(PropertyDialogs, TwoCurvesAreRecolouredTogether) {
  Pick({curves[0], curves[1]});
  setColor().show();
  setColor().Update(0);
  EXPECT_TRUE(setColor().GetTarget().ownColor);
  // The top of the stack names the line.
  EXPECT_EQ(text_of(&setColor(), bt::CSetColorDlg::IDC_NAME), "Curve2, et al");
  // Blue 100 % of the colour shown (the top curve's) goes to both.
  control<QSlider>(&setColor(), bt::CSetColorDlg::IDC_BLUE)->setValue(0);
  // Slider 0 means 100 %, so blue becomes 0xFF in bits 16 to 23: Curve2's 0xFF00FF00 turns into
  // 0xFFFFFF00. The whole word goes to both curves, so Curve1 loses its red and does not just gain
  // blue.
  EXPECT_EQ(curves[0]->color.m_color, 0xFFFFFF00u);
  EXPECT_EQ(curves[1]->color.m_color, 0xFFFFFF00u);
  QTest::mouseClick(control<QPushButton>(&setColor(), bt::CSetColorDlg::IDC_DEFAULT), Qt::LeftButton);
  // A curve has no slot with a default to return to, so Default clears its word to 0, meaning no
  // colour of its own.
  EXPECT_EQ(curves[0]->color.m_color, 0u);
  EXPECT_EQ(curves[1]->color.m_color, 0u);
}

TEST_F(PropertyDialogs, NothingPickedEditsTheBackground) {
  Pick({});
  setColor().show();
  setColor().Update(0);
  EXPECT_EQ(setColor().GetTarget().slot, 18);
  EXPECT_EQ(text_of(&setColor(), bt::CSetColorDlg::IDC_NAME), dz::colorPrefs[18].m_name);
  control<QSlider>(&setColor(), bt::CSetColorDlg::IDC_RED)->setValue(0);
  EXPECT_EQ(dz::colorPrefs[18].m_color & 0xFF, 255u);
}

TEST_F(PropertyDialogs, ThePreviewHookRunsForTheFragmentBackground) {
  int redraws = 0;
  // The redraw captures a local of this test, so it must not outlive it; TearDown erases it under
  // the same kind.
  bt::hooks::set_preview_redraw(bt::kind::kFragmentPreview, [&] { ++redraws; });
  setColor().show();
  setColor().Update(bt::kind::kFragmentPreview);
  EXPECT_EQ(setColor().GetTarget().slot, 21);
  // One slider move must cause exactly one redraw, unlike the table reload above, which is only
  // required to happen.
  control<QSlider>(&setColor(), bt::CSetColorDlg::IDC_GREEN)->setValue(20);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ((dz::colorPrefs[21].m_color >> 8) & 0xFF, 204u);  // 80 % x 2.55001 = 204.0008
  setColor().Update(bt::kind::kHitPreview);
  control<QSlider>(&setColor(), bt::CSetColorDlg::IDC_GREEN)->setValue(30);
  EXPECT_EQ(redraws, 1);  // no hook registered for the hit preview
}

TEST_F(PropertyDialogs, AnAddedColumnIsSavedInTheSheet) {
  mol->AddAtom(dz::CAtom{6, {2, 0, 0}, "C3"});
  Pick({atom(3)});
  QTest::mouseClick(control<QPushButton>(&dlg(), 1301), Qt::LeftButton);
  // The Save command: a new document asks for its name first.
  const std::string path = D + "/columns.orvane";
  {
    ov::testing::FileDialogScript files;
    // The file name is queued before the command runs, because the file dialog opens and ends
    // inside run().
    files.type(path);
    ASSERT_TRUE(main().GetCommands().run(bt::ID_FILE_SAVE));
    ASSERT_EQ(files.requests().size(), 1u);
  }
  EXPECT_EQ(doc->GetPathName(), path);
  // olefile, an independent reader, finds the column in Sheet/Titles.
  const std::string out = D + "/streams";
  // The paths are put in single quotes for the shell, so the working directory must not contain
  // one.
  const auto listing = ov::testing::shell_output("/usr/bin/python3 " OLEFILE_DUMP " '" + path + "' '" + out + "'");
  ASSERT_EQ(listing.status, 0) << listing.out;
  EXPECT_NE(listing.out.find("S Sheet/Titles"), std::string::npos) << listing.out;
  std::ifstream titles(out + "/Sheet/Titles", std::ios::binary);
  // Stream-buffer iterators copy every byte, including whitespace and zeros, and std::string
  // searches past embedded zeros. If the stream was not written out the string is empty, so the
  // checks fail without a crash.
  const std::string bytes((std::istreambuf_iterator<char>(titles)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("Electrostatic(C3)"), std::string::npos);
  EXPECT_NE(bytes.find("=@electrostatic(\"C3\")"), std::string::npos);
}
