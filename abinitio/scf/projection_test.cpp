// Overlaps of one and of two basis sets, the minimal Slater basis of a
// semi-empirical archive, and the projection onto the current basis.
//
// psi4 figures: tools/psi4_projection_ref.py, run once by hand with Debian's
// psi4 1.3.2 (water at the engine's 0.529177249 angstrom per bohr, c1,
// Cartesian functions); the printed tables are copied here.
#include "abinitio/scf/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/basis/sto6g.h"
#include "abinitio/frame/seexp.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/scf/archive_guess_testkit.h"
#include "abinitio/scf/test_helpers.h"

using namespace guess_testing;
using ov::mat::Sq;

namespace {

// ao_overlap(6-31G, STO-3G) of water, psi4 1.3.2, row by row (13 x 7).
constexpr double kS12Psi4[13 * 7] = {
    0.9998388069, 0.2393018044, 0.0000000000, 0.0000000000, 0.0000000000, 0.0545602871, 0.0545602871,
    0.2304364747, 0.9428486581, 0.0000000000, 0.0000000000, 0.0000000000, 0.3335604360, 0.3335604360,
    0.0000000000, 0.0000000000, 0.9525223520, 0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000,
    0.0000000000, 0.0000000000, 0.0000000000, 0.9525223520, 0.0000000000, 0.2007970517, -0.2007970517,
    0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000, 0.9525223520, 0.1557039225, 0.1557039225,
    0.1654718989, 0.9313877863, 0.0000000000, 0.0000000000, 0.0000000000, 0.5832140654, 0.5832140654,
    0.0000000000, 0.0000000000, 0.7251497423, 0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000,
    0.0000000000, 0.0000000000, 0.0000000000, 0.7251497423, 0.0000000000, 0.4724554433, -0.4724554433,
    0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000, 0.7251497423, 0.3663558061, 0.3663558061,
    0.0344784087, 0.3548921957, 0.0000000000, 0.3358166887, 0.2604021087, 0.9405083381, 0.1330648966,
    0.0681661551, 0.5426173355, 0.0000000000, 0.2035752888, 0.1578582490, 0.8744381330, 0.3741119321,
    0.0344784087, 0.3548921957, 0.0000000000, -0.3358166887, 0.2604021087, 0.1330648966, 0.9405083381,
    0.0681661551, 0.5426173355, 0.0000000000, -0.2035752888, 0.1578582490, 0.3741119321, 0.8744381330,
};

// The minimal basis of an MNDO water archive (H zs 1.24, O zs = zp = 2.25,
// O 1s 7.66), psi4 1.3.2 overlaps of the same 15 primitives contracted with
// the expansion coefficients: S_min and S_min^(-1/2), row by row (7 x 7).
constexpr double kSminPsi4[49] = {
    1.0000000001, 0.2277083043, 0.0000000000, 0.0000000000, 0.0000000000, 0.0538849991, 0.0538849991,
    0.2277083043, 1.0000000001, 0.0000000000, 0.0000000000, 0.0000000000, 0.4761032986, 0.4761032986,
    0.0000000000, 0.0000000000, 0.9999999999, 0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000,
    0.0000000000, 0.0000000000, 0.0000000000, 0.9999999999, 0.0000000000, 0.3099296017, -0.3099296017,
    0.0000000000, 0.0000000000, 0.0000000000, 0.0000000000, 0.9999999999, 0.2403285023, 0.2403285023,
    0.0538849991, 0.4761032986, 0.0000000000, 0.3099296017, 0.2403285023, 1.0000000001, 0.2516808788,
    0.0538849991, 0.4761032986, 0.0000000000, -0.3099296017, 0.2403285023, 0.2516808788, 1.0000000001,
};
// The matrix is symmetric, so reading it by rows or by columns makes no difference. Row 3 is a
// unit row because the p function perpendicular to the molecular plane overlaps nothing else. The
// smallest nonzero entry, 0.0094, is well above the 0.0001 cut of getmos_.
constexpr double kSminHalfPsi4[49] = {
    1.0221838458,  -0.1367914065, -0.0000000000, 0.0000000000,  -0.0094236554, 0.0200414292,  0.0200414292,
    -0.1367914065, 1.2466595077,  0.0000000000,  0.0000000000,  0.1122447715,  -0.2972199296, -0.2972199296,
    -0.0000000000, 0.0000000000,  1.0000000001,  -0.0000000000, -0.0000000000, 0.0000000000,  -0.0000000000,
    0.0000000000,  0.0000000000,  -0.0000000000, 1.1130097446,  0.0000000000,  -0.2308761068, 0.2308761068,
    -0.0094236554, 0.1122447715,  -0.0000000000, 0.0000000000,  1.0556415868,  -0.1477778005, -0.1477778005,
    0.0200414292,  -0.2972199296, 0.0000000000,  -0.2308761068, -0.1477778005, 1.2108138174,  -0.0896807660,
    0.0200414292,  -0.2972199296, -0.0000000000, 0.2308761068,  -0.1477778005, -0.0896807660, 1.2108138174,
};

std::vector<double> overlap11(const std::vector<int32_t>& z, const std::vector<double>& xyz, const BasisArrays& b) {
  // Filled with -1 so that an element the routine fails to write cannot pass for a zero overlap.
  std::vector<double> S(static_cast<size_t>(b.nbf) * b.nbf, -1.0);
  const std::vector<int32_t> first = first_functions(b);
  ovrlap11_(static_cast<int32_t>(z.size()), z.data(), xyz.data(), b.nshell, b.shell_info.data(), first.data(),
            b.EXX.data(), b.CXX.data(), b.nbf, S.data());
  return S;
}

std::vector<double> overlap12(const std::vector<int32_t>& z, const std::vector<double>& xyz, const BasisArrays& b1,
                              const BasisArrays& b2) {
  // Column order with b1.nbf rows: set 1 runs along the rows, so exchanging the arguments has to
  // give the transpose.
  std::vector<double> S(static_cast<size_t>(b1.nbf) * b2.nbf, -1.0);
  const std::vector<int32_t> f1 = first_functions(b1), f2 = first_functions(b2);
  ovrlap12_({static_cast<int32_t>(z.size()), z.data(), xyz.data()},
            {b1.nshell, b1.shell_info.data(), f1.data(), b1.EXX.data(), b1.CXX.data(), b1.nbf},
            {b2.nshell, b2.shell_info.data(), f2.data(), b2.EXX.data(), b2.CXX.data(), b2.nbf}, S.data());
  return S;
}

TEST(Overlaps, MixedWaterOverlapMatchesPsi4AndSwapsToItsTranspose) {
  const std::vector<double> xyz = water_xyz();
  const BasisArrays b631 = engine_basis("6-31G", kWater), sto = engine_basis("STO-3G", kWater);
  // Oxygen has 1 + 4 + 4 functions in 6-31G and each hydrogen 2, which makes 13; in STO-3G the
  // counts are 5 and 1, which makes 7.
  ASSERT_EQ(b631.nbf, 13);
  ASSERT_EQ(sto.nbf, 7);
  const std::vector<double> S12 = overlap12(kWater, xyz, b631, sto);
  const Sq s12{const_cast<double*>(S12.data()), 13};
  // The table is stored row by row and the computed matrix column by column, hence the index 7 (i
  // - 1) + (j - 1). Element (11, 6) is entry 75 of the table.
  for (int i = 1; i <= 13; ++i)
    for (int j = 1; j <= 7; ++j) EXPECT_NEAR(s12(i, j), kS12Psi4[7 * (i - 1) + (j - 1)], 1e-6) << i << " " << j;
  // Three values written out again as anchors that do not depend on the table index: the core
  // pair, the oxygen valence s pair, and the outer s function of the first hydrogen with its own
  // STO-3G function.
  EXPECT_NEAR(s12(1, 1), 0.9998388069, 1e-6);
  EXPECT_NEAR(s12(2, 2), 0.9428486581, 1e-6);
  EXPECT_NEAR(s12(11, 6), 0.8744381330, 1e-6);

  // With the sets exchanged, the sp-s pairs reach the other branch of the swap in ovrlap12_. Both
  // orders compute the same blocks, so the tolerance is near rounding, far tighter than the one
  // for the printed figures.
  const std::vector<double> S21 = overlap12(kWater, xyz, sto, b631);
  const Sq s21{const_cast<double*>(S21.data()), 7};
  for (int i = 1; i <= 13; ++i)
    for (int j = 1; j <= 7; ++j) EXPECT_NEAR(s21(j, i), s12(i, j), 1e-14) << i << " " << j;
}

TEST(Overlaps, OneSetEqualsTheOneElectronOverlapCartesianAndPure) {
  const std::vector<double> xyz = water_xyz();
  for (int32_t pured : {0, 1}) {
    const BasisArrays b = engine_basis("6-31G*", kWater, pured);
    // The d shell adds 6 Cartesian or 5 pure functions to the 13 of 6-31G.
    EXPECT_EQ(b.nbf, pured ? 18 : 19);
    // The reference is the overlap of the one-electron integrals, so this pins the order, sign and
    // scaling of the d functions to the convention used elsewhere in the engine, in both forms.
    const std::vector<double> mine = overlap11(kWater, xyz, b), ref = square_overlap(kWater, xyz, b);
    for (size_t k = 0; k < ref.size(); ++k) EXPECT_NEAR(mine[k], ref[k], 1e-12) << "pured " << pured << " at " << k;
  }
}

TEST(Overlaps, PureRowsAreThePureCombinationsOfTheCartesianRows) {
  const std::vector<double> xyz = water_xyz();
  const BasisArrays pure = engine_basis("6-31G*", kWater, 1), cart = engine_basis("6-31G*", kWater, 0);
  // The pure set comes first, so the d-d pair has a pure X and a Cartesian Y of equal type, the
  // case in which ovrlap12_ swaps on the pure mark alone.
  const std::vector<double> S12 = overlap12(kWater, xyz, pure, cart), S = overlap11(kWater, xyz, cart);
  const Sq mixed{const_cast<double*>(S12.data()), 18}, sc{const_cast<double*>(S.data()), 19};
  // O: 1s, 2sp, 3sp (functions 1-9), then the d shell: Cartesian 10-15
  // (xx, yy, zz, xy, xz, yz), pure 10-14; the H functions follow.
  for (int j = 1; j <= 19; ++j) {
    for (int i = 1; i <= 9; ++i) EXPECT_NEAR(mixed(i, j), sc(i, j), 1e-12);
    // The pure d shell is one function shorter, so hydrogen function i of the pure set is function
    // i + 1 of the Cartesian set.
    for (int i = 15; i <= 18; ++i) EXPECT_NEAR(mixed(i, j), sc(i + 1, j), 1e-12);
    // Combination z2 - (x2 + y2)/2, the sixth column of the pure transform; the next row is
    // sqrt(3)/2 (x2 - y2).
    EXPECT_NEAR(mixed(10, j), -0.5 * sc(10, j) - 0.5 * sc(11, j) + sc(12, j), 1e-12);
    EXPECT_NEAR(mixed(11, j), 0.86602540378444 * (sc(10, j) - sc(11, j)), 1e-12);
    EXPECT_NEAR(mixed(12, j), sc(13, j), 1e-12);  // the Cartesian xy already carries sqrt(3)
    EXPECT_NEAR(mixed(13, j), sc(14, j), 1e-12);
    EXPECT_NEAR(mixed(14, j), sc(15, j), 1e-12);
  }
}

// The minimal basis of water from the MNDO exponents of testdata/MNDO.ovp.
struct MinimalWater {
  // zp and zd copy zs while it is still all zero; the constructor body sets the exponents
  // afterwards. The declaration order therefore matters.
  std::vector<double> zs = std::vector<double>(kSeMaxZ, 0.0), zp = zs, zd = zs;
  std::vector<int32_t> shells = std::vector<int32_t>(5 * 5, -1);
  // Room for 21 primitives, the bound given by minimal_basis_size (3 for each of 7 functions),
  // with 4 coefficient slots each. Only 15 are used.
  std::vector<double> exx = std::vector<double>(21, -1.0), cxx = std::vector<double>(84, -1.0);
  int32_t nshell = 0, nprim = 0, flag = -1;
  // Cuts the arrays to the counts expndbas_ returned and derives the number of functions from the
  // shell records, so the overlap helpers can treat the result like any other basis. Valid only
  // after build().
  BasisArrays basis() const {
    BasisArrays b;
    b.shell_info.assign(shells.begin(), shells.begin() + 5 * nshell);
    b.EXX.assign(exx.begin(), exx.begin() + nprim);
    b.CXX.assign(cxx.begin(), cxx.begin() + 4 * nprim);
    b.nshell = nshell;
    b.nprim = nprim;
    b.nbf = ov::basis::count_functions(nshell, b.shell_info.data());
    return b;
  }
  // Kept apart from the constructor so that a test can change an exponent first. setup3_ has to
  // run before the sto6g tables are read.
  void build() {
    setup3_();
    expndbas_(3, kWater.data(), 3, zs.data(), zp.data(), zd.data(), &sto6g.C[0][0][0], &sto6g.E[0][0][0],
              shells.data(), exx.data(), cxx.data(), 0, nshell, nprim, flag);
  }
  MinimalWater() {
    zs[0] = 1.24;
    // Element Z sits at index Z - 1: oxygen at 7, hydrogen at 0.
    zs[7] = zp[7] = 2.25;
  }
};

TEST(MinimalBasis, WaterHasOneCoreAndSixValenceFunctionsOnStoExponents) {
  ov::scf::MinimalBasisSize size;
  ASSERT_TRUE(ov::scf::minimal_basis_size(3, kWater.data(), 0, size));
  EXPECT_EQ(size.valence, 6);
  EXPECT_EQ(size.functions, 7);
  EXPECT_EQ(size.shells, 5);
  EXPECT_EQ(size.primitives, 21);  // the bound the work space is sized with

  MinimalWater w;
  w.build();
  EXPECT_EQ(w.flag, 0);
  EXPECT_EQ(w.nshell, 5);
  EXPECT_EQ(w.nprim, 15);
  // Five words per shell: type, primitives, first primitive, atom, pure mark. The third record, 1
  // 3 7 1 1, is the oxygen 2p shell: three primitives from number 7 on atom 1, marked so that it
  // has no s part.
  const std::vector<int32_t> records = {0, 3, 1, 1, 0, 0, 3, 4, 1, 0, 1, 3, 7, 1, 1, 0, 3, 10, 2, 0, 0, 3, 13, 3, 0};
  EXPECT_EQ(w.shells, records);
  // A Slater exponent of 1.24 expanded in three Gaussians is STO-3G
  // hydrogen (psi4's sto-3g.gbs, to its eight decimals); 7.66 gives the
  // oxygen 1s exponents zeta^2 E(k).
  const double h[3] = {3.42525091, 0.62391373, 0.16885540}, o1s[3] = {130.7093214, 23.80886605, 6.443608313};
  for (int k = 0; k < 3; ++k) {
    // 7.66 squared is 58.6756 and 1.24 squared is 1.5376; both scale the same table entries, so
    // the two sets of exponents differ by the factor 38.16. The hydrogens start at index 9, after
    // the three oxygen shells.
    EXPECT_NEAR(w.exx[k], o1s[k], 1e-8 * o1s[k]);
    EXPECT_NEAR(w.exx[9 + k], h[k], 5e-9);
    EXPECT_NEAR(w.exx[12 + k], h[k], 5e-9);
  }

  // Identity valence orbitals: column 1 is the O 1s unit vector, columns
  // 2-7 the valence functions in order.
  std::vector<double> va(36, 0.0), ca(49, -1.0);
  // A 6 x 6 unit matrix in column order: valence orbital k is valence function k.
  for (int k = 0; k < 6; ++k) va[k + 6 * k] = 1.0;
  std::vector<int32_t> mask(7);
  // uhf is 0, so the beta arrays are never touched and can be null.
  expndmos_(3, kWater.data(), w.nshell, w.shells.data(), 7, 6, mask.data(), 0, 1, va.data(), nullptr, ca.data(),
            nullptr, 0);
  // Exact comparison is right here: the expansion only copies, moves and sets values, with no
  // arithmetic on them.
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ca[i + 7 * j], i == j ? 1.0 : 0.0) << i << " " << j;
}

