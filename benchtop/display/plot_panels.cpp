#include "benchtop/display/plot_panels.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "benchtop/app/main_frame.h"
#include "benchtop/display/entity_kinds.h"
#include "benchtop/display/object_properties_dlg.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/document_formulas.h"
#include "benchtop/document/vecmat.h"
#include "benchtop/sheet/formula/evaluator.h"
#include "benchtop/sheet/formula/regression.h"
#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/plot.h"
#include "benchtop/view/viewer_wnd.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/services.h"
#include "platform/window/controls.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace win = ov::platform::window;

namespace {

// Shown in a list only; the stored formula for this entry is the empty string.
constexpr const char* kMolecule = "Molecule";
constexpr const char* kNone = "<none>";
// The turn of a new XYZ plot: 65 degrees about the space diagonal.
constexpr double kXYZAngle = 1.1344640050083399;
// One over the square root of 3, which makes the axis (d, d, d) of the rotation one unit long.
constexpr double kDiagonal = 0.5773502691896257;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Returns the control it numbered, so that creating, numbering and storing it fit in one
// expression.
template <class W>
W* with_id(W* w, int id) {
  win::set_control_id(w, id);
  return w;
}

CHoldComboBox* list_box(QWidget* parent, int id) { return with_id(new CHoldComboBox(parent), id); }

// In this mode a click turns one entry on or off and leaves the others alone, so several columns
// can be chosen without a modifier key.
QListWidget* multiple_list(QWidget* parent, int id) {
  auto* list = with_id(new QListWidget(parent), id);
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  return list;
}

// The titles in sheet order, as copies; empty without a document.
std::vector<std::string> column_names(const CArborDoc* document) {
  std::vector<std::string> names;
  if (!document) return names;
  const dz::CCellList& titles = document->m_sheet.m_titles;
  for (int i = 0; i < titles.GetSize(); ++i) names.push_back(titles.GetName(i));
  return names;
}

// A number typed into a field, read as atof reads it (the program's numbers
// are in the "C" locale).
double typed_number(const QLineEdit* edit) { return std::atof(edit->text().toStdString().c_str()); }

// The buffer takes 63 characters and the end mark; snprintf cuts longer text instead of writing
// past it.
QString printf_text(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text);
}

QString r_squared_caption() { return QString("R") + QChar(0x00B2) + ":"; }

}  // namespace

void FillColumnList(QComboBox* list, const CArborDoc* document, const char* first, std::string& stored,
                    bool appendMissing) {
  list->clear();
  if (first) list->addItem(first);
  // Without a first entry an empty name has nothing to stand for it, so nothing is selected.
  int selected = stored.empty() && first ? 0 : -1;
  for (const std::string& name : column_names(document)) {
    // Taken before addItem, while the count is still the index that the new entry will get.
    if (!stored.empty() && name == stored) selected = list->count();
    list->addItem(qs(name));
  }
  if (selected < 0 && !stored.empty()) {
    if (appendMissing) {
      selected = list->count();
      list->addItem(qs(stored));
    } else {
      stored.clear();
      selected = first ? 0 : -1;
    }
  }
  list->setCurrentIndex(selected);
}

// The reverse of FillColumnList: the first entry, when there is one, and a missing selection both
// give the empty name, so the caption "Molecule" is never stored as a column.
std::string ItemName(const QComboBox* list, int item, bool hasFirst) {
  if (item < 0 || (hasFirst && item == 0)) return {};
  return list->itemText(item).toStdString();
}

// ---- the tab strip

CPlotTabStrip::CPlotTabStrip(QWidget* parent) : QTabBar(parent) {
  win::set_control_id(this, IDC_TABS);
  setExpanding(false);
  setElideMode(Qt::ElideNone);
  setUsesScrollButtons(false);
  setDrawBase(false);
  setFixedHeight(kHeight + 2);
  // The fixed tabs are narrow: the labels go without the style's padding,
  // in a smaller font.
  setStyleSheet("QTabBar::tab { padding: 0px; margin: 0px; }");
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.8);
  setFont(small);
}

// Rebuilds the tabs for the object shown: two for a curve, three for an XYZ plot, two for an XY
// plot. The texts and the tab width are chosen together, as the short labels belong to the narrow
// tabs.
void CPlotTabStrip::Build(bool curve, bool xyz, int selected) {
  const bool wide = curve || contentsRect().width() >= kWideFrom;
  m_tabWidth = wide ? kWide : kNarrow;
  QStringList labels;
  if (curve)
    labels = {"Curve", "Scale"};
  else if (wide)
    labels = {"Plot", "X Sca.", "Y Sca."};
  else
    labels = {"Plot", "X Sc", "Y Sc"};
  // The last label is the Y scale, which an XY plot's strip does without; this is why it has to
  // stand last in both lists.
  if (!curve && !xyz) labels.removeLast();
  // Removing and adding tabs moves the current index; blocked signals keep that from looking like
  // a change of tab.
  const QSignalBlocker quiet(this);
  while (count() > 0) removeTab(0);
  for (const QString& label : labels) addTab(label);
  // An index kept from an object with more tabs may be too large here, such as 2 on an XY plot
  // with two tabs; then no tab is current.
  setCurrentIndex(selected >= 0 && selected < count() ? selected : -1);
}

