// The matrix and coordinate listings, line by line.
#include "abinitio/matrix/listings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

// A(i, j) = i + j/10, printed in F12.6 as "    1.100000" and so on.
std::vector<std::string> listed(int32_t m, int32_t n) {
  // The first argument counts columns and the second rows, in the order prntv_ takes them.
  std::vector<double> A(static_cast<size_t>(m) * n);
  for (int32_t j = 1; j <= m; ++j)
    for (int32_t i = 1; i <= n; ++i) A[(i - 1) + static_cast<size_t>(j - 1) * n] = i + j / 10.0;
  // The capture has to exist before the call, so that the listing goes into it.
  ov::testing::CapturedOutput out;
  prntv_(m, n, A.data());
  return out.lines();
}

TEST(prntv, GroupsOfSixColumns) {
  // m = 6: one group; m = 7: a full group and one of a single column; m = 3:
  // only the partial group.  Each group: two empty lines, then n rows.
  const auto six = listed(6, 2);
  // Two empty lines and two rows make four lines for the single group; a needless empty second
  // group would raise the count.
  ASSERT_EQ(six.size(), 4u);
  EXPECT_EQ(six[0], "");
  EXPECT_EQ(six[1], "");
  EXPECT_EQ(six[2], "     1.100000    1.200000    1.300000    1.400000    1.500000    1.600000");
  const auto seven = listed(7, 2);
  // Two groups of 2 + 2 lines. The second starts at index 4, so its rows are at 6 and 7.
  ASSERT_EQ(seven.size(), 8u);
  EXPECT_EQ(seven[4], "");
  EXPECT_EQ(seven[6], "     1.700000");
  EXPECT_EQ(seven[7], "     2.700000");
  const auto three = listed(3, 1);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[2], "     1.100000    1.200000    1.300000");
}

TEST(proptl, LabelledCoordinateTable) {
  const int32_t Z[2] = {8, 1};
  const double xyz[6] = {0.0, 0.0, 1.0, 0.0, -1.5, 0.25};
  char labels[16];
  // Labels are blank padded without terminators. Atom 1 keeps eight blanks and so prints its
  // number, while atom 2 has its label in characters 8 to 15.
  std::memset(labels, ' ', sizeof labels);
  std::memcpy(labels + 8, "H1", 2);
  const int32_t list[3] = {1, -1, 2};  // a dummy centre between the atoms
  // Zero means frozen, so atom 1 is the one that gets the "f", and only in the case with mark = 1.
  const int32_t frozen[2] = {0, 1};
  struct Case {
    int32_t units, fix, mark;
    std::vector<std::string> want;
  };
  // The converted row tells the two bohr factors apart: 0.25 * 0.5291769999 is 0.13229425 less a
  // trace and prints as 0.1322942, while 0.529177249 would give 0.1322943. Likewise -1.5 gives
  // -0.7937655 and not -0.7937659.
  const Case cases[] = {
      {0, 0, 1,
       {"", "                     Cartesian Coordinates (Angstroms)",
        "    Atom Label         X             Y             Z     ",
        "    -- --------  ------------- ------------- -------------", "",
        "  f O    1          0.0000000     0.0000000     1.0000000",
        "    H  H1           0.0000000    -1.5000000     0.2500000"}},
      // Bohr converted with the table's own 0.5291769999368131.
      {1, 0, 0,
       {"", "                     Cartesian Coordinates (Angstroms)",
        "    Atom Label         X             Y             Z     ",
        "    -- --------  ------------- ------------- -------------", "",
        "    O    1          0.0000000     0.0000000     0.5291770",
        "    H  H1           0.0000000    -0.7937655     0.1322942"}},
      // UNITS=AU: printed as given under the atomic-unit title.
      {1, 1, 0,
       {"", "                        Cartesian Coordinates (a.u.)",
        "    Atom Label         X             Y             Z     ",
        "    -- --------  ------------- ------------- -------------", "",
        "    O    1          0.0000000     0.0000000     1.0000000",
        "    H  H1           0.0000000    -1.5000000     0.2500000"}},
  };
  for (const Case& c : cases) {
    ov::testing::CapturedOutput out;
    // The leading 6 is the output unit, which proptl_ ignores; the lines still arrive in the
    // capture.
    proptl_(6, c.units, 2, Z, xyz, labels, list, frozen, c.mark, c.fix);
    EXPECT_EQ(out.lines(), c.want) << c.units << c.fix;
  }
}

