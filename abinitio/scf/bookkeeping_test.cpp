#include "abinitio/scf/bookkeeping.h"

#include <gtest/gtest.h>

#include <vector>

#include "abinitio/intbase/oracle/molecules.h"

TEST(scf_enuc, ClosedFormsAndPsi4) {
  const int32_t h2[] = {1, 1};
  const double r_h2[] = {0, 0, 0, 0, 0, 1.4};
  EXPECT_NEAR(enuc_(2, h2, r_h2), 0.714285714285714, 1e-15);  // 1/1.4

  // Water, O (0, 0, 0), H (0, +-0.757, 0.587) angstrom.  At 0.529177249
  // angstrom/bohr the closed form 8/r_OH + 8/r_OH + 1/r_HH gives
  // 9.18825907894027 (evaluated by hand with Python); psi4 1.3.2 converts with
  // its own 0.52917721067 and reports 9.188258413405288 (water_sto3g.txt).
  const int32_t water[] = {8, 1, 1};
  struct Case {
    double bohr_ang, want;
  };
  for (const Case c : {Case{0.529177249, 9.18825907894027}, Case{0.52917721067, 9.188258413405288}}) {
    const std::vector<double> r = ov::oracle::bohr_coordinates(ov::oracle::water_reference(), c.bohr_ang);
    EXPECT_NEAR(enuc_(3, water, r.data()), c.want, 1e-9) << c.bohr_ang;
  }

  const int32_t one[] = {92};
  EXPECT_EQ(enuc_(1, one, r_h2), 0.0);
}