// Every tab gets the same width, so Build has to set m_tabWidth before it adds the tabs.
QSize CPlotTabStrip::tabSizeHint(int) const { return QSize(m_tabWidth, kHeight); }

// ---- panels with the tab strip

CTabbedPanel::CTabbedPanel(int id, QWidget* parent) : CPropertyPanel(id, parent), m_tabs(new CPlotTabStrip(this)) {
  m_tabs->setFixedWidth(160);
  // Reacts to the mouse and not to setCurrentIndex, so rebuilding the strip can't call the
  // handler. A click on the tab already current comes through as well.
  connect(m_tabs, &QTabBar::tabBarClicked, this, &CTabbedPanel::OnTabChosen);
}

// The choice is kept in the dialog because several panels show the same strip. A panel that is not
// two levels below the dialog reports tab 0.
int CTabbedPanel::TabIndex() const {
  // The panel lives in the dialog's frame control.
  QWidget* frame = parentWidget();
  const auto* dlg = frame ? dynamic_cast<const CObjectPropertiesDlg*>(frame->parentWidget()) : nullptr;
  return dlg ? dlg->GetTabIndex() : 0;
}

void CTabbedPanel::OnTabChosen(int index) {
  // A click beside the tabs comes with the index -1.
  if (index < 0 || !m_pDoc) return;
  QWidget* frame = parentWidget();
  auto* dlg = frame ? dynamic_cast<CObjectPropertiesDlg*>(frame->parentWidget()) : nullptr;
  // Stored before the refresh, since the panels read the index back through TabIndex when they are
  // updated.
  if (dlg) dlg->SetTabIndex(index);
  m_pDoc->RefreshFrame();
}

// The common end of an edit; it needs a document. The new value must already be stored, because
// the refresh can refill the panel from the object.
void CTabbedPanel::Changed() {
  m_pDoc->RefreshFrame();
  m_pDoc->AddUpdateFlags(kUpdatePlots);
}

// ---- plot panel

CPlotPanel::CPlotPanel(QWidget* parent) : CTabbedPanel(IDD_PLOT_PANEL, parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setVerticalSpacing(2);
  m_style = list_box(this, IDC_STYLE);
  // The position of an entry is the plot's dimension value, which OnStyleChosen stores unchanged.
  m_style->addItems({"XY Plot", "XYZ Plot"});
  m_x = list_box(this, IDC_X);
  m_yText = Text(IDC_Y_TEXT, "Y Axis:");
  m_y = list_box(this, IDC_Y);
  m_filter = list_box(this, IDC_FILTER);
  m_axesText = Text(IDC_AXES_TEXT, "Y Axes:");
  m_axes = multiple_list(this, IDC_AXES);
  m_grid = with_id(new QCheckBox("Grid", this), IDC_GRID);
  grid->addWidget(m_tabs, 0, 0, 1, 2);
  grid->addWidget(new QLabel("Style:", this), 1, 0);
  grid->addWidget(m_style, 1, 1);
  grid->addWidget(new QLabel("X Axis:", this), 2, 0);
  grid->addWidget(m_x, 2, 1);
  grid->addWidget(m_yText, 3, 0);
  grid->addWidget(m_y, 3, 1);
  grid->addWidget(new QLabel("Filter:", this), 4, 0);
  grid->addWidget(m_filter, 4, 1);
  grid->addWidget(m_axesText, 0, 2);
  grid->addWidget(m_grid, 0, 3, Qt::AlignRight);
  grid->addWidget(m_axes, 1, 2, 4, 2);
  connect(m_style, &QComboBox::activated, this, &CPlotPanel::OnStyleChosen);
  connect(m_x, &QComboBox::activated, this, &CPlotPanel::OnXChosen);
  connect(m_y, &QComboBox::activated, this, &CPlotPanel::OnYChosen);
  connect(m_filter, &QComboBox::activated, this, &CPlotPanel::OnFilterChosen);
  // Unlike activated and clicked, this signal also comes when the program selects entries, so
  // Update has to have m_filling set while it fills the list.
  connect(m_axes, &QListWidget::itemSelectionChanged, this, &CPlotPanel::OnAxesChanged);
  connect(m_grid, &QCheckBox::clicked, this, &CPlotPanel::OnGrid);
}

CPlot* CPlotPanel::Plot() const { return dynamic_cast<CPlot*>(m_pEntity); }

