/*
 * Builds a fixed-size box with an icon, a version line and an OK button in one row; the dialog
 * owns every widget and deletes them with itself.
 */
#include "converter/about_dlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "converter/resources.h"
#include "platform/window/controls.h"

namespace ov::converter {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(IDD_ABOUTBOX));
  setWindowTitle("About Converter");
  auto* icon = new QLabel(this);
  icon->setPixmap(programIcon().pixmap(32, 32));
  auto* text = new QLabel("Converter Version 1.1", this);
  auto* ok = new QPushButton("OK", this);
  ov::platform::window::set_control_id(ok, IDOK);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addSpacing(12);
  row->addWidget(text, 1);
  row->addWidget(ok, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  // The size hint counts only what the layout already holds, so this has to come last.
  setFixedSize(sizeHint());
}

}  // namespace ov::converter
