// Controls of a dialog by their resource number: every widget that stands for
// a control of a dialog resource carries the number as its objectName, so
// code and tests find it by the number the programs have always used.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <QWidget>

namespace ov::platform::window {

inline void set_control_id(QWidget* control, int id) { control->setObjectName(QString::number(id)); }

// The widget numbered `id` among the descendants of `parent` (of type W), or
// null.
template <class W = QWidget>
W* find_control(const QObject* parent, int id) {
  return parent ? parent->findChild<W*>(QString::number(id)) : nullptr;
}

// A modeless dialog made a window of `parent` (it stays over it and goes
// with it), numbered by its resource number and hidden until it is shown.
inline void create_modeless(QDialog* dialog, QWidget* parent, int id) {
  dialog->setParent(parent, dialog->windowFlags() | Qt::Dialog);
  dialog->setModal(false);
  set_control_id(dialog, id);
  dialog->hide();
}

}  // namespace ov::platform::window