// An item past the end of m_attached counts as having no curve.
CCurve* CPlotPanel::AttachedCurve(int item) const {
  return item >= 0 && item < static_cast<int>(m_attached.size()) ? m_attached[static_cast<size_t>(item)] : nullptr;
}

// An XY plot takes its Y columns from the multiple list, so the single Y list is hidden; an XYZ
// plot uses that list for Y and the multiple one for Z.
void CPlotPanel::ShowStyle(bool xyz) {
  m_yText->setVisible(xyz);
  m_y->setVisible(xyz);
  m_axesText->setText(xyz ? "Z Axes:" : "Y Axes:");
}

// Fills the controls from the plot and records which curve belongs to which row of the column
// list. Row 0 is the molecule, the sheet's columns follow, and columns known only to a curve come
// last.
void CPlotPanel::Update(CArborDoc* document, dz::CEntity* entity) {
  CPropertyPanel::Update(document, entity);
  CPlot* plot = Plot();
  if (!plot) return;
  m_filling = true;
  const bool xyz = plot->dimension == CPlot::kXYZ;
  ShowStyle(xyz);
  m_style->setCurrentIndex(plot->dimension == 0 || plot->dimension == 1 ? plot->dimension : -1);
  // Missing columns are appended here, so showing a plot never erases its axis or filter names.
  FillColumnList(m_x, document, kMolecule, plot->xAxis.formula, true);
  FillColumnList(m_y, document, kMolecule, plot->yAxis.formula, true);
  FillColumnList(m_filter, document, kNone, plot->filter, true);

  m_axes->clear();
  m_axes->addItem(kMolecule);
  for (const std::string& name : column_names(document)) m_axes->addItem(qs(name));
  // m_attached runs parallel to the rows of m_axes: one pointer for each row, null where no curve
  // draws that column. The pointers are not owned.
  m_attached.assign(static_cast<size_t>(m_axes->count()), nullptr);
  for (dz::CEntity* child : plot->GetChildren()) {
    auto* curve = dynamic_cast<CCurve*>(child);
    // A curve being deleted (its deletion refreshes the frame) is no longer the plot's.
    if (!curve || curve->IsDeleted()) continue;
    const std::string& column = curve->axis.formula;
    // A curve without a column draws the molecule's own values and belongs to the first row.
    int item = 0;
    if (!column.empty()) {
      // Compared with case, since two columns may differ in nothing else.
      const QList<QListWidgetItem*> found = m_axes->findItems(qs(column), Qt::MatchExactly | Qt::MatchCaseSensitive);
      if (!found.isEmpty()) {
        item = m_axes->row(found.front());
      } else {
        m_axes->addItem(qs(column));
        // A row and its pointer are added together; otherwise the index below would lie past the
        // end of m_attached.
        m_attached.push_back(nullptr);
        item = m_axes->count() - 1;
      }
    }
    m_axes->item(item)->setSelected(true);
    // If two curves draw the same column they share a row, and the later child is the one
    // recorded.
    m_attached[static_cast<size_t>(item)] = curve;
  }
  m_tabs->Build(false, xyz, TabIndex());
  m_grid->setChecked(plot->showGrid != 0);
  const bool enabled = !Busy();
  for (QWidget* w : std::initializer_list<QWidget*>{m_style, m_x, m_y, m_filter, m_axes, m_grid}) w->setEnabled(enabled);
  m_filling = false;
}

// Gives the plot the standard turn for its style but keeps its place and size. The place is
// elements 12 to 14, the size the length of the first three elements: a first vector of (0, 2, 0)
// gives the scale 2. A single factor is applied to all three directions, so the scale is taken to
// be uniform.
void CPlotPanel::ResetOrientation(CPlot& plot) {
  double* m = plot.transform;
  const double t[3] = {m[12], m[13], m[14]};
  const double first[3] = {m[0], m[1], m[2]};
  const double s = VecLength(first);
  // Wipes the matrix, which is why place and size were copied out first. They are put back as
  // translation, then rotation, then scale; another order would turn or scale the translation.
  MatIdentity(m);
  MatTranslate(m, t[0], t[1], t[2]);
  if (plot.dimension == CPlot::kXYZ) {
    double r[16];
    MatPreMultiply(m, MatRotation(r, kXYZAngle, kDiagonal, kDiagonal, kDiagonal));
  }
  MatScale(m, s, s, s);
}

void CPlotPanel::OnStyleChosen(int item) {
  CPlot* plot = Plot();
  if (!plot || m_filling || item < 0) return;
  plot->dimension = item;
  ShowStyle(item == CPlot::kXYZ);
  // Code 9, Natural, thus becomes 1, Cubic Spline, which the XY list offers; codes up to 7 stay.
  if (item == CPlot::kXY) {
    // The smooth surfaces (and the Jones fit) have no XY drawing of the panel's.
    for (dz::CEntity* child : plot->GetChildren())
      if (auto* curve = dynamic_cast<CCurve*>(child); curve && curve->fitType > 7) curve->fitType = 1;
  }
  ResetOrientation(*plot);
  Changed();
}

