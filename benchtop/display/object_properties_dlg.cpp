/*
 * Runs the modeless dialog that follows the current pick. Update is the centre: it reads the
 * active molecule's pick stack from the document, settles style mode and tab, then sets the
 * caption, the Label field and the More.. icon and shows one of the panels built in the
 * constructor. More.. and the Label field change a mode or a name and then call Update again, so
 * the display is rebuilt from the document. The top entity seen last is kept at file level and
 * decides whether tab and style mode survive an Update.
 */
#include "benchtop/display/object_properties_dlg.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "benchtop/display/display_hooks.h"
#include "benchtop/display/entity_kinds.h"
#include "benchtop/display/panels.h"
#include "benchtop/display/plot_panels.h"
#include "benchtop/display/style_panel.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/plot.h"
#include "outside/davizo/molecule.h"
#include "platform/window/controls.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace win = ov::platform::window;

namespace {
// The last top entity shown, only ever compared: a new one resets the tab
// index and the style mode.
const dz::CEntity* g_lastTop = nullptr;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The small icons of the dialog's buttons, drawn here in place of icon
// resources: 415 the plain "more" mark, 419 the style mark, 352 the column
// mark of the add-column buttons.
QIcon make_icon(int id) {
  // A QPixmap needs a running QGuiApplication, so the dialog can only be built after the
  // application object.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (id == CObjectPropertiesDlg::IDI_STYLE) {
    const QColor colors[3] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
      p.setBrush(colors[i]);
      p.setPen(Qt::NoPen);
      // The centres are (5,5), (8,8) and (11,5), so the three discs overlap inside the 16-pixel
      // square.
      p.drawEllipse(QPointF(5 + 3 * i, 5 + 3 * (i % 2)), 3.5, 3.5);
    }
  } else if (id == CObjectPropertiesDlg::IDI_ADD_COLUMN) {
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(2, 2, 11, 11);
    p.drawLine(6, 2, 6, 13);
    p.drawText(QRect(7, 2, 7, 12), Qt::AlignCenter, "P");
  } else {
    p.setBrush(Qt::black);
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(3 + 5 * i, 8), 1.5, 1.5);
  }
  return QIcon(pixmap);
}
}  // namespace

CObjectPropertiesDlg::CObjectPropertiesDlg()
    : m_normalIcon(make_icon(IDI_NORMAL)), m_styleIcon(make_icon(IDI_STYLE)) {
  setWindowTitle("Object Properties");
  auto* layout = new QVBoxLayout(this);
  m_pFrame = new QFrame(this);
  win::set_control_id(m_pFrame, IDC_FRAME);
  m_pFrame->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(m_pFrame);
  auto* row = new QHBoxLayout;
  auto* caption = new QLabel("Label:", this);
  win::set_control_id(caption, IDC_LABEL_CAPTION);
  m_pLabel = new QLineEdit(this);
  win::set_control_id(m_pLabel, IDC_LABEL);
  // The filter sees the field's keys and focus changes before the field does; eventFilter relies
  // on this.
  m_pLabel->installEventFilter(this);
  m_pMore = new QPushButton("More..", this);
  win::set_control_id(m_pMore, IDC_MORE);
  // Push buttons in a QDialog are auto-default, and Enter would press this one while it has the
  // focus.
  m_pMore->setAutoDefault(false);
  row->addWidget(caption);
  row->addWidget(m_pLabel, 1);
  row->addWidget(m_pMore);
  layout->addLayout(row);
  connect(m_pMore, &QPushButton::clicked, this, &CObjectPropertiesDlg::OnMore);

  // The panels, in the order the dialog has always made them.
  auto* frameLayout = new QVBoxLayout(m_pFrame);
  frameLayout->setContentsMargins(2, 2, 2, 2);
  m_pStyle = new CStylePanel(m_pFrame);
  for (CPropertyPanel* panel : std::initializer_list<CPropertyPanel*>{
           new CEmptyPanel(m_pFrame), new CInfoPanel(m_pFrame), new CEmptyPanel(m_pFrame, IDD_SURFACE_PANEL),
           new CAtomPanel(m_pFrame), new CEmptyPanel(m_pFrame, IDD_MOLECULE_PANEL), new CConstraintPanel(m_pFrame),
           new CPlotPanel(m_pFrame), new CCurvePanel(m_pFrame), new CScalePanel(m_pFrame), new CRingPanel(m_pFrame), new CGroupPanel(m_pFrame),
           new CBondPanel(m_pFrame), new CPeptidePanel(m_pFrame), new CNucleotidePanel(m_pFrame), m_pStyle,
           new CRegressionPanel(m_pFrame), new CEmptyPanel(m_pFrame, IDD_MOLECULE_UTILITIES_PANEL)}) {
    m_panels.push_back(panel);
    frameLayout->addWidget(panel);
    // Panels start hidden and share one layout; ShowPanel then keeps a single one visible.
    panel->hide();
  }
  // The add-column buttons show the column icon.
  const QIcon column = make_icon(IDI_ADD_COLUMN);
  // The search goes through the frame, so the panels holding these buttons must exist by now. An
  // id that is not found is skipped.
  for (int id : {1301, 1302, 1303, 1402, 1309, 1310})
    if (auto* button = win::find_control<QPushButton>(m_pFrame, id)) {
      button->setIcon(column);
      button->setProperty("icon_id", IDI_ADD_COLUMN);
    }
  SetMoreIcon(IDI_NORMAL);
}

