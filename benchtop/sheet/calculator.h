// The pocket calculator tool window (dialog 434): keys with algebraic
// precedence (2 + 3 × 4 = gives 14), one memory register and a 20-character
// display.  The arithmetic is CalculatorEngine, plain C++ that tests drive
// without widgets; CCalculatorDlg is the keypad and display over it.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace ov::benchtop {

class CalculatorEngine {
 public:
  // The keys of the keypad.
  enum class Key {
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Point, EE, Sign, ClearEntry, Clear, Store, Recall, Exchange,
    Log, Exp, Sqrt, Power, Divide, Times, Minus, Plus, Equals,
  };
  // Token types of the stack.
  static constexpr int kNumber = 29, kPlus = 24, kMinus = 20, kTimes = 16, kDivide = 12, kPower = 10, kEquals = 28;
  static constexpr size_t kMaxTokens = 99;
  static constexpr size_t kMaxEntry = 20;
  static constexpr int kDisplayWidth = 20;
  // Entry states: nothing typed, a leading "0" only, digits, after the
  // decimal point, in the exponent.
  enum EntryState { kNoEntry = 0, kLeadingZero = 1, kDigits = 2, kFraction = 3, kExponent = 4 };

  struct Token {
    int type;
    double value;
  };

  CalculatorEngine() { Reset(); }
  // The state of a new window: memory 0, no entry, the stack holding 0.
  void Reset();
  void Press(Key key);

  // The 20 characters the display shows.
  std::string Display() const;
  const std::string& Entry() const { return m_entry; }
  int EntryState() const { return m_state; }
  double Memory() const { return m_memory; }
  const std::vector<Token>& Stack() const { return m_stack; }

 private:
  void Type(Key key);
  // The entry's value onto the stack, replacing a number on top.
  void Commit();
  void Push(int type, double value = 0);
  // Pops down to and including the topmost number; that number (0 when the
  // stack held none).
  double PopNumber();
  void Operator(int type);
  void Evaluate();

  std::vector<Token> m_stack;
  std::string m_entry;
  int m_state = kNoEntry;
  double m_memory = 0;
};

// The keypad: one button per key, each named by its control number, over a
// right-aligned read-only display (control 1016).  Modeless; its state
// lasts as long as the window, hidden or shown.  Enter never closes it and
// Escape hides it.
class CCalculatorDlg : public QDialog {
 public:
  static constexpr int IDD = 434;
  static constexpr int IDC_DISPLAY = 1016;

  struct KeyControl {
    int id;
    const char* caption;  // UTF-8
    std::optional<CalculatorEngine::Key> key;
  };
  // The 28 buttons in keypad order, four to a row; control 20 has no caption
  // and no action.
  static const std::vector<KeyControl>& Keys();
  static constexpr int kColumns = 4;

  explicit CCalculatorDlg(QWidget* parent = nullptr);
  // Memory 0, stack emptied, entry empty, the number 0 pushed, the display
  // refreshed: the window's state when it is created.
  void OnInitDialog();
  void OnKey(CalculatorEngine::Key key);
  const CalculatorEngine& engine() const { return m_engine; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh();
  CalculatorEngine m_engine;
  QLineEdit* m_display;
};

}  // namespace ov::benchtop
