/*
 * Shows a picked atom, bond, constraint, ring or residue in small forms and writes the user's
 * edits back into it. Update stores the document and the entity, finds the concrete object and
 * fills the controls; a later edit finds the object again from the stored pointers, changes it,
 * marks the molecule where needed and asks for a refresh. Object and list are tied by position, so
 * the order of a list's entries is part of the data format. The m_filling flag makes handlers
 * ignore signals while a panel fills itself. Fields and lists that take input also hold the main
 * frame for as long as they are in use.
 */
#include "benchtop/display/panels.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <cstdlib>

#include "benchtop/app/main_frame.h"
#include "benchtop/display/isotope_table.h"
#include "benchtop/document/arbor_doc.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/objects.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"
#include "platform/window/controls.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace win = ov::platform::window;

namespace {
// The panel resources are 230 x 71 dialog units; a little wider here, for
// the charge lines in the font of the platform.
constexpr int kPanelWidth = 440, kPanelHeight = 120;
// The flags that the mass, bond type and secondary structure edits pass to SetModified.
constexpr uint32_t kModifiedMass = 4, kModifiedBond = 1, kModifiedResidue = 0x8000;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A typed number, read as atof reads it in the "C" locale (the program's).
double typed_number(const QLineEdit* edit) { return std::atof(edit->text().toStdString().c_str()); }

// For an edit that needs a repaint but does not go through RefreshFrame.
void repaint_main() {
  if (CMainFrame* main = GetMainWnd()) main->Invalidate(true);
}
}  // namespace

// The hold is a plain on/off state, not a count: the last call wins, whichever control made it.
// Without a main frame nothing happens.
void SetFrameHold(bool hold) {
  if (CMainFrame* main = GetMainWnd()) main->SetHold(hold);
}

void CHoldComboBox::showPopup() {
  // After the popup took the input, which a field losing it may have
  // released the hold for.
  QComboBox::showPopup();
  SetFrameHold(true);
}
// Closing the list releases the hold that showPopup set, whether or not an entry was chosen.
void CHoldComboBox::hidePopup() {
  QComboBox::hidePopup();
  SetFrameHold(false);
}
void CHoldEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  SetFrameHold(true);
}
// The counterpart of focusInEvent: every path that takes the focus away must come through here, or
// the frame would stay held.
void CHoldEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  SetFrameHold(false);
}

// ---- the panel base

CPropertyPanel::CPropertyPanel(int id, QWidget* parent) : QWidget(parent) {
  win::set_control_id(this, id);
  setFixedSize(kPanelWidth, kPanelHeight);
  hide();
}

// Overrides call this first, because Molecule, Busy and the handlers work from these two members.
// The pointers are not owned, so they have to stay valid until the next Update replaces them.
void CPropertyPanel::Update(CArborDoc* document, dz::CEntity* entity) {
  m_pDoc = document;
  m_pEntity = entity;
}

// Null without a document too, so a handler that got a molecule may use m_pDoc without testing it
// again.
dz::CMolecule* CPropertyPanel::Molecule() const { return m_pDoc ? m_pDoc->GetMolecule() : nullptr; }
bool CPropertyPanel::Busy() const { return m_pDoc && m_pDoc->IsBusy(); }

QLabel* CPropertyPanel::Text(int id, const QString& text) {
  auto* label = new QLabel(text, this);
  win::set_control_id(label, id);
  return label;
}

QPushButton* CPropertyPanel::AddColumnButton(int id) {
  auto* button = new QPushButton(this);
  win::set_control_id(button, id);
  // In a dialog a push button is an automatic default, which Return in an edit field could press;
  // Return has to store the field's value here, not add a column.
  button->setAutoDefault(false);
  button->setToolTip("Add a spreadsheet column");
  button->setFixedSize(22, 22);
  return button;
}

// The title is added before the views are told, so that they already find the new column when they
// update.
void CPropertyPanel::AddColumn(const std::string& name, const std::string& rule) {
  if (!m_pDoc) return;
  m_pDoc->m_sheet.m_titles.Add(name, rule);
  m_pDoc->UpdateAllViews(nullptr);
}

// ---- information panel

CInfoPanel::CInfoPanel(QWidget* parent) : CPropertyPanel(315, parent) {
  auto* layout = new QVBoxLayout(this);
  for (int id : kLines) layout->addWidget(Text(id));
}