TEST(prnthess, SixValuesALine) {
  // A(i, j) = i + j/100 - 1; values are F9.6 first on a line, F10.6 after.
  auto rows = [](int32_t n) {
    // Subtracting 1 makes the first row start below one, so the leading zero of the format is
    // checked too.
    std::vector<double> A(static_cast<size_t>(n) * n);
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t i = 1; i <= n; ++i) A[(i - 1) + static_cast<size_t>(j - 1) * n] = i + j / 100.0 - 1.0;
    ov::testing::CapturedOutput out;
    prnthess_(n, A.data());
    return out.lines();
  };
  const auto six = rows(6);
  // Exactly six values must not leave an empty continuation line, hence one line per row.
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six[0], "  0.010000  0.020000  0.030000  0.040000  0.050000  0.060000");
  EXPECT_EQ(six[5], "  5.010000  5.020000  5.030000  5.040000  5.050000  5.060000");
  const auto seven = rows(7);
  // Each of the seven rows takes two lines, so row i begins at index 2(i - 1) and the last value,
  // A(7, 7) = 6.07, is at index 13.
  ASSERT_EQ(seven.size(), 14u);
  EXPECT_EQ(seven[0], "  0.010000  0.020000  0.030000  0.040000  0.050000  0.060000");
  EXPECT_EQ(seven[1], "  0.070000");
  EXPECT_EQ(seven[13], "  6.070000");
  // A negative value fills F9.6 to its first column.
  const double neg[1] = {-1.5};
  // The printed -1.500000 is nine characters long, so the one blank before it comes from the line
  // and not from the field.
  ov::testing::CapturedOutput out;
  prnthess_(1, neg);
  EXPECT_EQ(out.lines(), std::vector<std::string>{" -1.500000"});
}

TEST(prntgrd, TitleKinds) {
  const int32_t Z[2] = {8, 99};  // 99 has no symbol
  // The last component is below half a unit of the seventh decimal and must print as zero, not in
  // exponent form.
  const double g[6] = {0.0, -0.0123456, 0.25, 1.0, -2.0, 0.00000004};
  // These lines are common to all kinds; only the head in front of them varies.
  const std::vector<std::string> table = {
      "    Atom         X             Y             Z     ",
      "    ----   ------------- ------------- -------------",
      "",
      "    O   1     0.0000000    -0.0123456     0.2500000",
      "    ??  2     1.0000000    -2.0000000     0.0000000",
  };
  struct Case {
    int32_t kind;
    std::vector<std::string> head;
  };
  // Kind 2 expects no head at all, not even the blank lines around a title.
  const Case cases[] = {
      {0, {"", "                   Cartesian gradient (a.u.)", ""}},
      {1, {"", "       Constrained Cartesian gradient (a.u.)", ""}},
      {2, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want = c.head;
    want.insert(want.end(), table.begin(), table.end());
    ov::testing::CapturedOutput out;
    prntgrd_(c.kind, 2, Z, g);
    EXPECT_EQ(out.lines(), want) << c.kind;
  }
}

TEST(proptc, UnitsAndPrintFix) {
  const int32_t Z[2] = {6, 1};
  // The first x of atom 2 is about one Angstrom in bohr, so the conversion should bring it to
  // 1.0000000 after rounding.
  const double xyz[6] = {0.0, 1.0, -2.0, 1.8897259885789233, 0.0, 0.5};
  const std::vector<std::string> heads = {
      "    Atom          X             Y             Z     ",
      "    ----    ------------- ------------- -------------", ""};
  const std::string angstrom = "                Cartesian Coordinates (Angstroms)";
  const std::string au = "                   Cartesian Coordinates (a.u.)";
  const std::vector<std::string> as_given = {
      "    C    1     0.0000000     1.0000000    -2.0000000",
      "    H    2     1.8897260     0.0000000     0.5000000"};
  // Converted by 0.529177249: 1.8897259885789233 bohr is 0.99999999 A,
  // 0.5 bohr is 0.2645886 A.
  const std::vector<std::string> converted = {
      "    C    1     0.0000000     0.5291772    -1.0583545",
      "    H    2     1.0000000     0.0000000     0.2645886"};
  // The reference members bind to the named strings and vectors above, which outlive the table of
  // cases.
  struct Case {
    int32_t units, fix;
    const std::string& title;
    const std::vector<std::string>& rows;
  };
  // Only units 1 without the fix scales the values. The pair with units 0 shows that the fix
  // leaves that title and those numbers alone, and units 2 shows the atomic-unit fallback.
  const Case cases[] = {
      {1, 0, angstrom, converted},
      {1, 1, au, as_given},
      {2, 0, au, as_given},
      {0, 0, angstrom, as_given},
      {0, 1, angstrom, as_given},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want = {"", c.title};
    want.insert(want.end(), heads.begin(), heads.end());
    want.insert(want.end(), c.rows.begin(), c.rows.end());
    ov::testing::CapturedOutput out;
    proptc_(6, c.units, 2, Z, xyz, c.fix);
    EXPECT_EQ(out.lines(), want) << c.units << " " << c.fix;
  }
}

}  // namespace