// The callers have tested the plot and the item. The name is stored before the drawing, which
// works out the range from it, and the refresh comes after, so that the range shown is the new
// one.
void CPlotPanel::AxisChosen(CPlotAxis& axis, QComboBox* list, int item) {
  CPlot* plot = Plot();
  axis.formula = ItemName(list, item, true);
  if (dz::CMolecule* molecule = Molecule()) molecule->SetObsolete();
  // The automatic range of the new column, for the scale panel: drawn in
  // the 3-D window's context, as a paint draws it.
  if (CMainFrame* main = GetMainWnd(); main && main->m_pViewer) main->m_pViewer->MakeCurrent();
  if (plot->dimension == CPlot::kXYZ)
    m_pDoc->DrawXYZPlot(*plot);
  else
    m_pDoc->DrawXYPlot(*plot);
  Changed();
}

void CPlotPanel::OnXChosen(int item) {
  // The plot is tested before its axis is passed by reference; an item below 0 means no choice.
  if (CPlot* plot = Plot(); plot && !m_filling && item >= 0) AxisChosen(plot->xAxis, m_x, item);
}

void CPlotPanel::OnYChosen(int item) {
  if (CPlot* plot = Plot(); plot && !m_filling && item >= 0) AxisChosen(plot->yAxis, m_y, item);
}

void CPlotPanel::OnFilterChosen(int item) {
  CPlot* plot = Plot();
  if (!plot || m_filling || item < 0) return;
  plot->filter = ItemName(m_filter, item, true);
  Changed();
}

// Compares the selection with the attached curves: a selected row without a curve gets a new one,
// a deselected row with a curve loses it, and other rows stay as they are.
void CPlotPanel::OnAxesChanged() {
  CPlot* plot = Plot();
  if (!plot || m_filling) return;
  // Deleting a curve refreshes the frame, which refills this list: act on
  // the choice as it was made.
  struct Row {
    bool selected;
    std::string column;
    CCurve* curve;
  };
  std::vector<Row> rows;
  // Row 0 gives an empty column, not its caption, so that its curve refers to the molecule.
  for (int i = 0; i < m_axes->count(); ++i)
    rows.push_back({m_axes->item(i)->isSelected(), i == 0 ? std::string() : m_axes->item(i)->text().toStdString(),
                    AttachedCurve(i)});
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (row.selected && !row.curve) {
      auto curve = std::make_unique<CCurve>(m_pDoc->MakeUniquePlotObjectName(dz::kKindCurve), plot, row.column, 0);
      curve->SetIndex(plot->GetFreeCurveIndex());
      // The pointer is noted before the move, as the unique_ptr is empty afterwards and the
      // document's m_curves owns the curve. The bound is tested because a refresh in an earlier
      // turn of the loop may have rebuilt m_attached.
      if (i < m_attached.size()) m_attached[i] = curve.get();
      m_pDoc->m_curves.push_back(std::move(curve));
    } else if (!row.selected && row.curve) {
      // Works from the copied row; the list itself may already show other contents when this
      // returns.
      m_pDoc->RemoveDeletedObjects(row.curve);
      if (i < m_attached.size()) m_attached[i] = nullptr;
    }
  }
  Changed();
}

void CPlotPanel::OnGrid() {
  CPlot* plot = Plot();
  if (!plot || m_filling) return;
  // Reads the box, which has changed already when clicked arrives.
  plot->showGrid = m_grid->isChecked() ? 1 : 0;
  Changed();
}

// ---- curve panel

CCurvePanel::CCurvePanel(QWidget* parent) : CTabbedPanel(IDD_CURVE_PANEL, parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setVerticalSpacing(2);
  m_axis = list_box(this, IDC_AXIS);
  m_error = list_box(this, IDC_ERROR);
  m_fit = list_box(this, IDC_FIT);
  m_markers = list_box(this, IDC_MARKERS);
  m_width = list_box(this, IDC_WIDTH);
  m_width->addItems({"1", "2", "3", "4"});
  m_label = with_id(new QCheckBox("Label", this), IDC_LABEL);
  m_sphere = with_id(new QCheckBox("Sphere", this), IDC_SPHERE);
  // Gives the lists the XY entries from the start. Update replaces them when the curve belongs to
  // a plot; for another owner they stay as they are.
  FillStyleLists(false);
  grid->addWidget(m_tabs, 0, 0, 1, 4);
  grid->addWidget(new QLabel("Axis:", this), 1, 0);
  grid->addWidget(m_axis, 1, 1);
  grid->addWidget(new QLabel("Error:", this), 2, 0);
  grid->addWidget(m_error, 2, 1);
  grid->addWidget(new QLabel("Fit:", this), 3, 0);
  grid->addWidget(m_fit, 3, 1);
  grid->addWidget(new QLabel("Markers:", this), 1, 2);
  grid->addWidget(m_markers, 1, 3);
  grid->addWidget(new QLabel("Line Width:", this), 2, 2);
  grid->addWidget(m_width, 2, 3);
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(m_label);
  boxes->addWidget(m_sphere);
  grid->addLayout(boxes, 3, 2, 1, 2);
  connect(m_fit, &QComboBox::activated, this, &CCurvePanel::OnFitChosen);
  connect(m_axis, &QComboBox::activated, this, &CCurvePanel::OnAxisChosen);
  connect(m_error, &QComboBox::activated, this, &CCurvePanel::OnErrorChosen);
  connect(m_markers, &QComboBox::activated, this, &CCurvePanel::OnMarkerChosen);
  connect(m_width, &QComboBox::activated, this, &CCurvePanel::OnWidthChosen);
  connect(m_label, &QCheckBox::clicked, this, &CCurvePanel::OnLabel);
  connect(m_sphere, &QCheckBox::clicked, this, &CCurvePanel::OnSphere);
}