void CInfoPanel::Update(CArborDoc* document, dz::CEntity* entity) {
  CPropertyPanel::Update(document, entity);
  for (int id : kLines) win::find_control<QLabel>(this, id)->clear();
}

// ---- atom panel

CAtomPanel::CAtomPanel(QWidget* parent) : CPropertyPanel(318, parent) {
  auto* grid = new QGridLayout(this);
  m_element = new CHoldComboBox(this);
  win::set_control_id(m_element, IDC_ELEMENT);
  // Starts at 1, so item i stands for atomic number i + 1; Update and OnElementChosen both depend
  // on this offset.
  for (int z = 1; z < kIsotopeRows; ++z) m_element->addItem(kElementSymbols[z]);
  m_name = Text(IDC_NAME);
  m_frozen = new QCheckBox("Frozen", this);
  win::set_control_id(m_frozen, IDC_FROZEN);
  m_chirality = Text(IDC_CHIRALITY);
  m_mass = new CHoldComboBox(this);
  win::set_control_id(m_mass, IDC_MASS);
  grid->addWidget(m_element, 0, 0);
  grid->addWidget(m_name, 0, 1);
  grid->addWidget(m_frozen, 1, 0);
  grid->addWidget(m_chirality, 1, 1);
  grid->addWidget(new QLabel("Mass Number:", this), 2, 0);
  grid->addWidget(m_mass, 2, 1);
  auto* charges = new QGroupBox("Charges", this);
  auto* cgrid = new QGridLayout(charges);
  const int texts[3] = {IDC_ELECTROSTATIC, IDC_MULLIKEN, IDC_NATURAL};
  const int buttons[3] = {IDC_ADD_ELECTROSTATIC, IDC_ADD_MULLIKEN, IDC_ADD_NATURAL};
  static constexpr const char* kNames[3] = {"Electrostatic", "Mulliken", "Natural"};
  static constexpr const char* kKeywords[3] = {"electrostatic", "mulliken", "natural"};
  for (int i = 0; i < 3; ++i) {
    m_charges[i] = Text(texts[i]);
    // Text and AddColumnButton make children of the panel, but these controls are laid out inside
    // the group box and must be its children.
    m_charges[i]->setParent(charges);
    QPushButton* add = AddColumnButton(buttons[i]);
    add->setParent(charges);
    cgrid->addWidget(add, i, 0);
    cgrid->addWidget(m_charges[i], i, 1);
    // The index is captured by value, since the loop variable is gone when the click comes; the
    // two name arrays are static and need no capture.
    connect(add, &QPushButton::clicked, this, [this, i] { OnAddColumn(kNames[i], kKeywords[i]); });
  }
  grid->addWidget(charges, 0, 2, 3, 1);
  // The activated signal comes from a choice by the user, even of the entry already shown, and not
  // from setCurrentIndex in Update.
  connect(m_element, &QComboBox::activated, this, &CAtomPanel::OnElementChosen);
  connect(m_mass, &QComboBox::activated, this, &CAtomPanel::OnMassChosen);
  connect(m_frozen, &QCheckBox::clicked, this, &CAtomPanel::OnFrozen);
}

