/*
 * Builds the limits form, fills it from the registry and writes it back on OK. The edits hold the
 * values that count: the up-downs only push text into them, and accept() parses the edits, never
 * the up-down positions. The dialog closes on OK only after WriteLimits has succeeded.
 */
#include "jobs/joblook/limits_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "jobs/joblook/limits.h"

namespace ov::joblook {

namespace {

// An up-down that only steps: its own number is hidden, the edit beside it
// shows the value.
class UpDown : public QSpinBox {
 public:
  explicit UpDown(QWidget* parent) : QSpinBox(parent) { lineEdit()->setVisible(false); }
};

QSpinBox* make_updown(QWidget* parent) {
  auto* s = new UpDown(parent);
  s->setRange(0, kUpDownMax);
  s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  s->setMaximumWidth(20);
  return s;
}

}  // namespace

CLimitsDlg::CLimitsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Limits");
  maxJobs_ = new QComboBox(this);
  maxJobs_->addItems({"Unlimited", "1", "2", "3", "4", "5"});
  memory_ = new QLineEdit(this);
  disk_ = new QLineEdit(this);
  memorySpin_ = make_updown(this);
  diskSpin_ = make_updown(this);

  auto* top = new QFormLayout;
  top->addRow("Maximum Concurrent Jobs:", maxJobs_);
  auto* group = new QGroupBox("Per Job Limits:", this);
  auto* per = new QFormLayout(group);
  auto* memRow = new QHBoxLayout;
  memRow->addWidget(memory_);
  memRow->addWidget(memorySpin_);
  auto* diskRow = new QHBoxLayout;
  diskRow->addWidget(disk_);
  diskRow->addWidget(diskSpin_);
  per->addRow("Memory  (MBytes):", memRow);
  per->addRow("Disk Space (MBytes):", diskRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(group);
  all->addWidget(buttons);

  const Limits l = ReadLimits();
  openedMaxJobs_ = l.maxJobs;
  // The list index equals the stored number, with 0 for "Unlimited". A stored 7 has no entry, so
  // nothing is selected and accept() falls back to openedMaxJobs_.
  maxJobs_->setCurrentIndex(l.maxJobs < uint32_t(kMaxJobsEntries) ? int(l.maxJobs) : -1);
  // The division rounds down, so 256 MB starts at position 25 and one step up gives 260. The clamp
  // comes before the cast to int, which keeps very large stored values in range.
  memorySpin_->setValue(int(std::min<uint32_t>(l.jobMemory / kMemoryStep, kUpDownMax)));
  diskSpin_->setValue(int(std::min<uint32_t>(l.jobDisk / kDiskStep, kUpDownMax)));
  memory_->setText(QString::fromStdString(LimitText(l.jobMemory)));
  disk_->setText(QString::fromStdString(LimitText(l.jobDisk)));
  // Connected after the first values, so opening shows the stored numbers.
  connect(memorySpin_, &QSpinBox::valueChanged, this, [this](int p) {
    // Position 0 produces "Default". Only this direction is connected, so typing in the edit
    // leaves the position where it was.
    memory_->setText(QString::fromStdString(LimitText(uint32_t(p) * kMemoryStep)));
  });
  connect(diskSpin_, &QSpinBox::valueChanged, this, [this](int p) {
    disk_->setText(QString::fromStdString(LimitText(uint32_t(p) * kDiskStep)));
  });
}

void CLimitsDlg::accept() {
  Limits l;
  const int index = maxJobs_->currentIndex();
  l.maxJobs = index >= 0 ? uint32_t(index) : openedMaxJobs_;
  // Taken from the text because a position is coarser: an untouched 256 is saved as 256, while its
  // position 25 would stand for 250.
  l.jobMemory = ParseLimitText(memory_->text().toStdString());
  l.jobDisk = ParseLimitText(disk_->text().toStdString());
  if (!WriteLimits(l)) {
    const QString text = "Unable to save the limits";
    if (message_)
      message_(text);
    else
      QMessageBox::warning(this, "Limits", text);
    // Leaves without the base accept(), so the dialog stays open with the entries as the user left
    // them.
    return;
  }
  QDialog::accept();
}

}  // namespace ov::joblook