CCurve* CCurvePanel::Curve() const { return dynamic_cast<CCurve*>(m_pEntity); }

// Fits carry their code as item data because position and code part ways: in the XYZ list position
// 5 is Natural with code 9. Markers have no such data; their position is the kind, so both marker
// lists need the same length and matching places.
void CCurvePanel::FillStyleLists(bool xyz) {
  struct Fit {
    const char* name;
    int code;
  };
  static constexpr Fit kXY[] = {{"<none>", 0},     {"Cubic Spline", 1},  {"Skyline", 2},   {"Point to Point", 3},
                                {"Linear LSQ", 4}, {"Quadratic LSQ", 5}, {"Cubic LSQ", 6}, {"Fourier LSQ", 7}};
  static constexpr Fit kXYZ[] = {{"<none>", 0},     {"Cubic Spline", 1}, {"Skyline", 2},      {"Point to Point", 3},
                                 {"Linear LSQ", 4}, {"Natural", 9},      {"Natural Grid", 10}};
  m_fit->clear();
  if (xyz)
    for (const Fit& f : kXYZ) m_fit->addItem(f.name, f.code);
  else
    for (const Fit& f : kXY) m_fit->addItem(f.name, f.code);
  m_markers->clear();
  if (xyz)
    m_markers->addItems({"<none>", "Cube", "Sphere", "Diamond", "Tetrahedron", "Cross", "Bar"});
  else
    m_markers->addItems({"<none>", "Square", "Circle", "Diamond", "Triangle", "Cross", "Bar"});
}

void CCurvePanel::Update(CArborDoc* document, dz::CEntity* entity) {
  CPropertyPanel::Update(document, entity);
  CCurve* curve = Curve();
  if (!curve) return;
  m_filling = true;
  const auto* plot = dynamic_cast<const CPlot*>(curve->GetA());
  // Comes before the selections below, which clear() would otherwise take away again.
  if (plot) FillStyleLists(plot->dimension == CPlot::kXYZ);
  // With false, a column that has left the sheet is erased from the curve itself: merely showing
  // the curve sets its axis back to the molecule, and its error to none in the next line.
  FillColumnList(m_axis, document, kMolecule, curve->axis.formula, false);
  FillColumnList(m_error, document, kNone, curve->errorFormula, false);
  // Looks up the code, not the position; a fit the list does not offer, such as 5 on an XYZ plot,
  // gives -1 and an empty box.
  m_fit->setCurrentIndex(m_fit->findData(curve->fitType));
  // Widths 1 to 4 are items 0 to 3; OnWidthChosen adds the 1 back.
  m_width->setCurrentIndex(curve->lineWidth >= 1 && curve->lineWidth <= 4 ? curve->lineWidth - 1 : -1);
  m_markers->setCurrentIndex(curve->markerKind >= 0 && curve->markerKind < m_markers->count() ? curve->markerKind : -1);
  m_label->setChecked(curve->showLabels != 0);
  m_sphere->setChecked(curve->showCurrent != 0);
  m_tabs->Build(true, false, TabIndex());
  const bool enabled = !Busy();
  for (QWidget* w : std::initializer_list<QWidget*>{m_axis, m_error, m_fit, m_markers, m_width, m_label, m_sphere})
    w->setEnabled(enabled);
  m_filling = false;
}

void CCurvePanel::OnFitChosen(int item) {
  CCurve* curve = Curve();
  if (!curve || m_filling || item < 0) return;
  // Takes the code from the item data, since the item number alone would be wrong for the last two
  // XYZ fits.
  curve->fitType = m_fit->itemData(item).toInt();
  Changed();
}

void CCurvePanel::OnAxisChosen(int item) {
  CCurve* curve = Curve();
  if (!curve || m_filling || item < 0) return;
  // ItemName turns item 0 into the empty name, which stands for the molecule here.
  curve->axis.formula = ItemName(m_axis, item, true);
  Changed();
}

