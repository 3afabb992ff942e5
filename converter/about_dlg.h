// The converter's about box (dialog 100).
#pragma once

#include <QDialog>

namespace ov::converter {

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace ov::converter
