// The modeless Object Properties dialog (252), a member of the main frame:
// it shows and edits what is picked in the 3-D window, or the active
// molecule when nothing is.  Its seventeen panels live hidden in its frame
// control (1183); Update shows the one of the top picked entity's kind (or
// the style panel in style mode, which More.. toggles and several picks
// force), sets the caption and fills the Label field, which renames the
// picked object on Enter.
#pragma once

#include <QDialog>
#include <QIcon>
#include <cstdint>
#include <string>
#include <vector>

#include "benchtop/document/call_record.h"

class QFrame;
class QLineEdit;
class QPushButton;

namespace ov::davizo {
class CEntity;
}

namespace ov::benchtop {

class CArborDoc;
class CPropertyPanel;
class CStylePanel;

class CObjectPropertiesDlg : public QDialog {
 public:
  static constexpr int IDD = 252;
  static constexpr int IDC_FRAME = 1183, IDC_LABEL_CAPTION = 1168, IDC_LABEL = 1169, IDC_MORE = 1536;
  // Icons of the More.. button and of the add-column buttons.
  static constexpr int IDI_NORMAL = 415, IDI_STYLE = 419, IDI_ADD_COLUMN = 352;
  // Longer joined labels of several picks end in "...".
  static constexpr size_t kJoinedLabelLimit = 35;

  CObjectPropertiesDlg();
  ~CObjectPropertiesDlg() override;

  // Shows the dialog and updates it for the document.
  void Open(CArborDoc* document);
  // Rebuilds caption, Label field and panel; nothing while hidden.
  void Update(CArborDoc* document);
  void Update(const CArborDoc* document) { Update(const_cast<CArborDoc*>(document)); }
  // Hides the dialog.
  void Close();

  // The joined labels of several picks: non-empty labels each followed by
  // ", "; past 35 characters "..." ends it, else the last ", " goes.
  static std::string JoinLabels(const std::vector<std::string>& labels);

  // Enter: applies the Label field when it has the focus; never closes.
  void OnOK();
  // Applies the Label field to the picked object (or the molecule).
  void ApplyLabel();
  // More..: toggles the style mode.
  void OnMore();

  // The plot panels choose their tab here.
  void SetTabIndex(int index) { m_nTabIndex = index; }
  int GetTabIndex() const { return m_nTabIndex; }
  bool IsStyleMode() const { return m_bStyleMode; }
  // The panel shown, or null; the icon resource on More...
  CPropertyPanel* GetShownPanel() const { return m_pShown; }
  int GetMoreIcon() const { return m_nMoreIcon; }
  CPropertyPanel* GetPanel(int id) const;

 protected:
  void accept() override { OnOK(); }
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Clear();
  void ShowPanel(CPropertyPanel* panel);
  void SetMoreIcon(int icon);
  void FillLabel(ov::davizo::CEntity* top, int stackSize, bool busy);

  QPushButton* m_pMore;
  QLineEdit* m_pLabel;
  QFrame* m_pFrame;
  std::vector<CPropertyPanel*> m_panels;  // owned by the frame control, in creation order
  CStylePanel* m_pStyle = nullptr;
  CPropertyPanel* m_pShown = nullptr;
  CArborDoc* m_pDoc = nullptr;
  int m_nTabIndex = 0;
  bool m_bStyleMode = false;
  int m_nMoreIcon = IDI_NORMAL;
  QIcon m_normalIcon, m_styleIcon;
};

}  // namespace ov::benchtop
