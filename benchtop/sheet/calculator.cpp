#include "benchtop/sheet/calculator.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "platform/window/controls.h"

namespace ov::benchtop {

namespace {

using Key = CalculatorEngine::Key;
constexpr int kDisplayWidth = CalculatorEngine::kDisplayWidth;
using Token = CalculatorEngine::Token;
constexpr int kNumber = CalculatorEngine::kNumber;

// atof in the "C" locale, whatever the process's locale: "1.5" is one and a
// half under a German locale too.
double read_number(const std::string& text) {
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, c);
}

// printf's "%20.12g", which to_chars writes as the "C" locale does.
std::string format_number(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12).ptr;
  return std::string(text, end);
}

std::string right_aligned(const std::string& text) {
  const size_t width = CalculatorEngine::kDisplayWidth;
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

bool is_digit(Key key) { return key >= Key::Digit0 && key <= Key::Digit9; }

// The grammar over the stack from the bottom:
//   expression = term {("+" | "-") term}
//   term       = factor {("×" | "÷") factor}
//   factor     = number {"x^y" number}
// An operation is carried out as soon as its right operand is complete (an
// operator follows it): its three tokens become the one number of its
// result, and the parse goes on from there.  The end of the stack stops the
// parse and leaves what is pending.
class Reducer {
 public:
  explicit Reducer(std::vector<Token>& stack) : s(stack) {}

  void run() {
    expression();
    // The whole stack was one value followed by "=": the value stays alone.
    if (!stopped && s.size() == 2 && p == 1 && s[1].type == CalculatorEngine::kEquals) s.pop_back();
  }

 private:
  bool at(int a, int b = -1) const { return p < s.size() && (s[p].type == a || s[p].type == b); }
  bool number() {
    if (p < s.size() && s[p].type == kNumber) {
      ++p;
      return true;
    }
    stopped = true;
    return false;
  }
  // The right operand just read is followed by an operator.
  bool complete() {
    if (p < s.size()) return true;
    stopped = true;
    return false;
  }
  void reduce(size_t left) {
    const double a = s[left].value, b = s[left + 2].value;
    double r = 0;
    switch (s[left + 1].type) {
      case CalculatorEngine::kPlus: r = a + b; break;
      case CalculatorEngine::kMinus: r = a - b; break;
      case CalculatorEngine::kTimes: r = a * b; break;
      case CalculatorEngine::kDivide: r = a / b; break;
      case CalculatorEngine::kPower: r = std::pow(a, b); break;
    }
    s[left].value = r;
    s.erase(s.begin() + static_cast<long>(left) + 1, s.begin() + static_cast<long>(left) + 3);
    p = left + 1;
  }
  void factor() {
    const size_t left = p;
    if (!number()) return;
    while (at(CalculatorEngine::kPower)) {
      ++p;
      if (!number() || !complete()) return;
      reduce(left);
    }
  }
  void term() {
    const size_t left = p;
    factor();
    while (!stopped && at(CalculatorEngine::kTimes, CalculatorEngine::kDivide)) {
      ++p;
      factor();
      if (stopped || !complete()) return;
      reduce(left);
    }
  }
  void expression() {
    const size_t left = p;
    term();
    while (!stopped && at(CalculatorEngine::kPlus, CalculatorEngine::kMinus)) {
      ++p;
      term();
      if (stopped || !complete()) return;
      reduce(left);
    }
  }

  std::vector<Token>& s;
  size_t p = 0;
  bool stopped = false;
};

}  // namespace

void CalculatorEngine::Reset() {
  m_memory = 0;
  m_stack.clear();
  m_entry.clear();
  m_state = kNoEntry;
  Push(kNumber, 0);
}

std::string CalculatorEngine::Display() const {
  if (m_state != kNoEntry) return right_aligned(m_entry);
  double top = 0;
  for (auto t = m_stack.rbegin(); t != m_stack.rend(); ++t)
    if (t->type == kNumber) {
      top = t->value;
      break;
    }
  if (std::isnan(top)) return "         Bad Number!";
  if (std::isinf(top)) return "               Huge!";
  return right_aligned(format_number(top));
}