void CCurvePanel::OnErrorChosen(int item) {
  CCurve* curve = Curve();
  if (!curve || m_filling || item < 0) return;
  curve->errorFormula = ItemName(m_error, item, true);
  Changed();
}

void CCurvePanel::OnMarkerChosen(int item) {
  CCurve* curve = Curve();
  if (!curve || m_filling || item < 0) return;
  curve->markerKind = item;
  Changed();
}

void CCurvePanel::OnWidthChosen(int item) {
  CCurve* curve = Curve();
  if (!curve || m_filling || item < 0) return;
  curve->lineWidth = item + 1;
  Changed();
}

// Flips the stored flag without reading the box; the next Update sets the box from the flag.
void CCurvePanel::OnLabel() {
  CCurve* curve = Curve();
  if (!curve || m_filling) return;
  curve->showLabels = !curve->showLabels;
  Changed();
}

void CCurvePanel::OnSphere() {
  CCurve* curve = Curve();
  if (!curve || m_filling) return;
  curve->showCurrent = !curve->showCurrent;
  Changed();
}

// ---- scale panel

CScalePanel::CScalePanel(QWidget* parent) : CTabbedPanel(IDD_SCALE_PANEL, parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setVerticalSpacing(2);
  m_name = Text(IDC_NAME, "Name");
  auto* range = new QGroupBox("Range", this);
  auto* rgrid = new QGridLayout(range);
  rgrid->setContentsMargins(4, 2, 4, 2);
  m_min = with_id(new CHoldEdit(range), IDC_MIN);
  m_max = with_id(new CHoldEdit(range), IDC_MAX);
  auto* reset = with_id(new QPushButton("Reset", range), IDC_RESET);
  reset->setAutoDefault(false);
  rgrid->addWidget(m_min, 0, 0);
  rgrid->addWidget(m_max, 0, 1);
  rgrid->addWidget(reset, 0, 2);
  m_tics = list_box(this, IDC_TICS);
  // Item i stands for i + 3 tics, from 3 to 10.
  for (int i = 3; i <= 10; ++i) m_tics->addItem(QString::number(i));
  m_precision = list_box(this, IDC_PRECISION);
  // Item i stands for i + 1 digits, from 1 to 9.
  for (int i = 1; i <= 9; ++i) m_precision->addItem(QString::number(i));
  m_labelSize = with_id(new CHoldEdit(this), IDC_LABEL_SIZE);
  m_spin = with_id(new QSpinBox(this), IDC_SPIN);
  // The position is the text scale in thousandths, so 100 to 300 covers scales 0.1 to 0.3, which
  // the field beside it shows as 1.00 to 3.00.
  m_spin->setRange(100, 300);
  grid->addWidget(m_tabs, 0, 0, 1, 2);
  grid->addWidget(m_name, 0, 2, 1, 4);
  grid->addWidget(range, 1, 0, 1, 6);
  grid->addWidget(new QLabel("Tics:", this), 2, 0);
  grid->addWidget(m_tics, 2, 1);
  grid->addWidget(new QLabel("Precision:", this), 2, 2);
  grid->addWidget(m_precision, 2, 3);
  grid->addWidget(new QLabel("Label Size:", this), 2, 4);
  auto* size = new QHBoxLayout;
  size->addWidget(m_labelSize);
  size->addWidget(m_spin);
  grid->addLayout(size, 2, 5);
  connect(m_min, &QLineEdit::returnPressed, this, &CScalePanel::OnMinEntered);
  connect(m_max, &QLineEdit::returnPressed, this, &CScalePanel::OnMaxEntered);
  connect(reset, &QPushButton::clicked, this, &CScalePanel::OnReset);
  connect(m_tics, &QComboBox::activated, this, &CScalePanel::OnTicsChosen);
  connect(m_precision, &QComboBox::activated, this, &CScalePanel::OnPrecisionChosen);
  // Comes for setValue as well, so OnSpin depends on m_filling to ignore the filling in Update.
  connect(m_spin, &QSpinBox::valueChanged, this, &CScalePanel::OnSpin);
  connect(m_labelSize, &QLineEdit::returnPressed, this, &CScalePanel::OnLabelSizeEntered);
}

// The bits have a full exponent and a fraction that is not zero, which makes the value a NaN. It
// has to be tested with isnan, because a NaN does not equal even itself.
double CScalePanel::AutomaticMarker() { return std::bit_cast<double>(uint64_t{0x7FFF000000000000}); }

