// The Object Properties panels of the plot objects: the plot panel (345:
// style, X and Y columns, the columns drawn as curves, filter, grid), the
// curve panel (343: column, error column, fit, markers, line width), the
// scale panel of one axis (430: range, tics, precision, label size) and the
// regression panel (444: dependent column, error column, variables, quality
// of fit).  The plot, curve and scale panels carry the tab strip 1508, whose
// chosen tab is the dialog's tab index.
//
// Every edit of a plot, a curve or an axis ends with CArborDoc::RefreshFrame
// and the plot-update bit 4096; the regression panel's edits end with
// UpdateAllViews.  The fills of Update never run an edit handler.
#pragma once

#include <QTabBar>
#include <string>
#include <vector>

#include "benchtop/display/panels.h"

class QListWidget;
class QSpinBox;

namespace ov::benchtop {

class CCurve;
class CPlot;
class CPlotAxis;
class CRegression;

// The rule of every column list: each column name once, in column order,
// after `first` ("Molecule" for an axis, "<none>" for a filter or error
// column; null: no first item) standing for the empty name.  A stored name
// that is not a column is appended and selected when `appendMissing`, else
// the stored name is emptied and the first item selected.
void FillColumnList(QComboBox* list, const CArborDoc* document, const char* first, std::string& stored,
                    bool appendMissing);
// The text an item stands for: empty for the first item of a list that has
// one.
std::string ItemName(const QComboBox* list, int item, bool hasFirst);

// The tab strip of the plot, curve and scale panels.
class CPlotTabStrip : public QTabBar {
 public:
  static constexpr int IDC_TABS = 1508;
  static constexpr int kWideFrom = 150;  // client width from which the labels are long
  static constexpr int kWide = 45, kNarrow = 35, kHeight = 20;

  explicit CPlotTabStrip(QWidget* parent);
  // "Plot", "X Sc" and, for an XYZ plot, "Y Sc" ("X Sca.", "Y Sca." from
  // 150 pixels on); "Curve", "Scale" on a curve, always wide.  Selects
  // `selected`.
  void Build(bool curve, bool xyz, int selected);
  int TabWidth() const { return m_tabWidth; }

 protected:
  QSize tabSizeHint(int index) const override;

 private:
  int m_tabWidth = kWide;
};

// The base of the three panels with the tab strip: a chosen tab becomes the
// dialog's tab index and the frame is refreshed, which shows its panel.
class CTabbedPanel : public CPropertyPanel {
 public:
  CTabbedPanel(int id, QWidget* parent);
  CPlotTabStrip* Tabs() const { return m_tabs; }
  void OnTabChosen(int index);

 protected:
  // The dialog's tab index.
  int TabIndex() const;
  // RefreshFrame, then the plot-update bit.
  void Changed();
  CPlotTabStrip* m_tabs;
  bool m_filling = false;
};

class CPlotPanel : public CTabbedPanel {
 public:
  static constexpr int IDC_STYLE = 1490, IDC_X = 1262, IDC_Y_TEXT = 1494, IDC_Y = 1492, IDC_FILTER = 1264,
                       IDC_AXES_TEXT = 1493, IDC_AXES = 1491, IDC_GRID = 1562;
  explicit CPlotPanel(QWidget* parent);
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;
  void OnStyleChosen(int item);
  void OnXChosen(int item);
  void OnYChosen(int item);
  void OnFilterChosen(int item);
  void OnAxesChanged();
  void OnGrid();
  // The transform keeps its translation and the length of its first column
  // as the scale; an XYZ plot is turned by 65 degrees about (1, 1, 1).
  static void ResetOrientation(CPlot& plot);
  // The curve attached to item `item` of the axes list, or null.
  CCurve* AttachedCurve(int item) const;

 private:
  CPlot* Plot() const;
  void ShowStyle(bool xyz);
  void AxisChosen(CPlotAxis& axis, QComboBox* list, int item);
  CHoldComboBox *m_style, *m_x, *m_y, *m_filter;
  QLabel *m_yText, *m_axesText;
  QListWidget* m_axes;
  QCheckBox* m_grid;
  std::vector<CCurve*> m_attached;  // one per item of the axes list
};

class CCurvePanel : public CTabbedPanel {
 public:
  static constexpr int IDC_AXIS = 1260, IDC_ERROR = 1255, IDC_FIT = 1261, IDC_MARKERS = 1254, IDC_WIDTH = 1257,
                       IDC_LABEL = 1251, IDC_SPHERE = 1252;
  explicit CCurvePanel(QWidget* parent);
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;
  void OnFitChosen(int item);
  void OnAxisChosen(int item);
  void OnErrorChosen(int item);
  void OnMarkerChosen(int item);
  void OnWidthChosen(int item);
  void OnLabel();
  void OnSphere();

 private:
  CCurve* Curve() const;
  // The fit and marker items of an XY (false) or XYZ (true) plot.
  void FillStyleLists(bool xyz);
  CHoldComboBox *m_axis, *m_error, *m_fit, *m_markers, *m_width;
  QCheckBox *m_label, *m_sphere;
};

class CScalePanel : public CTabbedPanel {
 public:
  static constexpr int IDC_NAME = 1503, IDC_MIN = 1099, IDC_MAX = 1100, IDC_RESET = 1101, IDC_TICS = 1500,
                       IDC_PRECISION = 1501, IDC_LABEL_SIZE = 1430, IDC_SPIN = 1584;
  explicit CScalePanel(QWidget* parent);
  // The axis of a plot or a curve (owner), which keeps it.
  void Update(CArborDoc* document, ov::davizo::CEntity* owner, CPlotAxis* axis);
  void OnMinEntered();
  void OnMaxEntered();
  void OnReset();
  void OnTicsChosen(int item);
  void OnPrecisionChosen(int item);
  void OnSpin(int position);
  void OnLabelSizeEntered();
  // The automatic marker Reset writes: the NaN of bits 0x7FFF000000000000.
  static double AutomaticMarker();

 private:
  void ShowRange();
  CPlotAxis* m_pAxis = nullptr;
  QLabel* m_name;
  CHoldEdit *m_min, *m_max, *m_labelSize;
  CHoldComboBox *m_tics, *m_precision;
  QSpinBox* m_spin;
};

class CRegressionPanel : public CPropertyPanel {
 public:
  static constexpr int IDC_FIT = 1547, IDC_ERROR = 1255, IDC_USING = 1281, IDC_RMSD = 1550, IDC_R2 = 1551;
  explicit CRegressionPanel(QWidget* parent);
  void Update(CArborDoc* document, ov::davizo::CEntity* entity) override;
  void OnUsingChanged();
  void OnFitChosen(int item);
  void OnErrorChosen(int item);

 private:
  CRegression* Fit() const;
  CHoldComboBox *m_fit, *m_error;
  QListWidget* m_using;
  QLabel *m_rmsd, *m_r2;
  bool m_filling = false;
};

}  // namespace ov::benchtop