void CalculatorEngine::Push(int type, double value) {
  if (m_stack.size() < kMaxTokens) m_stack.push_back({type, value});
}

double CalculatorEngine::PopNumber() {
  while (!m_stack.empty()) {
    const Token t = m_stack.back();
    m_stack.pop_back();
    if (t.type == kNumber) return t.value;
  }
  return 0;
}

void CalculatorEngine::Commit() {
  if (m_state == kNoEntry) return;
  const double value = read_number(m_entry);
  if (!m_stack.empty() && m_stack.back().type == kNumber)
    m_stack.back().value = value;
  else
    Push(kNumber, value);
  m_entry.clear();
  m_state = kNoEntry;
}

void CalculatorEngine::Evaluate() { Reducer(m_stack).run(); }

void CalculatorEngine::Operator(int type) {
  Commit();
  // A second operator replaces the first ("5 + × 2" is 5 × 2).
  if (!m_stack.empty() && m_stack.back().type != kNumber) m_stack.pop_back();
  Push(type);
  Evaluate();
}

void CalculatorEngine::Type(Key key) {
  if (m_entry.size() >= kMaxEntry) return;
  if (is_digit(key)) {
    const char digit = static_cast<char>('0' + (static_cast<int>(key) - static_cast<int>(Key::Digit0)));
    if (m_state == kNoEntry || m_state == kLeadingZero) {
      m_entry.assign(1, digit);
      m_state = digit == '0' ? kLeadingZero : kDigits;
    } else {
      m_entry += digit;
    }
  } else if (key == Key::Point) {
    if (m_state == kFraction || m_state == kExponent) return;
    m_entry += m_state == kNoEntry ? "0." : ".";
    m_state = kFraction;
  } else if (key == Key::EE) {
    // Only when "e+" still fits the 20 characters the display shows.
    if (m_state == kNoEntry || m_state == kExponent || m_entry.size() + 2 > kMaxEntry) return;
    m_entry += "e+";
    m_state = kExponent;
  } else if (key == Key::Sign) {
    if (m_state == kExponent) {
      const size_t e = m_entry.rfind('e');
      m_entry[e + 1] = m_entry[e + 1] == '+' ? '-' : '+';
    } else if (!m_entry.empty() && m_entry[0] == '-') {
      m_entry.erase(0, 1);
    } else {
      m_entry.insert(0, 1, '-');
    }
  }
}

void CalculatorEngine::Press(Key key) {
  switch (key) {
    case Key::Sign:
      if (m_state != kNoEntry) return Type(key);
      [[fallthrough]];
    case Key::Log:
    case Key::Exp:
    case Key::Sqrt: {
      Commit();
      const double x = PopNumber();
      Push(kNumber, key == Key::Sign ? -x : key == Key::Log ? std::log10(x) : key == Key::Exp ? std::exp(x) : std::sqrt(x));
      return Evaluate();
    }
    case Key::Plus: return Operator(kPlus);
    case Key::Minus: return Operator(kMinus);
    case Key::Times: return Operator(kTimes);
    case Key::Divide: return Operator(kDivide);
    case Key::Power: return Operator(kPower);
    case Key::Equals:
      // "=" after an operator drops it, as another operator would replace
      // it: "2 + =" is 2, and the stack never holds an operator with
      // nothing after it but "=".
      Commit();
      if (!m_stack.empty() && m_stack.back().type != kNumber) m_stack.pop_back();
      Push(kEquals);
      return Evaluate();
    case Key::Store:
      Commit();
      for (auto t = m_stack.rbegin(); t != m_stack.rend(); ++t)
        if (t->type == kNumber) {
          m_memory = t->value;
          break;
        }
      return;
    case Key::Recall:
      Commit();
      if (!m_stack.empty() && m_stack.back().type == kNumber) m_stack.pop_back();
      Push(kNumber, m_memory);
      return Evaluate();
    case Key::Exchange: {
      Commit();
      const double x = PopNumber();  // 0 when the stack held no number
      Push(kNumber, m_memory);
      m_memory = x;
      return Evaluate();
    }
    case Key::ClearEntry:
      Commit();
      PopNumber();
      if (m_stack.empty()) Push(kNumber, 0);
      return Evaluate();
    case Key::Clear:
      Commit();
      m_stack.clear();
      Push(kNumber, 0);
      return Evaluate();
    default: return Type(key);
  }
}