TEST(MinimalBasis, OverlapAndOrthonormalisedOrbitalsMatchPsi4) {
  MinimalWater w;
  w.build();
  const BasisArrays b = w.basis();
  const std::vector<double> xyz = water_xyz();
  const std::vector<double> S = overlap11(kWater, xyz, b);
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) EXPECT_NEAR(S[i + 7 * j], kSminPsi4[7 * i + j], 1e-9) << i << " " << j;
  // Element (1, 2) is oxygen 1s with 2s, and (2, 6) oxygen 2s with the first hydrogen.
  EXPECT_NEAR(S[0 + 7 * 1], 0.2277083043, 1e-9);
  EXPECT_NEAR(S[1 + 7 * 5], 0.4761032985, 1e-9);

  std::vector<double> va(36, 0.0), ca(49), Sw(49), eig(7), X(49);
  // Unit orbitals again, so that the expanded matrix is the 7 x 7 identity and the transformed one
  // must be S^(-1/2) itself.
  for (int k = 0; k < 6; ++k) va[k + 6 * k] = 1.0;
  std::vector<int32_t> mask(7);
  const std::vector<int32_t> first = first_functions(b);
  int32_t flag = -1;
  // The work S is a separate array from the overlap compared above, since getmos_ overwrites it
  // with eigenvectors and then with the transformed orbitals.
  getmos_({3, kWater.data(), xyz.data()}, {w.nshell, w.shells.data(), first.data(), w.exx.data(), w.cxx.data(), 7}, 6,
          {0, 1, va.data(), nullptr, ca.data(), nullptr}, {Sw.data(), eig.data(), X.data(), mask.data()}, 0, flag);
  EXPECT_EQ(flag, 0);
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) {
      const double ref = kSminHalfPsi4[7 * i + j];
      EXPECT_NEAR(X[i + 7 * j], ref, 1e-8) << i << " " << j;
      // identity orbitals give S^(-1/2) itself, with the smallest entries cut
      EXPECT_NEAR(ca[i + 7 * j], std::fabs(ref) < 1e-4 ? 0.0 : ref, 1e-8) << i << " " << j;
    }
  EXPECT_NEAR(ca[0], 1.0221838458, 1e-8);
  // Element (6, 7), the coupling of the two hydrogens, taken once directly without the table.
  EXPECT_NEAR(ca[5 + 7 * 6], -0.0896807660, 1e-8);
}

