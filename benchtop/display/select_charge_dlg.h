// Stand-in of the modal Select Charge dialog (370), which asks which atomic
// charges a SYBYL mol2 export writes: it records the three availability
// flags it was given and takes its answer from the hook (a test or the
// script runner); without one it is cancelled.  The preferences issue
// builds the dialog itself here.
#pragma once

#include <functional>
#include <optional>

namespace ov::benchtop {

class CSelectChargeDlg {
 public:
  static constexpr int IDD = 370;
  // The kinds that may be chosen: electrostatic, Mulliken, natural (NPA).
  CSelectChargeDlg(bool electrostatic, bool mulliken, bool natural)
      : m_available{electrostatic, mulliken, natural} {}
  // IDOK (1) with the chosen kind (1 electrostatic, 2 Mulliken, 3 natural),
  // else IDCANCEL (2).
  int DoModal() {
    const std::optional<int> kind = Answer() ? Answer()(m_available) : std::nullopt;
    if (!kind) return 2;
    m_kind = *kind;
    return 1;
  }
  int GetChargeKind() const { return m_kind; }
  const bool* GetAvailable() const { return m_available; }

  // The answer of every dialog: the chosen kind, or nothing for Cancel.
  using AnswerHook = std::function<std::optional<int>(const bool available[3])>;
  static AnswerHook& Answer() {
    static AnswerHook hook;
    return hook;
  }

 private:
  bool m_available[3];
  int m_kind = 0;
};

}  // namespace ov::benchtop
