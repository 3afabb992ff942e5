// The modeless Set Color dialog (303), a member of the main frame: edits the
// colour preference of what is picked (every atom of its element, all
// bonds, the background ...), or a curve's or plot's own colour, with three
// vertical sliders (top = 100 %) and a name line painted in the colour.
// Update retargets it: kind 0 is whatever the active document has picked;
// the model kit and the structure search pass their previews' pseudo-kinds.
#pragma once

#include <QDialog>
#include <cstdint>

#include "benchtop/display/entity_kinds.h"
#include "benchtop/document/call_record.h"

class QLabel;
class QPushButton;
class QSlider;

namespace ov::davizo {
class CEntity;
class CMolecule;
}  // namespace ov::davizo

namespace ov::benchtop {

class CArborDoc;

class CSetColorDlg : public QDialog {
 public:
  static constexpr int IDD = 303;
  static constexpr int IDC_RED = 1134, IDC_GREEN = 1142, IDC_BLUE = 1143, IDC_RED_PERCENT = 1153,
                       IDC_GREEN_PERCENT = 1154, IDC_BLUE_PERCENT = 1155, IDC_SELECTED = 1148, IDC_NAME = 1156,
                       IDC_DEFAULT = 1145;

  CSetColorDlg();
  // Retargets the dialog (nothing while it is hidden).
  void Update(uint64_t kindWord);
  // A slider of channel 0 (red), 1 or 2 moved to `position` (0 at the top).
  void OnSlider(int channel, int position);
  void OnDefault();

  const ColorTarget& GetTarget() const { return m_target; }
  uint64_t GetKind() const { return m_kind; }
  // The swatch brush's colour (low 24 bits).
  uint32_t GetSwatch() const { return m_swatch; }

 private:
  uint32_t ShownColor() const;
  void StoreColor(uint32_t color);
  void ShowSliders();
  void ShowSwatch();
  void AfterChange();

  QSlider* m_sliders[3];
  QLabel* m_percent[3];
  QLabel* m_name;
  QPushButton* m_default;
  uint32_t m_swatch = 0xFF;  // pure red until the first update
  ColorTarget m_target;
  CArborDoc* m_pDoc = nullptr;
  ov::davizo::CMolecule* m_pMolecule = nullptr;
  uint64_t m_kind = 0;
  bool m_filling = false;
};

}  // namespace ov::benchtop