TEST(MinimalBasis, CoefficientsBelowOneTenThousandthAreCut) {
  // Two hydrogen atoms 1000 bohr apart: S is diagonal, S^(-1/2) = s^(-1/2)
  // exactly, and the valence orbitals are chosen to come out at 0.00009 and
  // at the double nearest 0.0001.
  const std::vector<int32_t> z = {1, 1};
  // At this distance the Gaussian prefactor underflows: the smallest exponent, 0.1689, gives
  // exp(-0.0844 x 10^6), far below the smallest double. That is what makes the off-diagonal
  // overlap an exact zero.
  const std::vector<double> xyz = {0, 0, 0, 0, 0, 1000};
  std::vector<double> zs(kSeMaxZ, 0.0);
  zs[0] = 1.24;
  std::vector<int32_t> shells(10);
  std::vector<double> exx(6), cxx(24);
  int32_t nshell = 0, nprim = 0, flag = -1;
  setup3_();
  expndbas_(2, z.data(), 3, zs.data(), zs.data(), zs.data(), &sto6g.C[0][0][0], &sto6g.E[0][0][0], shells.data(),
            exx.data(), cxx.data(), 0, nshell, nprim, flag);
  // Each atom has a single s function, so shell and function numbers coincide, and there is no
  // core: V equals N.
  const std::vector<int32_t> first = {1, 2};
  std::vector<double> S(4);
  ovrlap11_(2, z.data(), xyz.data(), nshell, shells.data(), first.data(), exx.data(), cxx.data(), 2, S.data());
  ASSERT_EQ(S[1], 0.0);
  // The diagonal of S^(-1/2). Any valence coefficient is simply multiplied by it, which lets the
  // test work back from a wanted result to its input.
  const double d = 1.0 / std::sqrt(S[0]);
  double keep = 1e-4 / d;
  while (d * keep < 1e-4) keep = std::nextafter(keep, 1.0);
  while (d * keep > 1e-4) keep = std::nextafter(keep, 0.0);
  // The two loops step through neighbouring doubles until the rounded product equals the limit.
  // Dividing alone could land one step beside it, and then the test would not probe the boundary.
  ASSERT_EQ(d * keep, 1e-4);
  // Column 1 holds the two probes; column 2 holds ordinary values that stay far above the cut.
  const std::vector<double> va = {0.00009 / d, keep, 1.0, 1.0};
  std::vector<double> ca(4), Sw(4), eig(2), X(4);
  std::vector<int32_t> mask(2);
  getmos_({2, z.data(), xyz.data()}, {nshell, shells.data(), first.data(), exx.data(), cxx.data(), 2}, 2,
          {0, 1, va.data(), nullptr, ca.data(), nullptr}, {Sw.data(), eig.data(), X.data(), mask.data()}, 0, flag);
  EXPECT_EQ(flag, 0);
  // 0.00009 lies below the limit and becomes 0, while exactly 0.0001 is kept because the
  // comparison in getmos_ is strict.
  EXPECT_EQ(ca[0], 0.0);
  EXPECT_EQ(ca[1], 1e-4);
}