CObjectPropertiesDlg::~CObjectPropertiesDlg() = default;

// Panels are found by object name, which must be the decimal text of the dialog resource number,
// such as "343". An unknown id gives null.
CPropertyPanel* CObjectPropertiesDlg::GetPanel(int id) const {
  for (CPropertyPanel* p : m_panels)
    if (p->objectName() == QString::number(id)) return p;
  return nullptr;
}

void CObjectPropertiesDlg::Open(CArborDoc* document) {
  record_call("CObjectPropertiesDlg::Open", document);
  // The dialog must be visible first, because Update returns at once while it is hidden.
  show();
  Update(document);
}

void CObjectPropertiesDlg::Close() {
  record_call("CObjectPropertiesDlg::Close");
  hide();
}

void CObjectPropertiesDlg::SetMoreIcon(int icon) {
  m_nMoreIcon = icon;
  // Any id other than IDI_STYLE shows the normal picture, while the property keeps the id as
  // given.
  m_pMore->setIcon(icon == IDI_STYLE ? m_styleIcon : m_normalIcon);
  m_pMore->setProperty("icon_id", icon);
}

void CObjectPropertiesDlg::ShowPanel(CPropertyPanel* panel) {
  // The old panel is hidden before the new one appears, so the two never share the frame. Showing
  // the same panel again causes no hide.
  if (m_pShown && m_pShown != panel) m_pShown->hide();
  m_pShown = panel;
  if (panel) panel->show();
}

void CObjectPropertiesDlg::Clear() {
  m_pLabel->clear();
  m_pLabel->setEnabled(false);
  setWindowTitle("Object Properties");
  SetMoreIcon(IDI_NORMAL);
  m_pMore->setEnabled(false);
  for (CPropertyPanel* p : m_panels) p->hide();
  // Forgetting the panel makes the next ShowPanel start afresh.
  m_pShown = nullptr;
}

std::string CObjectPropertiesDlg::JoinLabels(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& label : labels) {
    if (label.empty()) continue;
    text += label + ", ";
    // The test counts the separator just added, so a single label of 34 characters reaches 36 and
    // gets "..." although nothing follows it.
    if (text.size() > kJoinedLabelLimit) return text + "...";
  }
  // Drops the last separator: "C1, H2, " becomes "C1, H2". With no non-empty label the text stays
  // empty and is left alone.
  if (text.size() >= 2) text.resize(text.size() - 2);
  return text;
}

void CObjectPropertiesDlg::FillLabel(dz::CEntity* top, int stackSize, bool busy) {
  // Update forces style mode for several picks before calling this, so they reach the joined
  // labels; a single pick shows its own name in either mode.
  if (!m_bStyleMode || stackSize <= 1) {
    m_pLabel->setText(qs(top->GetName()));
  } else {
    m_pLabel->setText(qs(JoinLabels(m_pDoc->GetMolecule()->GetStackLabels())));
  }
  // A name can be edited only for exactly one pick, and not while the document is busy.
  m_pLabel->setEnabled(!busy && stackSize == 1);
}