const std::vector<CCalculatorDlg::KeyControl>& CCalculatorDlg::Keys() {
  static const std::vector<KeyControl> keys = {
      {21, "EE", Key::EE},       {22, "+/-", Key::Sign},     {23, "CE", Key::ClearEntry}, {1014, "C", Key::Clear},
      {15, "STO", Key::Store},   {16, "RCL", Key::Recall},   {17, "EXC", Key::Exchange},  {1519, "LOG", Key::Log},
      {9, "e^x", Key::Exp},      {10, "x^y", Key::Power},    {11, "SQRT", Key::Sqrt},     {1517, "÷", Key::Divide},
      {6, "7", Key::Digit7},     {7, "8", Key::Digit8},      {1516, "9", Key::Digit9},    {8, "×", Key::Times},
      {1521, "4", Key::Digit4},  {1522, "5", Key::Digit5},   {1523, "6", Key::Digit6},    {1515, "-", Key::Minus},
      {12, "1", Key::Digit1},    {13, "2", Key::Digit2},     {14, "3", Key::Digit3},      {1518, "+", Key::Plus},
      {18, "0", Key::Digit0},    {19, ".", Key::Point},      {20, "", std::nullopt},      {1520, "=", Key::Equals},
  };
  return keys;
}

CCalculatorDlg::CCalculatorDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(IDD));
  setWindowTitle("Calculator");
  setModal(false);
  // The keypad's small type.
  QFont small = font();
  small.setPointSize(7);
  setFont(small);

  auto* grid = new QGridLayout(this);
  grid->setSpacing(3);
  m_display = new QLineEdit(this);
  ov::platform::window::set_control_id(m_display, IDC_DISPLAY);
  m_display->setReadOnly(true);
  m_display->setAlignment(Qt::AlignRight);
  m_display->setFocusPolicy(Qt::NoFocus);
  m_display->setMinimumWidth(m_display->fontMetrics().horizontalAdvance(QString(kDisplayWidth + 2, '0')));
  grid->addWidget(m_display, 0, 0, 1, kColumns);

  const std::vector<KeyControl>& keys = Keys();
  for (size_t i = 0; i < keys.size(); ++i) {
    auto* button = new QPushButton(QString::fromUtf8(keys[i].caption), this);
    ov::platform::window::set_control_id(button, keys[i].id);
    button->setAutoDefault(false);  // Enter presses no key
    // As narrow as the longest caption allows, not the style's wide default.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance("SQRT") + 16);
    grid->addWidget(button, 1 + static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
    if (const auto key = keys[i].key) connect(button, &QPushButton::clicked, this, [this, k = *key] { OnKey(k); });
  }
  setFixedSize(sizeHint());
  OnInitDialog();
}

void CCalculatorDlg::OnInitDialog() {
  m_engine.Reset();
  Refresh();
}

void CCalculatorDlg::OnKey(CalculatorEngine::Key key) {
  m_engine.Press(key);
  Refresh();
}

void CCalculatorDlg::Refresh() { m_display->setText(QString::fromStdString(m_engine.Display())); }

void CCalculatorDlg::keyPressEvent(QKeyEvent* event) {
  // A tool window: Enter never closes it; Escape hides it (as reject does).
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return event->accept();
  QDialog::keyPressEvent(event);
}

}  // namespace ov::benchtop