TEST(MinimalBasis, CoincidentAtomsGiveNoInverseSquareRoot) {
  const std::vector<int32_t> z = {1, 1};
  // Both atoms at the origin make the two functions identical. The overlap then has four equal
  // elements s and the eigenvalues 2s and 0, so the ratio test must refuse it.
  const std::vector<double> xyz(6, 0.0);
  std::vector<double> zs(kSeMaxZ, 0.0);
  zs[0] = 1.24;
  std::vector<int32_t> shells(10);
  std::vector<double> exx(6), cxx(24);
  int32_t nshell = 0, nprim = 0, flag = -1;
  setup3_();
  expndbas_(2, z.data(), 3, zs.data(), zs.data(), zs.data(), &sto6g.C[0][0][0], &sto6g.E[0][0][0], shells.data(),
            exx.data(), cxx.data(), 0, nshell, nprim, flag);
  const std::vector<int32_t> first = {1, 2};
  const std::vector<double> va = {1, 0, 0, 1};
  std::vector<double> ca(4), Sw(4), eig(2), X(4);
  std::vector<int32_t> mask(2);
  getmos_({2, z.data(), xyz.data()}, {nshell, shells.data(), first.data(), exx.data(), cxx.data(), 2}, 2,
          {0, 1, va.data(), nullptr, ca.data(), nullptr}, {Sw.data(), eig.data(), X.data(), mask.data()}, 0, flag);
  EXPECT_EQ(flag, 1);
  // On refusal the orbitals are left as expndmos_ made them; no division by the root of a zero
  // eigenvalue may have reached them.
  for (double c : ca) EXPECT_TRUE(std::isfinite(c));
}

