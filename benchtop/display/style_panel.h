// The Style panel (439) of the Object Properties dialog in style mode: the
// picked objects' own colour (three sliders in percent and a swatch; Reset
// clears it) and their own model style (list 1539; Reset goes back to the
// molecule's style).  The colour of one pick is its own colour word, of
// several the pick stack's; without a pick the slot of its kind.
#pragma once

#include <cstdint>

#include "benchtop/display/entity_kinds.h"
#include "benchtop/display/panels.h"

class QSlider;

namespace ov::benchtop {

class CStylePanel : public CPropertyPanel {
 public:
  static constexpr int IDC_COLOR_GROUP = 1540, IDC_RED = 1134, IDC_GREEN = 1142, IDC_BLUE = 1143,
                       IDC_RED_TEXT = 1149, IDC_GREEN_TEXT = 1150, IDC_BLUE_TEXT = 1152, IDC_RED_PERCENT = 1153,
                       IDC_GREEN_PERCENT = 1154, IDC_BLUE_PERCENT = 1155, IDC_SWATCH = 1156, IDC_COLOR_RESET = 1145,
                       IDC_MODEL_GROUP = 1541, IDC_MODEL = 1539, IDC_MODEL_RESET = 1575;
  // The model bits of the list's items 0 ("<ambient>") to 6 ("Hide").
  static constexpr uint64_t kModelBits[7] = {0, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20};
  static constexpr uint32_t kUnsetSwatch = 0xAAAAAA;

  explicit CStylePanel(QWidget* parent);
  // The entity is the active molecule's top pick (the one given is not used).
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;
  void OnSlider(int channel, int position);
  void OnColorReset();
  void OnModelChosen(int item);
  void OnModelReset();
  // The swatch's colour (its low 24 bits).
  uint32_t GetSwatch() const { return m_swatch; }

 private:
  uint32_t ShownColor() const;
  void ShowSliders(uint32_t color);
  void ShowSwatch();
  void Repaint();

  QSlider* m_sliders[3];
  QLabel* m_percent[3];
  QLabel* m_swatchBox;
  QPushButton *m_colorReset, *m_modelReset;
  CHoldComboBox* m_model;
  QGroupBox* m_modelGroup;
  ColorTarget m_target;
  uint32_t m_swatch = 0xFF;  // pure red until the first update
  bool m_filling = false;
};

}  // namespace ov::benchtop