// Shows the user's limit, or the automatic one where the user's is NaN; each end is decided alone,
// so one may be fixed and the other automatic. The format pads to 12 characters and keeps trailing
// zeros: 1.5 gives "1.50000" after five spaces, which typed_number skips when it reads the field
// back.
void CScalePanel::ShowRange() {
  // The flag is put back as it was, not to false: Update calls this in the middle of its own
  // filling and still needs it set.
  const bool quiet = m_filling;
  m_filling = true;
  m_min->setText(printf_text("%#12g", std::isnan(m_pAxis->userMin) ? m_pAxis->autoMin : m_pAxis->userMin));
  m_max->setText(printf_text("%#12g", std::isnan(m_pAxis->userMax) ? m_pAxis->autoMax : m_pAxis->userMax));
  m_filling = quiet;
}

// Takes the axis beside its owner, since a plot has more than one. The axis is kept as a plain
// pointer into its owner and must not outlive it; with a null axis the handlers do nothing.
void CScalePanel::Update(CArborDoc* document, dz::CEntity* owner, CPlotAxis* axis) {
  CPropertyPanel::Update(document, owner);
  m_pAxis = axis;
  if (!axis) return;
  m_filling = true;
  m_tics->setCurrentIndex(axis->tickCount >= 3 && axis->tickCount <= 10 ? axis->tickCount - 3 : -1);
  m_precision->setCurrentIndex(axis->digits >= 1 && axis->digits <= 9 ? axis->digits - 1 : -1);
  // Rounds, because a scale such as 0.29 times 1000 may fall just short of the whole number and a
  // cut would lose a step.
  m_spin->setValue(static_cast<int>(std::lround(axis->textScale * 1000)));
  m_labelSize->setText(printf_text("%.2f", axis->textScale * 10));
  ShowRange();
  const auto* plot = dynamic_cast<const CPlot*>(owner);
  // An owner that is not a plot gets the curve's tabs.
  m_tabs->Build(plot == nullptr, plot && plot->dimension == CPlot::kXYZ, TabIndex());
  m_name->setText("Axis Label:  " + qs(axis->formula));
  const bool enabled = !Busy();
  for (QWidget* w : std::initializer_list<QWidget*>{m_min, m_max, m_tics, m_precision, m_labelSize, m_spin})
    w->setEnabled(enabled);
  m_filling = false;
}

void CScalePanel::OnMinEntered() {
  if (!m_pAxis || !m_pDoc) return;
  // A number typed here ends the automatic choice for this end of the range, until Reset.
  m_pAxis->userMin = typed_number(m_min);
  // Writes the number back in the field's own format, so that the user sees what was understood.
  ShowRange();
  Changed();
}

void CScalePanel::OnMaxEntered() {
  if (!m_pAxis || !m_pDoc) return;
  m_pAxis->userMax = typed_number(m_max);
  ShowRange();
  Changed();
}

void CScalePanel::OnReset() {
  if (!m_pAxis || !m_pDoc) return;
  m_pAxis->userMin = AutomaticMarker();
  m_pAxis->userMax = AutomaticMarker();
  ShowRange();
  Changed();
}

void CScalePanel::OnTicsChosen(int item) {
  if (!m_pAxis || !m_pDoc || m_filling || item < 0) return;
  m_pAxis->tickCount = item + 3;
  Changed();
}

void CScalePanel::OnPrecisionChosen(int item) {
  if (!m_pAxis || !m_pDoc || m_filling || item < 0) return;
  m_pAxis->digits = item + 1;
  Changed();
}

// Position 150 gives a scale of 0.15. Without the guard, Update would write the rounded position
// back over the stored scale.
void CScalePanel::OnSpin(int position) {
  if (!m_pAxis || !m_pDoc || m_filling) return;
  m_pAxis->textScale = position * 0.001;
  Changed();
}

void CScalePanel::OnLabelSizeEntered() {
  if (!m_pAxis || !m_pDoc) return;
  double size = typed_number(m_labelSize);
  if (!(size >= 1)) size = 1;  // below 1 or not a number
  // With both limits "0.5" becomes 1 and a scale of 0.1, "2.5" gives 0.25, and "7" becomes 3.
  if (size > 3) size = 3;
  const double scale = size * 0.1;
  // An unchanged scale ends here, without a refresh or a redraw.
  if (scale == m_pAxis->textScale) return;
  m_pAxis->textScale = scale;
  Changed();
}

// ---- regression panel

CRegressionPanel::CRegressionPanel(QWidget* parent) : CPropertyPanel(IDD_REGRESSION_PANEL, parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setVerticalSpacing(2);
  m_fit = list_box(this, IDC_FIT);
  m_error = list_box(this, IDC_ERROR);
  m_using = multiple_list(this, IDC_USING);
  m_rmsd = Text(IDC_RMSD, "RMSD");
  m_r2 = Text(IDC_R2, "R Squared");
  grid->addWidget(new QLabel("Fit:", this), 0, 0);
  grid->addWidget(m_fit, 0, 1);
  grid->addWidget(new QLabel("Error:", this), 1, 0);
  grid->addWidget(m_error, 1, 1);
  grid->addWidget(m_rmsd, 2, 0, 1, 2);
  grid->addWidget(m_r2, 3, 0, 1, 2);
  grid->addWidget(new QLabel("Using:", this), 0, 2);
  grid->addWidget(m_using, 1, 2, 3, 1);
  connect(m_using, &QListWidget::itemSelectionChanged, this, &CRegressionPanel::OnUsingChanged);
  connect(m_fit, &QComboBox::activated, this, &CRegressionPanel::OnFitChosen);
  connect(m_error, &QComboBox::activated, this, &CRegressionPanel::OnErrorChosen);
}