// An entity that is not an atom of the active molecule leaves the controls as they were. For an
// atom the controls are refilled from scratch, so this also brings them back in line after an
// edit.
void CAtomPanel::Update(CArborDoc* document, dz::CEntity* entity) {
  CPropertyPanel::Update(document, entity);
  dz::CMolecule* molecule = Molecule();
  const dz::CAtom* atom = molecule ? molecule->AtomOf(entity) : nullptr;
  if (!atom) return;
  m_filling = true;
  const bool busy = Busy();
  const int z = atom->z;
  if (z > 0) {
    // The limit keeps kFirstAtom + z inside the table of kSlotCount colour slots; an atomic number
    // beyond it gets an empty name.
    m_name->setText(z < dz::CColorPrefs::kSlotCount - dz::CColorPrefs::kFirstAtom
                        ? qs(dz::colorPrefs[dz::CColorPrefs::kFirstAtom + z].m_name)
                        : QString());
    m_element->setEnabled(!busy);
  } else {
    // An atomic number of 0 or less has no element: the text tells the two sorts of point apart
    // and the element list is locked.
    m_name->setText(atom->dummyType == 7 ? "Ligand Point" : "Dummy Atom");
    m_element->setEnabled(false);
  }
  // Carbon, z = 6, selects item 5; a number outside the table selects nothing.
  m_element->setCurrentIndex(z >= 1 && z < kIsotopeRows ? z - 1 : -1);

  m_mass->clear();
  int selected = -1;
  if (z >= 0 && z < kIsotopeRows) {
    // A row ends at its first 0 or at kIsotopesPerRow, whichever comes first. Item i is column i
    // of the row, which OnMassChosen relies on.
    for (int i = 0; i < kIsotopesPerRow && kIsotopeTable[z][i] != 0; ++i) {
      const int a = kIsotopeTable[z][i];
      QString text = QString::number(a);
      // Only the text differs for these two; the item's position still leads to the mass number.
      if (z == 1 && i == 1) text = "2 Deuterium";
      if (z == 1 && i == 2) text = "3 Tritium";
      m_mass->addItem(text);
      if (a == atom->massNumber) selected = i;
    }
  }
  // Stays at -1, no selection, when the atom's mass number is not in the row.
  m_mass->setCurrentIndex(selected);
  m_mass->setEnabled(!busy);

  m_frozen->setChecked(atom->frozen);
  m_frozen->setEnabled(!busy);

  // HUGE_VAL marks a charge that has no value yet and is shown as "Pending"; other values get
  // three decimals, so -0.25 reads "-0.250".
  const double charges[3] = {atom->electrostatic, atom->mulliken, atom->npa};
  static constexpr const char* kPrefix[3] = {"Electrostatic: ", "Mulliken: ", "Natural: "};
  for (int i = 0; i < 3; ++i)
    m_charges[i]->setText(QString(kPrefix[i]) +
                          (charges[i] == HUGE_VAL ? QString("Pending") : QString::asprintf("%5.3f", charges[i])));

  // Has to run before the label is set, because the label reads the chirality stored in the atom.
  m_pDoc->UpdateChirality();
  m_chirality->setText(atom->chirality == 1   ? "Chirality: R"
                       : atom->chirality == 2 ? "Chirality: S"
                                              : "Chirality: <none>");
  m_filling = false;
}

// Item 5 means atomic number 6. Choosing the present element again leaves the atom alone but still
// refreshes the frame.
void CAtomPanel::OnElementChosen(int item) {
  dz::CMolecule* molecule = Molecule();
  const dz::CAtom* atom = molecule ? molecule->AtomOf(m_pEntity) : nullptr;
  if (!atom || m_filling) return;
  if (item + 1 != atom->z) molecule->SetAtomNumber(m_pEntity, item + 1);
  m_pDoc->RefreshFrame();
}

// Finds the mass number from the item's position in the isotope row, not from its text, which may
// carry a name as in "2 Deuterium". The bounds are tested before the row is read, as both indices
// go straight into the table.
void CAtomPanel::OnMassChosen(int item) {
  dz::CMolecule* molecule = Molecule();
  dz::CAtom* atom = molecule ? molecule->AtomOf(m_pEntity) : nullptr;
  if (!atom || m_filling || atom->z < 0 || atom->z >= kIsotopeRows || item < 0 || item >= kIsotopesPerRow) return;
  const int* row = kIsotopeTable[atom->z];
  int present = 0;
  for (int i = 0; i < kIsotopesPerRow && row[i] != 0; ++i)
    if (row[i] == atom->massNumber) present = i;
  if (item != present && row[item] != 0) {
    atom->massNumber = row[item];
    // The mass is stored first, then the molecule is marked as modified and obsolete, and the
    // refresh comes last so that it shows the new state.
    molecule->SetModified(kModifiedMass);
    molecule->SetObsolete();
  }
  m_pDoc->RefreshFrame();
}

// Toggles the atom's state instead of storing the box's; the refresh afterwards shows what the
// atom then holds.
void CAtomPanel::OnFrozen() {
  dz::CMolecule* molecule = Molecule();
  if (!molecule || !molecule->AtomOf(m_pEntity)) return;
  molecule->ToggleFreeze(m_pEntity);
  molecule->SetObsolete();
  m_pDoc->RefreshFrame();
}

// For an atom named C1 the Mulliken button adds a column "Mulliken(C1)" with the rule
// "=@mulliken(...)" around the quoted label. The name shows the label as it is; in the rule it is
// quoted because it is read as a formula.
void CAtomPanel::OnAddColumn(const char* name, const char* keyword) {
  if (!m_pEntity) return;
  const std::string& label = m_pEntity->GetName();
  AddColumn(std::string(name) + "(" + label + ")", std::string("=@") + keyword + "(" + dz::QuoteString(label) + ")");
}