void CObjectPropertiesDlg::Update(CArborDoc* document) {
  record_call("CObjectPropertiesDlg::Update", document);
  if (isHidden()) return;
  m_pDoc = document;
  if (!document) {
    Clear();
    g_lastTop = nullptr;
    m_nTabIndex = 0;
    return;
  }
  dz::CMolecule* molecule = document->GetMolecule();
  if (!molecule) {
    Clear();
    return;
  }
  dz::CEntity* top = molecule->GetTop();
  const int stackSize = molecule->GetStackSize();
  // Another Update for the same top keeps the chosen tab and the style mode; a new top starts at
  // the first tab in normal mode.
  if (top != g_lastTop) {
    m_nTabIndex = 0;
    m_bStyleMode = false;
  }
  g_lastTop = top;
  SetMoreIcon(IDI_NORMAL);
  m_pMore->setEnabled(true);
  // This must follow the reset above, which would otherwise switch style mode off again. More.. is
  // disabled because several picks have no normal mode to go back to.
  if (stackSize > 1) {
    m_bStyleMode = true;
    m_pMore->setEnabled(false);
  }
  const bool busy = document->IsBusy();

  // With nothing picked the dialog describes the molecule, and the Label field holds the
  // molecule's name.
  if (!top) {
    m_pLabel->setText(qs(molecule->GetName()));
    m_pLabel->setEnabled(!busy);
    if (m_bStyleMode) {
      setWindowTitle("Molecule Utilities");
      SetMoreIcon(IDI_STYLE);
      ShowPanel(GetPanel(IDD_MOLECULE_UTILITIES_PANEL));
    } else {
      SetMoreIcon(IDI_NORMAL);
      setWindowTitle("Molecule Properties");
      ShowPanel(GetPanel(IDD_MOLECULE_PANEL));
    }
    m_pShown->Update(document, nullptr);
    return;
  }

  FillLabel(top, stackSize, busy);
  const uint64_t w = top->GetKind();
  const KindRow& row = KindOf(w);
  if (m_bStyleMode) {
    // Captions in the kind table end in a blank, so "Bond " and "Style" join to "Bond Style".
    setWindowTitle(stackSize < 2 ? QString(row.caption) + "Style" : QString("\"Selected\" Style"));
    ShowPanel(m_pStyle);
    m_pStyle->Update(document, top);
    SetMoreIcon(IDI_STYLE);
    return;
  }
  int panel = row.panel;
  QString caption = QString(row.caption) + "Properties";
  CPlotAxis* axis = nullptr;  // the scale panel's
  // Only plots and curves have tabs. Tab 0 is the panel of the kind itself, tab 1 the X scale of a
  // plot or the single scale of a curve, and tab 2 the Y scale, for plots only.
  if (w == kind::kPlot || w == kind::kCurve) {
    auto* plot = dynamic_cast<CPlot*>(top);
    auto* curve = dynamic_cast<CCurve*>(top);
    if (m_nTabIndex == 0) {
      caption = plot ? "Plot Properties" : "Curve Properties";
    } else if (m_nTabIndex == 1) {
      caption = plot ? "Plot X-Scale Properties" : "Curve Scale Properties";
      panel = IDD_SCALE_PANEL;
      axis = plot ? &plot->xAxis : curve ? &curve->axis : nullptr;
    } else if (m_nTabIndex == 2 && w == kind::kPlot) {
      caption = "Plot Y-Scale Properties";
      panel = IDD_SCALE_PANEL;
      axis = plot ? &plot->yAxis : nullptr;
    } else {
      return;  // no such tab: nothing changes
    }
  } else if (row.panel == IDD_EMPTY_PANEL) {
    caption = "<Unknown> Properties";
  }
  setWindowTitle(caption);
  ShowPanel(GetPanel(panel));
  // The scale panel also needs to know which axis to edit. The cast holds because the constructor
  // makes the panel with this id as a CScalePanel.
  if (panel == IDD_SCALE_PANEL)
    static_cast<CScalePanel*>(m_pShown)->Update(document, top, axis);
  else
    m_pShown->Update(document, top);
}

void CObjectPropertiesDlg::OnMore() {
  m_bStyleMode = !m_bStyleMode;
  // The toggle survives this Update as long as the top entity is still the one last shown.
  Update(m_pDoc);
}

void CObjectPropertiesDlg::OnOK() {
  // accept() also leads here, so accepting the dialog applies the label instead of closing the
  // window.
  if (m_pLabel->hasFocus()) ApplyLabel();
}

void CObjectPropertiesDlg::ApplyLabel() {
  // Blanks are trimmed first, so a field holding only blanks counts as empty and just beeps.
  const std::string text = dz::TrimBlanks(m_pLabel->text().toStdString());
  if (text.empty()) {
    WarningBeep();
  } else if (text.find('\\') != std::string::npos) {
    win::MessageBox(" Backslash is not valid in labels.", win::MB_OK | win::MB_ICONERROR);
  } else if (m_pDoc) {
    m_pDoc->SetPickedLabel(text);
  }
  // Runs after a refusal too, which puts the current name back in place of the rejected text.
  Update(m_pDoc);
}

// Accepting the event stops it from passing on to the parent widget.
void CObjectPropertiesDlg::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void CObjectPropertiesDlg::keyPressEvent(QKeyEvent* event) {
  // Enter reaches the dialog from fields that do not take it: it applies the
  // Label field when that has the focus and never closes the dialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnOK();
    event->accept();
    return;
  }
  // Other keys keep their QDialog meaning; Escape, for one, still rejects and so hides the dialog.
  QDialog::keyPressEvent(event);
}

bool CObjectPropertiesDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pLabel) {
    // The hold is set and released with the focus, so the two calls must stay paired.
    if (event->type() == QEvent::FocusIn) SetFrameHold(true);
    if (event->type() == QEvent::FocusOut) SetFrameHold(false);
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ApplyLabel();  // the field has the input
        // Reporting the key as handled keeps it from travelling on to keyPressEvent, where OnOK
        // would apply the label a second time.
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace ov::benchtop