TEST(MinimalBasis, MissingExponentAsksForTheCoreGuessOncePerPrimitive) {
  MinimalWater w;
  w.zp[7] = 0.0;  // O without zp
  // The capture must be in place before build(), which prints the messages.
  ov::testing::CapturedOutput out;
  w.build();
  EXPECT_EQ(w.flag, 1);
  const std::vector<std::string> l = out.lines();
  // The oxygen p shell has three primitives, each with exponent 0 x E(k) = 0, and each one prints
  // four lines: blank, message, blank, advice.
  ASSERT_EQ(l.size(), 12u) << out.text();
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(l[4 * k], "");
    EXPECT_EQ(l[4 * k + 1], "  Unable to read in wavefunction from archive due to missing basis set term.");
    EXPECT_EQ(l[4 * k + 3], "  Use GUESS=CORE");
  }
}

TEST(MinimalBasis, SulfurWithDOrbitalsHasAValenceDShell) {
  // The d exponent is present just in the second parameter set. get_se_exp_ must read it before
  // the sizes are asked for, because has_valence_d depends on the element having a d exponent as
  // well as on dflag.
  ParameterFiles files;
  files.put("MNDO", "atnum 16\nzs 2.312962\nzp 2.009146\n");
  files.put("MNDOD", "atnum 16\nzs 2.312962\nzp 2.009146\n$zd 1.5\n");
  std::vector<double> zs(kSeMaxZ, 0.0), zp = zs, zd = zs;
  int32_t status = -1;
  get_se_exp_(3, zs.data(), zp.data(), zd.data(), status);
  ASSERT_EQ(status, 0);
  const std::vector<int32_t> z = {16};
  ov::scf::MinimalBasisSize size;
  ASSERT_TRUE(ov::scf::minimal_basis_size(1, z.data(), 1, size));
  // Five core functions (1s, 2s, 2p) and nine valence ones (3s, 3p, 3d); without the d exponent
  // the total would be 9 with 4 valence.
  EXPECT_EQ(size.functions, 14);
  EXPECT_EQ(size.valence, 9);
  std::vector<int32_t> shells(5 * size.shells);
  std::vector<double> exx(size.primitives), cxx(4 * size.primitives);
  int32_t nshell = 0, nprim = 0, flag = -1;
  setup3_();
  expndbas_(1, z.data(), 3, zs.data(), zp.data(), zd.data(), &sto6g.C[0][0][0], &sto6g.E[0][0][0], shells.data(),
            exx.data(), cxx.data(), 1, nshell, nprim, flag);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(nshell, 6);  // 1s, 2s, 2p, then 3s, 3p and the valence 3d
  EXPECT_EQ(shells[5 * 5], 2);
  EXPECT_EQ(shells[5 * 5 + 4], 1);
  // Five shells of three primitives come first, so index 15 is the first primitive of the d shell.
  // Its exponent is 2.25 x 0.5229112225 = 1.17655.
  EXPECT_NEAR(exx[15], 1.5 * 1.5 * 0.5229112225, 1e-12);

  // Identity valence orbitals expand to the identity: functions 1-5 core,
  // 6-14 valence.
  std::vector<double> va(81, 0.0), ca(196, -1.0);
  for (int k = 0; k < 9; ++k) va[k + 9 * k] = 1.0;
  std::vector<int32_t> mask(14);
  // dflag has to be the same as in the expndbas_ call. With 0 the atom would count for 9 functions
  // and the check against N = 14 would end the job.
  expndmos_(1, z.data(), nshell, shells.data(), 14, 9, mask.data(), 0, 1, va.data(), nullptr, ca.data(), nullptr, 1);
  const std::vector<int32_t> expected_mask = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(mask, expected_mask);
  for (int j = 0; j < 14; ++j)
    for (int i = 0; i < 14; ++i) EXPECT_EQ(ca[i + 14 * j], i == j ? 1.0 : 0.0);

  // The STO-3G 3d expansion is normalised to 0.9999807990 (closed form of
  // its three normalised primitives, tools/psi4_projection_ref.py).
  const std::vector<int32_t> first = {1, 2, 3, 6, 7, 10};
  const std::vector<double> xyz = {0, 0, 0};
  std::vector<double> S(196);
  ovrlap11_(1, z.data(), xyz.data(), nshell, shells.data(), first.data(), exx.data(), cxx.data(), 14, S.data());
  // The stride 15 walks down the diagonal of a 14 x 14 matrix. All five pure functions must share
  // one norm, which checks the weights of the pure transform as well as the primitive
  // normalisation.
  for (int f = 10; f <= 14; ++f) EXPECT_NEAR(S[(f - 1) * 15], 0.9999807990, 1e-9) << f;
}