CRegression* CRegressionPanel::Fit() const { return dynamic_cast<CRegression*>(m_pEntity); }

// Computes the fit again before showing it, so the figures belong to the present sheet. The
// evaluator and its view of the document live only for this call.
void CRegressionPanel::Update(CArborDoc* document, dz::CEntity* entity) {
  CPropertyPanel::Update(document, entity);
  CRegression* fit = Fit();
  if (!fit || !document) return;
  m_filling = true;
  DocumentFormulas formulas(*document);
  CFormulaEvaluator evaluator;
  evaluator.SetDocument(&formulas);
  // A fit that cannot be made stays stale.
  const int code = evaluator.EvaluateRegression(fit);
  double rmsd = 0, r2 = 0;
  // The tests run from left to right, so the two figures are asked for only after a successful
  // evaluation; a failure at any point leaves both captions without numbers.
  if (code != 0 || fit->IsStale() || fit->GetStandardError(&rmsd) != 0 || fit->GetRSquared(&r2) != 0) {
    m_rmsd->setText("RMSD:");
    m_r2->setText(r_squared_caption());
  } else {
    m_rmsd->setText(printf_text("RMSD:  %g", rmsd));
    m_r2->setText(r_squared_caption() + printf_text("  %g", r2));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{m_fit, m_error, m_using}) w->setEnabled(true);
  // A copy is passed, as FillColumnList takes a string it may change. A dependent column missing
  // from the sheet is appended, and with no first entry an empty one selects nothing.
  std::string dependent = fit->GetDependent();
  FillColumnList(m_fit, document, nullptr, dependent, true);
  std::string weight = fit->GetWeightColumn();
  FillColumnList(m_error, document, kNone, weight, false);
  // The copy differs only if the weight column was missing and got cleared; then the fit is told
  // as well.
  if (weight != fit->GetWeightColumn()) fit->SetWeightColumn(weight);
  m_using->clear();
  // The dependent column is left out, so it can't be chosen to explain itself.
  for (const std::string& name : column_names(document))
    if (name != fit->GetDependent()) m_using->addItem(qs(name));
  for (int j = 0; j < fit->NumberOfVariables(); ++j) {
    const QString name = qs(fit->GetVariableName(j));
    const QList<QListWidgetItem*> found = m_using->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty()) {
      found.front()->setSelected(true);
    } else {
      // A variable whose column is gone still gets a selected row, so the user can see it and take
      // it out.
      m_using->addItem(name);
      m_using->item(m_using->count() - 1)->setSelected(true);
    }
  }
  m_filling = false;
}

// Passes every row's state to the fit, which reports whether the call changed anything. The |=
// makes the call for each row even after a change was found; a short-circuiting || would skip the
// remaining ones.
void CRegressionPanel::OnUsingChanged() {
  CRegression* fit = Fit();
  if (!fit || !m_pDoc || m_filling) return;
  bool changed = false;
  for (int i = 0; i < m_using->count(); ++i) {
    const std::string name = m_using->item(i)->text().toStdString();
    changed |= m_using->item(i)->isSelected() ? fit->AddVariable(name) : fit->RemoveVariable(name);
  }
  if (!changed) return;
  // Evaluates the fit again and refills this list; m_filling keeps the selections made there from
  // coming back into this handler.
  Update(m_pDoc, fit);
  m_pDoc->UpdateAllViews(nullptr);
}

void CRegressionPanel::OnFitChosen(int item) {
  CRegression* fit = Fit();
  if (!fit || !m_pDoc || m_filling || item < 0) return;
  const std::string name = m_fit->itemText(item).toStdString();
  // Case is ignored here, so a name that differs only in case counts as the same column.
  if (dz::EqualNoCase(name, fit->GetDependent())) return;
  fit->SetDependent(name);
  // The new dependent column may have been a variable until now and must not stand on both sides
  // of the fit.
  fit->RemoveVariable(name);
  Update(m_pDoc, fit);
  m_pDoc->UpdateAllViews(nullptr);
}

void CRegressionPanel::OnErrorChosen(int item) {
  CRegression* fit = Fit();
  if (!fit || !m_pDoc || m_filling || item < 0) return;
  fit->SetWeightColumn(ItemName(m_error, item, true));
  m_pDoc->UpdateAllViews(nullptr);
}

}  // namespace ov::benchtop
