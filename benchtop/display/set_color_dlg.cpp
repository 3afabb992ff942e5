/*
 * Edits a colour through three percentage sliders and writes each move straight into either a
 * shared preference slot or the picked entity's own colour. Update chooses the target and refills
 * the name, swatch and sliders; OnSlider and OnDefault then store into that target and finish in
 * AfterChange, which repaints. ShownColor decides which colour is in force, and an own colour of
 * zero counts as none. Document, molecule and entity are held as bare pointers between calls, so
 * Update has to run again when the pick changes.
 */
#include "benchtop/display/set_color_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "benchtop/app/main_frame.h"
#include "benchtop/display/display_hooks.h"
#include "benchtop/display/own_color.h"
#include "benchtop/document/arbor_doc.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/prefs.h"
#include "platform/window/controls.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace win = ov::platform::window;

// The swatch is painted last because ShowSwatch writes to m_name, which must exist by then.
CSetColorDlg::CSetColorDlg() {
  setWindowTitle("Set Color");
  auto* grid = new QGridLayout(this);
  const int sliders[3] = {IDC_RED, IDC_GREEN, IDC_BLUE};
  const int percents[3] = {IDC_RED_PERCENT, IDC_GREEN_PERCENT, IDC_BLUE_PERCENT};
  const char* names[3] = {"Red", "Green", "Blue"};
  for (int i = 0; i < 3; ++i) {
    m_sliders[i] = new QSlider(Qt::Vertical, this);
    win::set_control_id(m_sliders[i], sliders[i]);
    m_sliders[i]->setRange(0, 100);
    m_sliders[i]->setPageStep(10);
    m_sliders[i]->setInvertedAppearance(true);  // position 0 at the top
    m_sliders[i]->setInvertedControls(true);
    m_sliders[i]->setMinimumHeight(120);
    m_percent[i] = new QLabel(this);
    win::set_control_id(m_percent[i], percents[i]);
    grid->addWidget(new QLabel(names[i], this), 0, i, Qt::AlignHCenter);
    grid->addWidget(m_sliders[i], 1, i, Qt::AlignHCenter);
    grid->addWidget(m_percent[i], 2, i, Qt::AlignHCenter);
    // QSlider sends valueChanged for setValue as well as for a drag, so m_filling is what
    // separates a refill from the user's move.
    connect(m_sliders[i], &QSlider::valueChanged, this, [this, i](int position) {
      if (!m_filling) OnSlider(i, position);
    });
  }
  auto* selected = new QLabel("Selected Object", this);
  win::set_control_id(selected, IDC_SELECTED);
  m_name = new QLabel(this);
  win::set_control_id(m_name, IDC_NAME);
  m_name->setAlignment(Qt::AlignCenter);
  m_name->setMinimumSize(140, 24);
  m_default = new QPushButton("Default", this);
  win::set_control_id(m_default, IDC_DEFAULT);
  // Push buttons in a QDialog are auto-default, so Enter could otherwise press this one and
  // discard the colour.
  m_default->setAutoDefault(false);
  grid->addWidget(selected, 3, 0, 1, 3);
  grid->addWidget(m_name, 4, 0, 1, 3);
  grid->addWidget(m_default, 5, 0, 1, 3);
  connect(m_default, &QPushButton::clicked, this, &CSetColorDlg::OnDefault);
  ShowSwatch();
}

// A nonzero kind leaves document, molecule and entity null, so SetColorTarget gets the kind alone.
// Kind zero looks up the top pick and takes over its kind; with no pick it stays zero. A call made
// while the dialog is hidden is recorded but keeps the old target.
void CSetColorDlg::Update(uint64_t kindWord) {
  record_call("CSetColorDlg::Update", nullptr, kindWord);
  if (isHidden()) return;
  dz::colorPrefs.BackupColors();
  m_target = {};
  m_pDoc = nullptr;
  m_pMolecule = nullptr;
  dz::CEntity* entity = nullptr;
  uint64_t mask = 0;
  if (kindWord == 0) {
    m_pDoc = GetActiveDoc();
    m_pMolecule = m_pDoc ? m_pDoc->GetMolecule() : nullptr;
    if (m_pMolecule) {
      mask = m_pMolecule->GetShow(show::kAll);
      entity = m_pMolecule->GetTop();
      if (entity) kindWord = entity->GetKind();
    }
  }
  m_target = SetColorTarget(kindWord, entity, mask);
  m_kind = kindWord;
  // Keeps the slot's colour as it stood at retargeting, before a slider can change it.
  if (m_target.slot >= 0) dz::colorPrefs[m_target.slot].m_backup = dz::colorPrefs[m_target.slot].m_color;

  QString name;
  if (m_target.ownColor && m_target.entity) {
    name = QString::fromStdString(m_target.entity->GetName());
    // StoreColor recolours a stack of two or more as a whole, and the suffix tells the user so.
    if (m_pMolecule && m_pMolecule->GetStackSize() >= 2) name += ", et al";
  } else if (m_target.slot >= 0) {
    name = QString::fromStdString(dz::colorPrefs[m_target.slot].m_name);
  }
  m_name->setText(name);
  ShowSwatch();
  ShowSliders();
}

