// The Configure property sheet and its two pages, the labels page (dialog
// 338) and the ribbons page (dialog 427).  The pages are placeholders that
// keep the display mask and the document they are given until the display
// dialogs' issue builds them; the sheet records the page that was active
// when it closed, which the caller's next sheet starts on.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdint>
#include <string>

namespace ov::benchtop {

class CArborDoc;

// A page of a property sheet that keeps what it was given.
class CPropertyPage : public QWidget {
 public:
  CPropertyPage(int id, const std::string& title) : m_nID(id), m_strTitle(title) {
    setObjectName(QString::number(id));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString(title), this));
    layout->addStretch(1);
  }
  const int m_nID;
  const std::string m_strTitle;
};

class CShowDlg : public CPropertyPage {
 public:
  CShowDlg(uint64_t mask, CArborDoc* document) : CPropertyPage(338, "Labels"), m_mask(mask), m_pDocument(document) {}
  uint64_t m_mask;
  CArborDoc* m_pDocument;
};

class CRibbonDlg : public CPropertyPage {
 public:
  CRibbonDlg(uint64_t mask, CArborDoc* document)
      : CPropertyPage(427, "Ribbons"), m_mask(mask), m_pDocument(document) {}
  uint64_t m_mask;
  CArborDoc* m_pDocument;
};

// A property sheet: its pages as tabs, OK and Cancel (and Apply unless
// told otherwise), started on a page; the page active at its end is kept.
class CPropertySheet : public QDialog {
 public:
  CPropertySheet(const std::string& caption, QWidget* parent, int startPage, bool apply = true) {
    setWindowTitle(QString::fromStdString(caption));
    m_pTabs = new QTabWidget(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                             (apply ? QDialogButtonBox::Apply : QDialogButtonBox::NoButton),
                                         this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addWidget(buttons);
    m_nStartPage = startPage;
    if (parent) setParent(parent, windowFlags());
  }
  void AddPage(CPropertyPage* page) {
    m_pTabs->addTab(page, QString::fromStdString(page->m_strTitle));
    if (m_pTabs->count() == m_nStartPage + 1) m_pTabs->setCurrentIndex(m_nStartPage);
  }
  int GetActiveIndex() const { return m_pTabs->currentIndex(); }
  QTabWidget* GetTabs() const { return m_pTabs; }
  void done(int result) override {
    m_nActivePage = GetActiveIndex();
    QDialog::done(result);
  }
  // The page active when the sheet ended (its start page before that).
  int m_nActivePage = 0;

 private:
  QTabWidget* m_pTabs;
  int m_nStartPage = 0;
};

class CConfigureDlg : public CPropertySheet {
 public:
  CConfigureDlg(const std::string& caption, QWidget* parent, int startPage)
      : CPropertySheet(caption, parent, startPage) {
    setObjectName("CConfigureDlg");
    m_nActivePage = startPage;
  }
};

}  // namespace ov::benchtop