// ---- bond panel

CBondPanel::CBondPanel(QWidget* parent) : CPropertyPanel(386, parent) {
  auto* grid = new QGridLayout(this);
  m_length = Text(IDC_LENGTH, "Bond Length");
  m_type = new CHoldComboBox(this);
  win::set_control_id(m_type, IDC_TYPE);
  // The position of an entry is the bond order stored in the bond, 0 for Generic to 5 for
  // Aromatic, so entries can't be moved or inserted freely.
  m_type->addItems({"Generic", "Single", "Double", "Triple", "Quad", "Aromatic"});
  grid->addWidget(m_length, 0, 0, 1, 2);
  grid->addWidget(new QLabel("Type:", this), 1, 0);
  grid->addWidget(m_type, 1, 1);
  connect(m_type, &QComboBox::activated, this, &CBondPanel::OnTypeChosen);
}

void CBondPanel::Update(CArborDoc* document, dz::CEntity* entity) {
  CPropertyPanel::Update(document, entity);
  dz::CMolecule* molecule = Molecule();
  const dz::CBond* bond = molecule ? molecule->BondOf(entity) : nullptr;
  if (!bond) return;
  const dz::CAtom& a = molecule->GetAtom(bond->a);
  const dz::CAtom& b = molecule->GetAtom(bond->b);
  // The distance between the two atoms: a difference of (1, 2, 2) gives the root of 9, shown as
  // "3.000" with the Ångström sign.
  const double d = std::sqrt(std::pow(a.xyz[0] - b.xyz[0], 2) + std::pow(a.xyz[1] - b.xyz[1], 2) +
                             std::pow(a.xyz[2] - b.xyz[2], 2));
  m_length->setText(QString::asprintf("Length: %.3f ", d) + QChar(0x00C5));
  m_filling = true;
  // An order outside the list, such as 6, selects nothing rather than a wrong entry.
  m_type->setCurrentIndex(bond->order >= 0 && bond->order <= 5 ? bond->order : -1);
  m_type->setEnabled(!Busy());
  m_filling = false;
}

// The list item is the order itself, so it is stored without conversion. The molecule is marked
// even if the same type is chosen again.
void CBondPanel::OnTypeChosen(int item) {
  dz::CMolecule* molecule = Molecule();
  dz::CBond* bond = molecule ? molecule->BondOf(m_pEntity) : nullptr;
  if (!bond || m_filling) return;
  bond->order = item;
  molecule->SetModified(kModifiedBond);
  molecule->SetObsolete();
  m_pDoc->RefreshFrame();
}

// ---- constraint panel

CConstraintPanel::CConstraintPanel(QWidget* parent) : CPropertyPanel(337, parent) {
  auto* grid = new QGridLayout(this);
  m_value = new CHoldEdit(this);
  win::set_control_id(m_value, IDC_VALUE);
  QPushButton* add = AddColumnButton(IDC_ADD);
  m_dynamic = new QCheckBox("Dynamic", this);
  win::set_control_id(m_dynamic, IDC_DYNAMIC);
  m_range = new QGroupBox(this);
  win::set_control_id(m_range, IDC_RANGE);
  m_to = Text(IDC_TO, "to");
  m_end = new CHoldEdit(this);
  win::set_control_id(m_end, IDC_END);
  m_stepsText = Text(IDC_STEPS_TEXT, "Steps:");
  m_steps = new CHoldEdit(this);
  win::set_control_id(m_steps, IDC_STEPS);
  grid->addWidget(new QLabel("Value:", this), 0, 0);
  grid->addWidget(m_value, 0, 1);
  grid->addWidget(add, 0, 2);
  grid->addWidget(m_dynamic, 1, 0);
  grid->addWidget(m_range, 2, 0, 1, 4);
  auto* range = new QGridLayout(m_range);
  // Text makes its label a child of the panel; the four controls move into the group box, whose
  // grid lays them out.
  for (QWidget* w : std::initializer_list<QWidget*>{m_to, m_end, m_stepsText, m_steps}) w->setParent(m_range);
  range->addWidget(m_to, 0, 0);
  range->addWidget(m_end, 0, 1);
  range->addWidget(m_stepsText, 0, 2);
  range->addWidget(m_steps, 0, 3);
  connect(add, &QPushButton::clicked, this, [this] {
    if (!m_pEntity) return;
    const std::string& label = m_pEntity->GetName();
    AddColumn("Constraint(" + label + ")", "=@constraint(" + dz::QuoteString(label) + ")");
  });
  connect(m_dynamic, &QCheckBox::clicked, this, &CConstraintPanel::OnDynamic);
  // A typed number is stored on Return only; leaving the field does not store it.
  connect(m_value, &QLineEdit::returnPressed, this, &CConstraintPanel::OnValueEntered);
  connect(m_end, &QLineEdit::returnPressed, this, &CConstraintPanel::OnEndEntered);
  connect(m_steps, &QLineEdit::returnPressed, this, &CConstraintPanel::OnStepsEntered);
}

