// The calculator: the engine driven key by key, the same table clicked on
// the dialog's buttons (found by their control numbers), the dialog's
// resources, its tool-window keys, and numbers under a German locale.
//
// Figures not plain from the keys are from bc -l (scale=20), run by hand:
//   sqrt(7)         2.64575131106459059050
//   e(1)            2.71828182845904523536
//   sqrt(2)         1.41421356237309504880   (2 x^y 0.5)
//   l(100)/l(10)    2.00000000000000000000   (100 LOG)
//   8 - 6/4         6.50000000000000000000
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "benchtop/sheet/calculator.h"
#include "platform/window/controls.h"
#include "platform/window/window_test_support.h"

using ov::benchtop::CalculatorEngine;
using ov::benchtop::CCalculatorDlg;
using Key = CalculatorEngine::Key;

namespace {

// The key of a caption, as the keypad labels it.
const CCalculatorDlg::KeyControl& key_of(const std::string& caption) {
  // Captions are compared as UTF-8 bytes, so "×" and "÷" in a key string must be those exact
  // characters; a letter x finds no key.
  for (const auto& k : CCalculatorDlg::Keys())
    if (caption == k.caption) return k;
  // ADD_FAILURE marks the test failed but lets it run on, so a reference still has to be returned.
  // A mistyped caption therefore shows up as this message plus a wrong display.
  ADD_FAILURE() << "no key " << caption;
  return CCalculatorDlg::Keys().front();
}

// Splits a key string at white space, so each caption must stand apart ("1 0 0", not "100"). The
// button without a caption can't be named this way.
std::vector<std::string> captions(const std::string& keys) {
  std::istringstream in(keys);
  std::vector<std::string> all;
  for (std::string c; in >> c;) all.push_back(c);
  return all;
}

// Presses the keys on the engine as it stands, without a reset, so successive calls continue one
// calculation. The optional key is dereferenced unchecked, which holds because captions() never
// yields the empty caption of the button that has no key.
std::string press(CalculatorEngine& engine, const std::string& keys) {
  for (const std::string& c : captions(keys)) engine.Press(*key_of(c).key);
  return engine.Display();
}

// Like press(), but through real mouse clicks on the buttons, found by control number. The result
// is read from the line edit rather than the engine, so a display that was not refreshed after a
// key fails too.
std::string click(CCalculatorDlg& dialog, const std::string& keys) {
  for (const std::string& c : captions(keys)) {
    auto* button = ov::platform::window::find_control<QPushButton>(&dialog, key_of(c).id);
    if (!button) {
      ADD_FAILURE() << "no button " << c;
      continue;
    }
    QTest::mouseClick(button, Qt::LeftButton);
  }
  return ov::platform::window::find_control<QLineEdit>(&dialog, CCalculatorDlg::IDC_DISPLAY)->text().toStdString();
}

// Pads on the left to the display's 20 characters: "14" gets 18 spaces. The text must not be
// longer than 20, since the unsigned subtraction would wrap round.
std::string shown(const std::string& text) { return std::string(20 - text.size(), ' ') + text; }

struct Case {
  const char* keys;
  std::string display;
};
// Each row starts from a new engine or dialog. Some examples: "2 + 3 CE" drops the typed 3 and
// shows the 2 below it; "5 + × 2 =" lets × replace the +, giving 10; 1e300 squared is beyond a
// double's range and shows "Huge!"; of 21 typed digits the last is ignored, because an entry holds
// kMaxEntry (20).
const Case kTable[] = {
    {"2 + 3 × 4 =", "                  14"},
    {"2 + 3 +", shown("5")},
    {"2 x^y 3 x^y 2 =", shown("64")},
    {"5 + × 2 =", shown("10")},
    {"1 ÷ 0 =", "               Huge!"},
    {"0 ÷ 0 =", "         Bad Number!"},
    {"1 . 5 EE 3 +/-", shown("1.5e-3")},
    {"1 . 5 EE 3 +/- +", shown("0.0015")},
    {"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1", "12345678901234567890"},
    {"2 + 3 STO C RCL", shown("3")},
    {"2 + 3 CE", shown("2")},
    {"7 SQRT", "       2.64575131106"},
    {"1 0 0 LOG", shown("2")},
    {"4 +/- SQRT", "         Bad Number!"},
    // The other keys and rules.
    {"1 e^x", shown("2.71828182846")},
    {"2 x^y . 5 =", shown("1.41421356237")},
    {"8 - 6 ÷ 4 =", shown("6.5")},
    {"2 + 3 ×", shown("3")},            // pending: nothing reduced yet
    {"2 × 3 x^y 2 +", shown("18")},     // x^y first, then ×, then the new +
    {"1 EE 3 0 0 x^y 2 =", "               Huge!"},
    {"2 + =", shown("2")},              // "=" drops the operator before it
    {"0 0 5", shown("5")},              // a leading zero is replaced
    {". 5", shown("0.5")},
    {"1 . . 5", shown("1.5")},          // a second point is ignored
    {"EE 1 EE EE 5", shown("1e+5")},    // EE needs digits and comes once
    {"3 +/- +/-", shown("3")},
    {"6 +", shown("6")},
    {"6 + +/-", shown("-6")},           // the number key drops the operator above its number
    {"5 STO 7 EXC", shown("5")},
    {"5 STO 7 EXC C RCL", shown("7")},  // the memory took the 7
    {"9 EXC", shown("0")},              // memory 0 at the start
    {"2 + 3 CE CE CE", shown("0")},     // an emptied stack shows 0 again
    {"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 EE", shown("1234567890123456789")},  // "e+" would not fit
};

class Calculator : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(Calculator, TheEngineShowsTheKeysResult) {
  CalculatorEngine engine;
  const std::string display = press(engine, GetParam().keys);
  EXPECT_EQ(display, GetParam().display);
  // The messages and the full-length entry must fill exactly the same width as a short number.
  EXPECT_EQ(display.size(), 20u);
}

TEST_P(Calculator, TheDialogShowsTheClickedKeysResult) {
  CCalculatorDlg dialog;
  dialog.show();
  const std::string display = click(dialog, GetParam().keys);
  EXPECT_EQ(display, GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(Keys, Calculator, ::testing::ValuesIn(kTable));

TEST(CalculatorEngine, TheEntryFollowsItsStates) {
  CalculatorEngine e;
  EXPECT_EQ(e.Display(), shown("0"));
  EXPECT_EQ(e.EntryState(), CalculatorEngine::kNoEntry);
  press(e, "0");
  EXPECT_EQ(e.EntryState(), CalculatorEngine::kLeadingZero);
  press(e, "1");
  EXPECT_EQ(e.EntryState(), CalculatorEngine::kDigits);
  press(e, ".");
  EXPECT_EQ(e.EntryState(), CalculatorEngine::kFraction);
  press(e, "5 EE");
  EXPECT_EQ(e.EntryState(), CalculatorEngine::kExponent);
  EXPECT_EQ(e.Entry(), "1.5e+");
  // The sign key acts on the exponent here: "1.5e+" becomes "1.5e-", the 2 makes it "1.5e-2", and
  // the second press turns it back to "1.5e+2".
  press(e, "+/- 2 +/-");
  EXPECT_EQ(e.Entry(), "1.5e+2");
  press(e, "=");
  EXPECT_EQ(e.EntryState(), CalculatorEngine::kNoEntry);
  EXPECT_EQ(e.Display(), shown("150"));
  // ASSERT, because the next line indexes the stack and must not run on an empty one.
  ASSERT_EQ(e.Stack().size(), 1u);
  EXPECT_EQ(e.Stack()[0].type, CalculatorEngine::kNumber);
}

TEST(CalculatorEngine, TheStackHoldsTheTokenTypesAndStaysShort) {
  CalculatorEngine e;
  press(e, "2 + 3 × 4 x^y");
  std::vector<int> types;
  for (const auto& t : e.Stack()) types.push_back(t.type);
  // Each operator binds tighter than the one before it (+, then ×, then x^y), so nothing can be
  // reduced and all three numbers wait with their operators.
  EXPECT_EQ(types, (std::vector<int>{29, 24, 29, 16, 29, 10}));
  // C empties the stack first, so the second expression is seen alone. The ÷ must not reduce 1 -
  // 2, which leaves four tokens.
  press(e, "C 1 - 2 ÷");
  types.clear();
  for (const auto& t : e.Stack()) types.push_back(t.type);
  EXPECT_EQ(types, (std::vector<int>{29, 20, 29, 12}));
  // A long chain is reduced as it goes and never nears the 99 tokens.
  e.Reset();
  // Every new + reduces the sum before it, so only the running total and one pending operator
  // remain after each round. The final "=" then drops that last + and shows 500.
  for (int i = 0; i < 500; ++i) {
    press(e, "1 +");
    ASSERT_LE(e.Stack().size(), 2u);
  }
  EXPECT_EQ(press(e, "="), shown("500"));
}

TEST(CalculatorEngine, ResetClearsMemoryStackAndEntry) {
  CalculatorEngine e;
  press(e, "4 STO 2 + 3");
  EXPECT_EQ(e.Memory(), 4);
  // C and Reset differ only in what is checked here: the stored 4 outlives C but not Reset.
  press(e, "C");
  EXPECT_EQ(e.Memory(), 4);  // "C" keeps the memory
  e.Reset();
  EXPECT_EQ(e.Memory(), 0);
  EXPECT_EQ(e.Entry(), "");
  ASSERT_EQ(e.Stack().size(), 1u);
  EXPECT_EQ(e.Stack()[0].value, 0);
}

TEST(CalculatorDialog, HasTheResourcesKeysAndDisplay) {
  CCalculatorDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Calculator");
  EXPECT_EQ(dialog.objectName(), "434");
  EXPECT_FALSE(dialog.isModal());
  const std::map<int, QString> expected = {
      {21, "EE"},  {22, "+/-"},   {23, "CE"},  {1014, "C"},   {15, "STO"},  {16, "RCL"},  {17, "EXC"},
      {1519, "LOG"}, {9, "e^x"},  {10, "x^y"}, {11, "SQRT"},  {1517, "÷"},  {6, "7"},     {7, "8"},
      {1516, "9"}, {8, "×"},      {1521, "4"}, {1522, "5"},   {1523, "6"},  {1515, "-"},  {12, "1"},
      {13, "2"},   {14, "3"},     {1518, "+"}, {18, "0"},     {19, "."},    {20, ""},     {1520, "="}};
  std::map<int, QString> found;
  // Button names are their control numbers. A button whose name is not a number would land under 0
  // and break the comparison, as would a missing or extra number.
  for (QPushButton* b : dialog.findChildren<QPushButton*>()) found[b->objectName().toInt()] = b->text();
  EXPECT_EQ(found, expected);
  // Pins the two signs to their code points. Otherwise a source file read in the wrong encoding
  // could garble expected and actual captions alike and still match.
  EXPECT_EQ(QString("×÷").toUcs4(), (QList<uint>{0xD7, 0xF7}));
  auto* display = ov::platform::window::find_control<QLineEdit>(&dialog, 1016);
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->isReadOnly());
  EXPECT_TRUE(display->alignment() & Qt::AlignRight);
  EXPECT_EQ(display->text(), QString(shown("0").c_str()));
}

TEST(CalculatorDialog, TheBlankKeyDoesNothing) {
  CCalculatorDlg dialog;
  dialog.show();
  click(dialog, "2 +");
  // Clicked by number, since click() can't name an empty caption. The 2 and the pending + must
  // both still be there for "3 =" to give 5.
  QTest::mouseClick(ov::platform::window::find_control<QPushButton>(&dialog, 20), Qt::LeftButton);
  EXPECT_EQ(dialog.engine().Stack().size(), 2u);
  EXPECT_EQ(click(dialog, "3 ="), shown("5"));
}

TEST(CalculatorDialog, EnterNeverClosesItEscapeHidesItAndItsStateSurvives) {
  CCalculatorDlg dialog;
  dialog.show();
  click(dialog, "4 STO 2 + 3");
  auto* key = ov::platform::window::find_control<QPushButton>(&dialog, 1518);
  // Focus goes to the "+" button because Enter in a Qt dialog can press a focused button; both the
  // main Return key and the keypad's Enter are tried.
  key->setFocus();
  QTest::keyClick(key, Qt::Key_Return);
  QTest::keyClick(&dialog, Qt::Key_Enter);
  EXPECT_TRUE(dialog.isVisible());
  // This is the check that tells the cases apart: had "+" been pressed, 2 + 3 would have been
  // reduced and the display would read 5.
  EXPECT_EQ(dialog.engine().Display(), shown("3"));
  EXPECT_EQ(dialog.engine().Stack().size(), 2u);  // "+" was not pressed either

  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  dialog.show();
  // The pending 2 + and the typed 3 must have survived the hiding for "=" to give 5, and the
  // memory for RCL to give 4.
  EXPECT_EQ(click(dialog, "="), shown("5"));
  EXPECT_EQ(click(dialog, "RCL"), shown("4"));

  dialog.OnInitDialog();
  EXPECT_EQ(dialog.engine().Memory(), 0);
  EXPECT_EQ(ov::platform::window::find_control<QLineEdit>(&dialog, 1016)->text(), QString(shown("0").c_str()));
}

// Under LC_NUMERIC de_DE.UTF-8 (a decimal comma, as printf shows) the entry
// is still read and the result still written with a point.
TEST(CalculatorLocale, NumbersKeepTheirPointUnderAGermanLocale) {
  ov::testing::TempFolder folder;
  std::string why;
  ASSERT_TRUE(ov::testing::compile_german_locale(folder.path, &why)) << why;
  const char* old_path = std::getenv("LOCPATH");
  // LOCPATH has to point at the freshly compiled locale before setlocale, which looks there for
  // it.
  setenv("LOCPATH", folder.path.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, ov::testing::kGermanLocale), nullptr);
  char text[16];
  std::snprintf(text, sizeof text, "%.4f", 0.0015);
  // Kept as proof that the decimal comma was really in force; without it the test could pass under
  // an unchanged locale.
  const std::string german = text;

  CalculatorEngine engine;
  const std::string by_engine = press(engine, "1 . 5 EE 3 +/- +");
  CCalculatorDlg dialog;
  dialog.show();
  const std::string by_dialog = click(dialog, "1 . 5 EE 3 +/- +");

  // The locale and the environment belong to the whole process, so both are put back before the
  // results are compared and before later tests run.
  std::setlocale(LC_NUMERIC, "C");
  if (old_path)
    setenv("LOCPATH", old_path, 1);
  else
    unsetenv("LOCPATH");
  EXPECT_EQ(german, "0,0015");
  EXPECT_EQ(by_engine, shown("0.0015"));
  EXPECT_EQ(by_dialog, shown("0.0015"));
}
