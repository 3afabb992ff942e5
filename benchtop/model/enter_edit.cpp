#include "benchtop/model/enter_edit.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "benchtop/app/main_frame.h"
#include "benchtop/document/arbor_doc.h"
#include "outside/davizo/molecule.h"

namespace ov::benchtop {

CEnterEdit::CEnterEdit(QWidget* parent) : QLineEdit(parent) {}

bool CEnterEdit::event(QEvent* event) {
  // Tab stays in the field rather than moving the focus.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(event);
}

bool CEnterEdit::Commit() {
  CArborDoc* doc = GetActiveDoc();
  if (!doc || !m_pStatus) return false;
  m_pStatus->value = text().toStdString();
  doc->OnMoleculeValue(*m_pStatus);
  // Posted: the parent hears of it once the key or focus change is done.
  if (QWidget* parent = parentWidget()) QCoreApplication::postEvent(parent, new QEvent(kValueCommitted));
  return true;
}

void CEnterEdit::keyPressEvent(QKeyEvent* event) {
  if (m_pStatus && m_pStatus->readOnly) {
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Commit();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
  event->accept();  // every key is the field's own
}

void CEnterEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (m_pStatus && text().toStdString() != m_pStatus->value) Commit();
}

}  // namespace ov::benchtop
