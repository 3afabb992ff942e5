/*
 * Shows and edits the colour and model style of the top pick in a property panel, applying each
 * change at once. Update refills the controls from the document; the handlers then write to the
 * entity, to the whole stack when it holds more than one, or to a preference slot when nothing is
 * picked. The swatch shows the colour in force, while the sliders show the pick's own colour, so
 * the two can differ. Colour changes end in Repaint, which reloads the material table as well;
 * model changes only invalidate the main window.
 */
#include "benchtop/display/style_panel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "benchtop/app/main_frame.h"
#include "benchtop/display/display_hooks.h"
#include "benchtop/display/own_color.h"
#include "benchtop/document/arbor_doc.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"
#include "platform/window/controls.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace win = ov::platform::window;

namespace {
void invalidate_main() {
  if (CMainFrame* main = GetMainWnd()) main->Invalidate(true);
}

// Takes red from the lowest byte and ignores the top one, so 0x0000FF paints red.
void paint_swatch(QLabel* box, uint32_t color) {
  const QColor c(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  box->setStyleSheet(QString("background-color: %1;").arg(c.name()));
  box->repaint();
}
}  // namespace

CStylePanel::CStylePanel(QWidget* parent) : CPropertyPanel(439, parent) {
  auto* layout = new QHBoxLayout(this);
  auto* color = new QGroupBox("Color", this);
  win::set_control_id(color, IDC_COLOR_GROUP);
  auto* grid = new QGridLayout(color);
  const int sliders[3] = {IDC_RED, IDC_GREEN, IDC_BLUE};
  const int texts[3] = {IDC_RED_TEXT, IDC_GREEN_TEXT, IDC_BLUE_TEXT};
  const int percents[3] = {IDC_RED_PERCENT, IDC_GREEN_PERCENT, IDC_BLUE_PERCENT};
  const char* names[3] = {"Red", "Green", "Blue"};
  for (int i = 0; i < 3; ++i) {
    auto* name = new QLabel(names[i], color);
    win::set_control_id(name, texts[i]);
    m_sliders[i] = new QSlider(Qt::Horizontal, color);
    win::set_control_id(m_sliders[i], sliders[i]);
    m_sliders[i]->setRange(0, 100);
    m_sliders[i]->setPageStep(10);
    m_percent[i] = new QLabel(color);
    win::set_control_id(m_percent[i], percents[i]);
    m_percent[i]->setMinimumWidth(32);
    grid->addWidget(name, i, 0);
    grid->addWidget(m_sliders[i], i, 1);
    grid->addWidget(m_percent[i], i, 2);
    // Refills move the sliders too, and m_filling keeps those moves from being stored as edits.
    connect(m_sliders[i], &QSlider::valueChanged, this, [this, i](int position) {
      if (!m_filling) OnSlider(i, position);
    });
  }
  m_swatchBox = new QLabel(color);
  win::set_control_id(m_swatchBox, IDC_SWATCH);
  m_swatchBox->setFixedSize(24, 24);
  m_colorReset = new QPushButton("Reset", color);
  win::set_control_id(m_colorReset, IDC_COLOR_RESET);
  m_colorReset->setAutoDefault(false);
  grid->addWidget(m_swatchBox, 0, 3);
  grid->addWidget(m_colorReset, 2, 3);
  m_modelGroup = new QGroupBox("Model", this);
  win::set_control_id(m_modelGroup, IDC_MODEL_GROUP);
  auto* model = new QVBoxLayout(m_modelGroup);
  m_model = new CHoldComboBox(m_modelGroup);
  win::set_control_id(m_model, IDC_MODEL);
  // The order is fixed: the item's index is also the index into kModelBits, both in Update and in
  // OnModelChosen.
  m_model->addItems({"<ambient>", "Wire", "Ball and Wire", "Tube", "Ball and Spoke", "Space Filling", "Hide"});
  m_modelReset = new QPushButton("Reset", m_modelGroup);
  win::set_control_id(m_modelReset, IDC_MODEL_RESET);
  m_modelReset->setAutoDefault(false);
  model->addWidget(m_model);
  model->addWidget(m_modelReset);
  layout->addWidget(color, 2);
  layout->addWidget(m_modelGroup, 1);
  connect(m_colorReset, &QPushButton::clicked, this, &CStylePanel::OnColorReset);
  // QComboBox sends activated for a user's choice, not for setCurrentIndex, and sends it even when
  // the same item is chosen again.
  connect(m_model, &QComboBox::activated, this, &CStylePanel::OnModelChosen);
  connect(m_modelReset, &QPushButton::clicked, this, &CStylePanel::OnModelReset);
  paint_swatch(m_swatchBox, m_swatch);
}

// An own colour of 0 means none, and the slot's colour shows through. Black as an own colour is
// therefore stored as 0xFF000000.
uint32_t CStylePanel::ShownColor() const {
  const uint32_t slotColor = m_target.slot >= 0 ? dz::colorPrefs[m_target.slot].m_color : 0;
  if (m_target.entity) {
    const uint32_t own = GetOwnColor(m_target.entity);
    return own ? own : slotColor;
  }
  return slotColor;
}

// A colour whose set part is zero gets "---" for its percentages. The sliders stay enabled in that
// state, so that a drag can give the pick its first own colour.
void CStylePanel::ShowSliders(uint32_t color) {
  float r, g, b, set;
  dz::UnpackColor(color, r, g, b, set);
  // Without the flag, the first setValue to move a slider would run OnSlider, which reads all
  // three, and store a mix of new and old channels.
  m_filling = true;
  for (int i = 0; i < 3; ++i) {
    m_sliders[i]->setValue(ChannelPercent(color, i));
    m_percent[i]->setText(set != 0 ? QString::asprintf("%d%%", ChannelPercent(color, i)) : QString("---"));
    m_sliders[i]->setEnabled(m_target.entity || m_target.slot >= 0);
  }
  m_filling = false;
}

void CStylePanel::ShowSwatch() {
  const uint32_t shown = ShownColor();
  // A top byte below 0xFF marks a colour as unset and gets the placeholder. 0xFF0000FF passes and
  // leaves 0x0000FF, red.
  m_swatch = shown < 0xFF000000u ? kUnsetSwatch : (shown & 0xFFFFFF);
  paint_swatch(m_swatchBox, m_swatch);
  m_colorReset->setEnabled(m_target.entity != nullptr);
}

// The entity argument is ignored: the target is the top of the molecule's stack. With no document
// or molecule it is null, and the model controls are disabled.
void CStylePanel::Update(CArborDoc* document, dz::CEntity*) {
  dz::CMolecule* molecule = document ? document->GetMolecule() : nullptr;
  dz::CEntity* top = molecule ? molecule->GetTop() : nullptr;
  CPropertyPanel::Update(document, top);
  m_target = StyleTarget(top, molecule ? molecule->GetShow(show::kAll) : 0);
  ShowSwatch();
  // The percentages are those of the pick's own colour ("---" without one);
  // the swatch shows the colour it is drawn in.
  ShowSliders(top ? GetOwnColor(top) : ShownColor());
  // Item 0, "<ambient>", stands unless the style bits equal one of entries 1 to 6, so an unmatched
  // combination also shows as ambient.
  int item = 0;
  if (top) {
    const uint64_t bits = top->GetModelWord() & show::kModelStyleGroup;
    for (int i = 1; i < 7; ++i)
      if (bits == kModelBits[i]) item = i;
  }
  m_filling = true;
  m_model->setCurrentIndex(item);
  m_filling = false;
  m_model->setEnabled(top != nullptr);
  m_modelGroup->setEnabled(top != nullptr);
}

void CStylePanel::Repaint() {
  LoadMaterialLUT();
  invalidate_main();
}

// Both arguments are ignored, and the colour is rebuilt from all three sliders. A pick without an
// own colour thus gets one made from the slider positions, not from the slot colour in the swatch.
void CStylePanel::OnSlider(int, int) {
  // The full top byte marks the colour as set; without it, three sliders at 0 % would give 0,
  // which means no own colour.
  uint32_t color = 0xFF000000u;
  for (int i = 0; i < 3; ++i) color = WithChannel(color, i, PercentByte(m_sliders[i]->value()));
  dz::CMolecule* molecule = Molecule();
  if (!m_pEntity) {
    if (m_target.slot >= 0) dz::colorPrefs[m_target.slot].m_color = color;
  } else if (molecule && molecule->GetStackSize() > 1) {
    SetStackColors(molecule, color);
  } else {
    SetOwnColor(m_pEntity, color, molecule);
  }
  // All three labels are rewritten, not just the moved one, because the others may still read
  // "---".
  for (int i = 0; i < 3; ++i) m_percent[i]->setText(QString::asprintf("%d%%", m_sliders[i]->value()));
  ShowSwatch();
  Repaint();
}

// Storing 0 removes the own colour instead of painting black, so the swatch falls back to the slot
// and the percentages to "---". With no pick, the slot returns to its default.
void CStylePanel::OnColorReset() {
  dz::CMolecule* molecule = Molecule();
  if (!m_pEntity) {
    if (m_target.slot >= 0) dz::colorPrefs[m_target.slot].m_color = dz::colorPrefs[m_target.slot].m_default;
  } else if (molecule && molecule->GetStackSize() > 1) {
    SetStackColors(molecule, 0);
  } else {
    SetOwnColor(m_pEntity, 0, molecule);
  }
  ShowSwatch();
  ShowSliders(m_pEntity ? GetOwnColor(m_pEntity) : ShownColor());
  Repaint();
}

void CStylePanel::OnModelChosen(int item) {
  dz::CMolecule* molecule = Molecule();
  // The range check guards the kModelBits lookup; Qt uses -1 for no item.
  if (m_filling || !m_pEntity || !molecule || item < 0 || item > 6) return;
  molecule->SetStackModels(kModelBits[item]);
  invalidate_main();
}

// Clears the style on the whole stack, then moves the list to "<ambient>" by hand, since Update is
// not called here.
void CStylePanel::OnModelReset() {
  dz::CMolecule* molecule = Molecule();
  if (!m_pEntity || !molecule) return;
  molecule->SetStackModels(0);
  m_filling = true;
  m_model->setCurrentIndex(0);
  m_filling = false;
  invalidate_main();
}

}  // namespace ov::benchtop