// formmo_ with its work sized exactly.
struct Projection {
  std::vector<double> C;
  // Starts at -1, which formmo_ never returns, so a flag left unset shows up.
  int32_t flag = -1;
  std::string text;
};
Projection project(int32_t m, int32_t n, int32_t np, std::vector<double> A, std::vector<double> S12,
                   const std::vector<double>& S, int64_t spare = 0) {
  Projection p;
  // Also filled with -1: the zeros expected in unused columns have to be written by formmo_
  // itself.
  p.C.assign(static_cast<size_t>(n) * n, -1.0);
  // With spare 0 the work has exactly the stated size, so a formula that is too small would be
  // exposed by the layout inside formmo_. S12 and A come by value because formmo_ overwrites S12
  // with P.
  const int64_t lwork = ov::scf::formmo_work_words(n, m) + spare;
  std::vector<double> work(static_cast<size_t>(std::max<int64_t>(lwork, 1)));
  ov::testing::CapturedOutput out;
  formmo_(m, n, np, A.data(), S12.data(), S.data(), work.data(), lwork, p.C.data(), p.flag);
  p.text = out.text();
  return p;
}

// Density of the first m columns of an n x n matrix.
std::vector<double> density(const std::vector<double>& C, int n, int m) {
  // No factor of 2 for double occupation. The sum depends only on the space spanned when the
  // columns are orthonormal, which is why it can compare two different sets of orbitals.
  std::vector<double> D(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < m; ++k) D[i + n * j] += C[i + n * k] * C[j + n * k];
  return D;
}