QString CConstraintPanel::Unit(int constraintKind) {
  if (constraintKind == 2) return QString(" ") + QChar(0x00C5);
  if (constraintKind == 3 || constraintKind == 4) return QString(QChar(0x00B0));
  return "Error";
}

// The group box is listed with its contents, so the whole range part appears or disappears
// together.
void CConstraintPanel::ShowRange(bool shown) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_to, m_end, m_stepsText, m_steps, m_range}) w->setVisible(shown);
}

// A step count other than 0 is what makes a constraint dynamic; there is no separate flag, and
// both the box and the range part follow it. No m_filling is needed, since clicked and
// returnPressed do not come from setChecked or setText.
void CConstraintPanel::Update(CArborDoc* document, dz::CEntity* entity) {
  CPropertyPanel::Update(document, entity);
  const auto* c = dynamic_cast<const dz::CConstraint*>(entity);
  if (!c) return;
  const bool busy = Busy();
  const QString unit = Unit(c->m_constraintKind);
  m_value->setText(QString::asprintf("%.2f", c->m_value) + unit);
  m_value->setEnabled(!busy);
  m_dynamic->setChecked(c->m_steps != 0);
  m_dynamic->setEnabled(!busy);
  m_end->setText(QString::asprintf("%.2f", c->m_endValue) + unit);
  m_end->setEnabled(!busy);
  m_steps->setText(QString::number(c->m_steps));
  m_steps->setEnabled(!busy);
  ShowRange(c->m_steps != 0);
}

void CConstraintPanel::OnDynamic() {
  auto* c = dynamic_cast<dz::CConstraint*>(m_pEntity);
  if (!c || !m_pDoc) return;
  // Turning it on starts with 10 steps and an end equal to the value, so nothing moves until an
  // end is entered. Turning it off clears both, and 0 steps hides the range.
  if (m_dynamic->isChecked()) {
    c->m_steps = 10;
    c->m_endValue = c->m_value;
  } else {
    c->m_steps = 0;
    c->m_endValue = 0;
  }
  ShowRange(c->m_steps != 0);
  m_pDoc->RefreshFrame();
}

void CConstraintPanel::OnValueEntered() {
  auto* c = dynamic_cast<dz::CConstraint*>(m_pEntity);
  if (!c || !m_pDoc) return;
  // The number is read up to the first character that can't belong to it, so the unit shown in the
  // field may stay: "109.50°" gives 109.5. Text without a leading number gives 0.
  c->m_value = typed_number(m_value);
  m_pDoc->RefreshFrame();
}

void CConstraintPanel::OnEndEntered() {
  auto* c = dynamic_cast<dz::CConstraint*>(m_pEntity);
  if (!c || !m_pDoc) return;
  c->m_endValue = typed_number(m_end);
  m_pDoc->RefreshFrame();
}

void CConstraintPanel::OnStepsEntered() {
  auto* c = dynamic_cast<dz::CConstraint*>(m_pEntity);
  if (!c || !m_pDoc) return;
  const int steps = std::atoi(m_steps->text().toStdString().c_str());
  // At least 1, because 0 would turn the constraint back into a fixed one: "0", "-3" and "abc" all
  // give 1.
  c->m_steps = steps > 0 ? steps : 1;
  m_pDoc->RefreshFrame();
}

// ---- ring, group, peptide and nucleotide panels

CRingPanel::CRingPanel(QWidget* parent) : CPropertyPanel(384, parent) {
  auto* row = new QHBoxLayout(this);
  m_display = new CHoldComboBox(this);
  win::set_control_id(m_display, IDC_DISPLAY);
  // Styles count from 1: item 0, Bonds, is style 1 and item 2, Aromatics, is style 3.
  m_display->addItems({"Bonds", "Circle", "Aromatics"});
  row->addWidget(new QLabel("Display:", this));
  row->addWidget(m_display);
  connect(m_display, &QComboBox::activated, this, &CRingPanel::OnDisplayChosen);
}

