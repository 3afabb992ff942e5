// The matrix and coordinate listings, line by line.
#include "abinitio/matrix/listings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abinitio/frame/options.h"
#include "utils/test_support.h"

namespace {

// A(i, j) = i + j/10, printed in F12.6 as "    1.100000" and so on.
std::vector<std::string> listed(int32_t m, int32_t n) {
  std::vector<double> A(static_cast<size_t>(m) * n);
  for (int32_t j = 1; j <= m; ++j)
    for (int32_t i = 1; i <= n; ++i) A[(i - 1) + static_cast<size_t>(j - 1) * n] = i + j / 10.0;
  ov::testing::CapturedOutput out;
  prntv_(m, n, A.data());
  return out.lines();
}

TEST(prntv, GroupsOfSixColumns) {
  // m = 6: one group; m = 7: a full group and one of a single column; m = 3:
  // only the partial group.  Each group: two empty lines, then n rows.
  const auto six = listed(6, 2);
  ASSERT_EQ(six.size(), 4u);
  EXPECT_EQ(six[0], "");
  EXPECT_EQ(six[1], "");
  EXPECT_EQ(six[2], "     1.100000    1.200000    1.300000    1.400000    1.500000    1.600000");
  const auto seven = listed(7, 2);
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
  std::memset(labels, ' ', sizeof labels);
  std::memcpy(labels + 8, "H1", 2);
  const int32_t list[3] = {1, -1, 2};  // a dummy centre between the atoms
  const int32_t frozen[2] = {0, 1};
  struct Case {
    int32_t units, fix, mark;
    std::vector<std::string> want;
  };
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
    print_fix = c.fix;
    ov::testing::CapturedOutput out;
    proptl_(6, c.units, 2, Z, xyz, labels, list, frozen, c.mark);
    EXPECT_EQ(out.lines(), c.want) << c.units << c.fix;
  }
  print_fix = 0;
}

}  // namespace