TEST(Projection, OntoItsOwnBasisGivesTheOrthonormalisedOccupiedSpace) {
  const scf_testing::AoFixture ao = scf_testing::read_ao_fixture("water_sto3g");
  std::vector<double> S(49);
  expand_(7, ao.S.data(), S.data());
  // Orthonormal orbitals O (Loewdin: columns of S^(-1/2)), then mixed by an
  // upper triangle so they are neither normalised nor orthogonal.
  std::vector<double> Sw = S, eig(7), X(49, 0.0);
  ssqeig_ab_(7, Sw.data(), eig.data());
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j)
      for (int k = 0; k < 7; ++k) X[i + 7 * j] += Sw[i + 7 * k] * Sw[j + 7 * k] / std::sqrt(eig[k]);
  std::vector<double> A(49, 0.0);
  for (int j = 0; j < 7; ++j)
    for (int l = 0; l <= j; ++l)
      for (int i = 0; i < 7; ++i) A[i + 7 * j] += X[i + 7 * l] * (l == j ? 2.0 : 0.3);
  // The mixed overlap of a basis with itself is S, so P = S^(-1) S A gives back A and just the
  // orthonormalisation remains.
  const Projection p = project(4, 7, 7, A, S, S);
  EXPECT_EQ(p.flag, 0);
  EXPECT_EQ(p.text, "");
  const std::vector<double> D = density(p.C, 7, 4), D0 = density(X, 7, 4);
  for (int k = 0; k < 49; ++k) EXPECT_NEAR(D[k], D0[k], 1e-10);
  // Columns 5 to 7 start at offset 4 x 7 and must be exact zeros, not small numbers.
  for (int k = 4 * 7; k < 49; ++k) EXPECT_EQ(p.C[k], 0.0);
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      double csc = 0.0;
      for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) csc += p.C[i + 7 * a] * S[i + 7 * j] * p.C[j + 7 * b];
      // C^T S C over the four occupied columns: orthonormal in the metric of the basis, not as
      // plain vectors.
      EXPECT_NEAR(csc, a == b ? 1.0 : 0.0, 1e-12);
    }
}

