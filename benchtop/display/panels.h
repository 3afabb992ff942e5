// The panels of the Object Properties dialog: one small child window per
// kind of picked object, created hidden in the dialog's frame (control
// 1183), shown one at a time and updated with the document and the entity
// they show.  An edit goes into the core library's object or through a
// document operation and ends with CArborDoc::RefreshFrame, which comes back
// into the dialog's Update.
//
// The panels of the molecule, the molecule utilities and the surface are
// empty panels of their numbers until their own issues fill them; the plot
// objects' panels are in plot_panels.h.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <cstdint>

namespace ov::davizo {
class CEntity;
class CMolecule;
}  // namespace ov::davizo

class QCheckBox;
class QLabel;
class QPushButton;
class QGroupBox;

namespace ov::benchtop {

class CArborDoc;

// The main frame's hold flag while a panel field has the input.
void SetFrameHold(bool hold);

// A drop-down list that holds the frame while it is dropped down.
class CHoldComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void showPopup() override;
  void hidePopup() override;
};

// An edit field that holds the frame while it has the focus.
class CHoldEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class CPropertyPanel : public QWidget {
 public:
  CPropertyPanel(int id, QWidget* parent);
  // Keeps what it shows and fills its controls.
  virtual void Update(CArborDoc* document, ov::davizo::CEntity* entity);
  CArborDoc* GetDocument() const { return m_pDoc; }
  ov::davizo::CEntity* GetEntity() const { return m_pEntity; }

 protected:
  // The active molecule of the document, or null.
  ov::davizo::CMolecule* Molecule() const;
  bool Busy() const;
  // A text control numbered `id`.
  QLabel* Text(int id, const QString& text = {});
  // An add-column button ("P") numbered `id`.
  QPushButton* AddColumnButton(int id);
  // Adds the column (name, rule) to the document's sheet and updates its views.
  void AddColumn(const std::string& name, const std::string& rule);

  CArborDoc* m_pDoc = nullptr;
  ov::davizo::CEntity* m_pEntity = nullptr;
};

class CEmptyPanel : public CPropertyPanel {
 public:
  explicit CEmptyPanel(QWidget* parent, int id = 416) : CPropertyPanel(id, parent) {}
};

class CInfoPanel : public CPropertyPanel {
 public:
  static constexpr int kLines[6] = {1170, 1122, 1156, 1157, 1171, 1172};
  explicit CInfoPanel(QWidget* parent);
  // Blanks the six lines.
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;
};

class CAtomPanel : public CPropertyPanel {
 public:
  static constexpr int IDC_ELEMENT = 1314, IDC_NAME = 1185, IDC_FROZEN = 1188, IDC_CHIRALITY = 1285,
                       IDC_MASS = 1206, IDC_ELECTROSTATIC = 1186, IDC_MULLIKEN = 1184, IDC_NATURAL = 1282,
                       IDC_ADD_ELECTROSTATIC = 1301, IDC_ADD_MULLIKEN = 1302, IDC_ADD_NATURAL = 1303;
  explicit CAtomPanel(QWidget* parent);
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;
  void OnElementChosen(int item);
  void OnMassChosen(int item);
  void OnFrozen();
  void OnAddColumn(const char* name, const char* keyword);

 private:
  CHoldComboBox* m_element;
  CHoldComboBox* m_mass;
  QCheckBox* m_frozen;
  QLabel *m_name, *m_chirality, *m_charges[3];
  bool m_filling = false;
};

class CBondPanel : public CPropertyPanel {
 public:
  static constexpr int IDC_LENGTH = 1419, IDC_TYPE = 1486;
  explicit CBondPanel(QWidget* parent);
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;
  void OnTypeChosen(int item);

 private:
  QLabel* m_length;
  CHoldComboBox* m_type;
  bool m_filling = false;
};

class CConstraintPanel : public CPropertyPanel {
 public:
  static constexpr int IDC_VALUE = 1228, IDC_ADD = 1402, IDC_DYNAMIC = 1236, IDC_TO = 1237, IDC_END = 1226,
                       IDC_STEPS_TEXT = 1239, IDC_STEPS = 1225, IDC_RANGE = 1238;
  explicit CConstraintPanel(QWidget* parent);
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;
  void OnDynamic();
  void OnValueEntered();
  void OnEndEntered();
  void OnStepsEntered();
  // " Å" for a distance (2), "°" for the angular kinds (3, 4), else "Error".
  static QString Unit(int constraintKind);

 private:
  void ShowRange(bool shown);
  CHoldEdit *m_value, *m_end, *m_steps;
  QCheckBox* m_dynamic;
  QLabel *m_to, *m_stepsText;
  QGroupBox* m_range;
};

class CRingPanel : public CPropertyPanel {
 public:
  static constexpr int IDC_DISPLAY = 1417;
  explicit CRingPanel(QWidget* parent);
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;
  void OnDisplayChosen(int item);

 private:
  CHoldComboBox* m_display;
  bool m_filling = false;
};

// Keeps the document and the group; its list is not tied to the group.
class CGroupPanel : public CPropertyPanel {
 public:
  static constexpr int IDC_STYLE = 1417;
  explicit CGroupPanel(QWidget* parent);
};

class CPeptidePanel : public CPropertyPanel {
 public:
  static constexpr int IDC_TYPE = 1529, IDC_ALPHA = 1019, IDC_STRUCTURE = 1527;
  explicit CPeptidePanel(QWidget* parent);
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;
  void OnStructureChosen(int item);

 private:
  QLabel *m_type, *m_alpha;
  CHoldComboBox* m_structure;
  bool m_filling = false;
};

class CNucleotidePanel : public CPropertyPanel {
 public:
  static constexpr int IDC_TYPE = 1529;
  explicit CNucleotidePanel(QWidget* parent);
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;

 private:
  QLabel* m_type;
};

}  // namespace ov::benchtop
