// Dialog 130, "Limits": how many documents may run at once and the per-job
// memory and disk limits.  OK stores the three values; a failed store says
// so and keeps the dialog open, so the user never believes an unsaved limit.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace ov::joblook {

inline constexpr int IDD_LIMITS = 130;
inline constexpr int IDC_MAXJOBS = 1000;
inline constexpr int IDC_MEMORY = 1001;
inline constexpr int IDC_DISK = 1002;
inline constexpr int IDC_MEMORY_SPIN = 1003;
inline constexpr int IDC_DISK_SPIN = 1004;

class CLimitsDlg : public QDialog {
 public:
  explicit CLimitsDlg(QWidget* parent = nullptr);

  QComboBox* maxJobs() const { return maxJobs_; }
  QLineEdit* memory() const { return memory_; }
  QLineEdit* disk() const { return disk_; }
  QSpinBox* memorySpin() const { return memorySpin_; }
  QSpinBox* diskSpin() const { return diskSpin_; }

  void accept() override;
  // How a failed store is told (a message box; tests record it instead).
  void setMessage(std::function<void(const QString&)> show) { message_ = std::move(show); }

 private:
  QComboBox* maxJobs_;
  QLineEdit *memory_, *disk_;
  QSpinBox *memorySpin_, *diskSpin_;
  std::function<void(const QString&)> message_;
  uint32_t openedMaxJobs_ = 0;  // kept when no entry is selected
};

}  // namespace ov::joblook