TEST(Projection, FailuresAndTheEmptySpin) {
  const scf_testing::AoFixture ao = scf_testing::read_ao_fixture("water_sto3g");
  std::vector<double> S(49), A(49, 0.0);
  expand_(7, ao.S.data(), S.data());
  for (int k = 0; k < 7; ++k) A[k + 7 * k] = 1.0;

  // No electrons of this spin: zero columns and no orthogonaliser.
  const Projection none = project(0, 7, 7, A, S, S);
  EXPECT_EQ(none.flag, 0);
  EXPECT_EQ(none.text, "");
  for (double c : none.C) EXPECT_EQ(c, 0.0);

  // Two equal orbitals: formv_ reports the dependence.
  std::vector<double> twice = A;
  // Copies column 1 into column 2. The 2 x 2 matrix P^T S P then has four equal elements and no
  // inverse square root.
  for (int i = 0; i < 7; ++i) twice[i + 7] = twice[i];
  const Projection dep = project(2, 7, 7, twice, S, S);
  EXPECT_EQ(dep.flag, 1);
  EXPECT_EQ(dep.text, "\n  Numerical instability detected in FORMV: \n");

  // A singular current overlap: two equal rows and columns.
  std::vector<double> Ssing = S;
  // The column is copied first and the row second, so the corner element is also consistent and
  // rows 6 and 7 come out identical.
  for (int i = 0; i < 7; ++i) Ssing[i + 7 * 6] = Ssing[i + 7 * 5];
  for (int j = 0; j < 7; ++j) Ssing[6 + 7 * j] = Ssing[5 + 7 * j];
  const Projection sing = project(2, 7, 7, A, S, Ssing);
  EXPECT_EQ(sing.flag, 1);
  EXPECT_EQ(sing.text, "");  // minv_ stops on its zero pivot, before formv_

  // One word short of the work it needs.
  std::string text;
  // For n = 7 and m = 3 the need is 77 words and 76 are declared. The array itself has all 77, so
  // only the stated length is short.
  const int64_t need = ov::scf::formmo_work_words(7, 3);
  std::vector<double> work(static_cast<size_t>(need)), C(49), S12 = S;
  int32_t flag = -1;
  const int32_t code = scf_testing::exit_code_of(
      [&] { formmo_(3, 7, 7, A.data(), S12.data(), S.data(), work.data(), need - 1, C.data(), flag); }, &text);
  EXPECT_EQ(code, 9);
  EXPECT_TRUE(contains(text, "Insufficient scratch space")) << text;
  // The counterpart of the failing call: the same projection with exactly the needed length goes
  // through, so the limit is tight from both sides.
  EXPECT_EQ(project(3, 7, 7, A, S, S, 0).flag, 0);
}

}  // namespace