void CRingPanel::Update(CArborDoc* document, dz::CEntity* entity) {
  CPropertyPanel::Update(document, entity);
  const auto* ring = dynamic_cast<const dz::CRing*>(entity);
  if (!ring) return;
  m_filling = true;
  m_display->setCurrentIndex(ring->m_displayStyle - 1);
  m_filling = false;
}

// The molecule is made obsolete and the frame refreshed even when the style stays the same.
void CRingPanel::OnDisplayChosen(int item) {
  auto* ring = dynamic_cast<dz::CRing*>(m_pEntity);
  dz::CMolecule* molecule = Molecule();
  if (!ring || !molecule || m_filling) return;
  if (ring->m_displayStyle != item + 1) ring->m_displayStyle = item + 1;
  molecule->SetObsolete();
  m_pDoc->RefreshFrame();
}

CGroupPanel::CGroupPanel(QWidget* parent) : CPropertyPanel(387, parent) {
  auto* row = new QHBoxLayout(this);
  auto* style = new CHoldComboBox(this);
  win::set_control_id(style, IDC_STYLE);
  style->addItems({"<none>", "Bonds", "Circle"});
  row->addWidget(new QLabel("Draw style:", this));
  row->addWidget(style);
}

CPeptidePanel::CPeptidePanel(QWidget* parent) : CPropertyPanel(437, parent) {
  auto* grid = new QGridLayout(this);
  m_type = Text(IDC_TYPE);
  m_alpha = Text(IDC_ALPHA);
  m_structure = new CHoldComboBox(this);
  win::set_control_id(m_structure, IDC_STRUCTURE);
  // The position of an entry is the value stored in m_secondary, 0 for none to 3 for a turn.
  m_structure->addItems({"<none>", "helix", "beta sheet", "turn"});
  grid->addWidget(m_type, 0, 0, 1, 2);
  grid->addWidget(m_alpha, 1, 0, 1, 2);
  grid->addWidget(new QLabel("Secondary Structure:", this), 2, 0);
  grid->addWidget(m_structure, 2, 1);
  connect(m_structure, &QComboBox::activated, this, &CPeptidePanel::OnStructureChosen);
}

void CPeptidePanel::Update(CArborDoc* document, dz::CEntity* entity) {
  CPropertyPanel::Update(document, entity);
  const auto* r = dynamic_cast<const dz::CResidue*>(entity);
  if (!r) return;
  // The residue names are slots 54 to 74 of the colour table: type 0 reads slot 54 and type 20
  // slot 74. Type 21 would land on the nucleotide names and gets an empty text instead.
  const int slot = 54 + r->m_type;
  m_type->setText("Type: " + (slot >= 54 && slot < 75 ? qs(dz::colorPrefs[slot].m_name) : QString()));
  m_alpha->setText("Alpha Carbon: " + (r->m_alphaCarbon ? qs(r->m_alphaCarbon->GetName()) : QString()));
  m_filling = true;
  m_structure->setCurrentIndex(r->m_secondary);
  m_filling = false;
}

// Stores the item as it is and marks the residue change; unlike the other edits here it
// invalidates the main frame and does not call RefreshFrame.
void CPeptidePanel::OnStructureChosen(int item) {
  auto* r = dynamic_cast<dz::CResidue*>(m_pEntity);
  dz::CMolecule* molecule = Molecule();
  if (!r || !molecule || m_filling) return;
  r->m_secondary = item;
  molecule->SetModified(kModifiedResidue);
  repaint_main();
}

CNucleotidePanel::CNucleotidePanel(QWidget* parent) : CPropertyPanel(417, parent) {
  auto* row = new QHBoxLayout(this);
  m_type = Text(IDC_TYPE);
  row->addWidget(m_type);
}

void CNucleotidePanel::Update(CArborDoc* document, dz::CEntity* entity) {
  CPropertyPanel::Update(document, entity);
  const auto* r = dynamic_cast<const dz::CResidue*>(entity);
  if (!r) return;
  // Nucleotide names follow the peptide ones in slots 75 to 80, so types 0 to 5 have a name and
  // other types show none.
  const int slot = 75 + r->m_type;
  m_type->setText("Type: " + (slot >= 75 && slot < 81 ? qs(dz::colorPrefs[slot].m_name) : QString()));
}

}  // namespace ov::benchtop