// The entity's own colour counts only when the target has ownColor set; otherwise the slot wins
// even if the entity has one. With neither, the result is 0.
uint32_t CSetColorDlg::ShownColor() const {
  const uint32_t slotColor = m_target.slot >= 0 ? dz::colorPrefs[m_target.slot].m_color : 0;
  if (m_target.ownColor && m_target.entity) {
    const uint32_t own = GetOwnColor(m_target.entity);
    return own ? own : slotColor;
  }
  return slotColor;
}

void CSetColorDlg::ShowSliders() {
  const uint32_t color = ShownColor();
  // Without the flag, a setValue that moves a slider would run OnSlider and store the rounded
  // percentage over the exact byte.
  m_filling = true;
  for (int i = 0; i < 3; ++i) {
    const int percent = ChannelPercent(color, i);
    // A channel at 75 % goes to position 25, since position 0 is the top; OnSlider turns it back
    // with the same subtraction.
    m_sliders[i]->setValue(100 - percent);
    m_percent[i]->setText(QString::asprintf("%d%%", percent));
  }
  m_filling = false;
}

void CSetColorDlg::ShowSwatch() {
  m_swatch = ShownColor() & 0xFFFFFF;
  if (m_target.slot < 0 && !m_target.entity) m_swatch = 0xFF;  // before any target: the red brush
  // Red is the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
  const QColor c(m_swatch & 0xFF, (m_swatch >> 8) & 0xFF, (m_swatch >> 16) & 0xFF);
  const QColor text = c.lightness() > 128 ? Qt::black : Qt::white;
  m_name->setStyleSheet(QString("background-color: %1; color: %2;").arg(c.name(), text.name()));
  m_name->repaint();
}

void CSetColorDlg::StoreColor(uint32_t color) {
  dz::CEntity* entity = m_target.entity;
  if (m_target.ownColor && entity) {
    if (m_pMolecule && m_pMolecule->GetStackSize() > 1)
      SetStackColors(m_pMolecule, color);
    else
      SetOwnColor(entity, color, m_pMolecule);
    return;
  }
  // The slot is shared, so this recolours whatever else takes its colour from it.
  if (m_target.slot >= 0) dz::colorPrefs[m_target.slot].m_color = color;
  // The pick shows the slot's colour from now on.
  if (entity) SetOwnColor(entity, 0, m_pMolecule);
}

// Call it after storing, because the swatch is read back through ShownColor.
void CSetColorDlg::AfterChange() {
  ShowSwatch();
  LoadMaterialLUT();
  if (CMainFrame* main = GetMainWnd()) main->Invalidate(true);
  if (m_kind == kind::kFragmentPreview || m_kind == kind::kHitPreview) RedrawPreview(m_kind);
}

void CSetColorDlg::OnSlider(int channel, int position) {
  if (channel < 0 || channel > 2) return;
  const int percent = 100 - position;
  m_percent[channel]->setText(QString::asprintf("%d%%", percent));
  // Starting from the colour in force and replacing one channel leaves the other two bytes as they
  // were, with no rounding through percentages.
  StoreColor(WithChannel(ShownColor(), channel, PercentByte(percent)));
  AfterChange();
}

void CSetColorDlg::OnDefault() {
  dz::CEntity* entity = m_target.entity;
  if (m_target.ownColor && entity) {
    if (m_pMolecule && m_pMolecule->GetStackSize() > 1)
      SetStackColors(m_pMolecule, 0);
    else
      SetOwnColor(entity, 0, m_pMolecule);
  } else {
    if (m_target.slot >= 0) dz::colorPrefs[m_target.slot].m_color = dz::colorPrefs[m_target.slot].m_default;
    if (entity) SetOwnColor(entity, 0, m_pMolecule);
  }
  // The new colour did not come from the sliders, so they are refilled here; after a drag they
  // already stand right.
  ShowSliders();
  AfterChange();
}

}  // namespace ov::benchtop
