/*
 * Checks the reference integral code from the bottom up: Boys function, blocks over single
 * primitives, basis reading, the full repulsion tensor, then one-electron moments. Small cases use
 * hand-made shells with unit coefficients, so the bare analytic formulas apply without
 * normalisation. Water and hydrogen cases build shells from the fixture basis files and compare
 * with recorded figures. The remaining tests rely on invariance: swapped shells, rotated atoms or
 * a shifted origin must change the result in a known way or not at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/oracle/boys.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/intbase/oracle/oneint.h"

using namespace ov::oracle;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Builds a shell of one unnormalised primitive. Type 1 gets both an s and a p coefficient and so
// has four components. The atom number is 1 whatever the centre, so shells placed apart still
// carry the same one.
Shell primitive_shell(int32_t type, double exponent, std::array<double, 3> centre, int32_t pure = 0) {
  Shell s;
  s.type = type;
  s.pure = pure;
  s.atom = 1;
  s.centre = centre;
  s.exps = {exponent};
  s.cs = {type == 0 || type == 1 ? 1.0 : 0.0};
  s.cp = {type == 1 ? 1.0 : 0.0};
  s.cd = {type == 2 ? 1.0 : 0.0};
  return s;
}

// Water of the reference runs (molecules.h).
std::vector<Atom> water() { return ov::oracle::water_g1(); }

// The allowance shrinks with the expected value. A want of 0 would leave no allowance, so zeros
// are compared directly in the tests.
void expect_relative(double got, double want, double tol) { EXPECT_NEAR(got, want, tol * std::fabs(want)); }

}  // namespace

TEST(OracleBoys, ClosedFormsAndQuadratureFigures) {
  // At T = 0 the integrand is t^(2m), whose integral from 0 to 1 is 1/(2m + 1).
  for (int m = 0; m <= kMaxBoysOrder; ++m) EXPECT_NEAR(static_cast<double>(boys(m, 0)), 1.0 / (2 * m + 1), 1e-16);
  struct Case {
    int m;
    double T, want;
  };
  // sqrt(pi)/2 erf(1) and the F_8 asymptote 15!!/2^9 sqrt(pi/T^17), both
  // closed forms; the rest mpmath 1.2.1 quadrature of t^2m exp(-T t^2) at
  // 30 digits, once by hand.
  const Case cases[] = {
      {0, 1.0, 0.746824132812427025399467436132},
      {0, 19.99, 0.198215925006504044252969871272},
      {5, 19.99, 1.8337526022673967405297702863e-06},
      {8, 7.5, 1.0353366097602990588e-4},
      {8, 30.0, 1.9526884564350918265e-9},
      {4, 49.9, 1.327889087121022027e-7},   // last point of the series
      {4, 50.1, 1.3042008853632077736e-7},  // first point of the recurrence
      {2, 0.001, 0.19985719839755010212},
      {9, 59.9, 7.7629751047435490542e-13},
      {12, 51.0, 3.0943294420895601819e-14},
      {12, 3.25, 0.0020298194707010197854},
      {8, 1e4, 2027025.0 / 512 * std::sqrt(kPi / std::pow(1e4, 17))},
      {8, 2.5e4, 2027025.0 / 512 * std::sqrt(kPi / std::pow(2.5e4, 17))},  // the asymptotic form
      {0, 3.1e6, 0.5 * std::sqrt(kPi / 3.1e6)},
  };
  // The figures run from about 0.7 down to 1e-14, so an absolute tolerance would let the small
  // ones pass with no correct digits.
  for (const Case& c : cases) expect_relative(static_cast<double>(boys(c.m, c.T)), c.want, 1e-14);
}

TEST(OracleEri, OneCentreAndTwoCentreSFunctions) {
  // 2 pi^(5/2) / (p q sqrt(p + q)) with p = q = 2.
  const Shell s = primitive_shell(0, 1.0, {0.3, -0.2, 0.5});
  // A block of four s shells has a single element. Both pairs have exponent sum 1 + 1 = 2, and
  // with one common centre the Boys factor is 1.
  const double one_centre = eri_block(s, s, s, s, Layout::d_fastest)[0];
  EXPECT_NEAR(one_centre, 4.373354581906216, 1e-15);
  EXPECT_NEAR(one_centre, 2 * std::pow(kPi, 2.5) / (2 * 2 * std::sqrt(4.0)), 1e-15);

  // Bra on A, ket on C at distance R: prefactor F_0(alpha R^2) with
  // F_0(T) = sqrt(pi/T) erf(sqrt T) / 2; exponents 0.7 / 1.3 and 0.4 / 2.1.
  const Shell a1 = primitive_shell(0, 0.7, {0, 0, 0}), a2 = primitive_shell(0, 1.3, {0, 0, 0});
  const Shell c1 = primitive_shell(0, 0.4, {1.0, 2.0, -0.5}), c2 = primitive_shell(0, 2.1, {1.0, 2.0, -0.5});
  // The squared distance is 1 + 4 + 0.25 = 5.25, and alpha = 5 / 4.5, so T is about 5.83. Each
  // pair shares a centre, so no Gaussian product prefactor enters.
  const double p = 2.0, q = 2.5, alpha = p * q / (p + q), T = alpha * 5.25;
  const double want =
      2 * std::pow(kPi, 2.5) / (p * q * std::sqrt(p + q)) * 0.5 * std::sqrt(kPi / T) * std::erf(std::sqrt(T));
  expect_relative(eri_block(a1, a2, c1, c2, Layout::d_fastest)[0], want, 1e-14);
}

TEST(OracleEri, BlocksKeepPermutationalSymmetryAndBothLayouts) {
  const Shell A = primitive_shell(1, 0.9, {0.1, 0.2, 0.3});
  const Shell B = primitive_shell(2, 0.6, {-0.7, 0.4, 1.1});
  const Shell C = primitive_shell(0, 1.7, {0.5, -0.9, 0.2});
  const Shell D = primitive_shell(2, 0.45, {1.2, 0.8, -0.6});
  // Component counts of A, B, C, D in that order: sp 4, cartesian d 6, s 1, d 6. They are the
  // strides of the index formulas below and must follow any change of the shell types.
  const int n[4] = {4, 6, 1, 6};
  const auto abcd = eri_block(A, B, C, D, Layout::d_fastest);
  const auto bacd = eri_block(B, A, C, D, Layout::d_fastest);
  const auto cdab = eri_block(C, D, A, B, Layout::d_fastest);
  const auto abdc = eri_block(A, B, D, C, Layout::d_fastest);
  const auto lay2 = eri_block(A, B, C, D, Layout::a_fastest);
  for (int a = 0; a < n[0]; ++a)
    for (int b = 0; b < n[1]; ++b)
      for (int c = 0; c < n[2]; ++c)
        for (int d = 0; d < n[3]; ++d) {
          // The last shell's component runs fastest. For a, b, c, d = 1, 2, 0, 3 the position is
          // ((1*6 + 2)*1 + 0)*6 + 3 = 51, while the block with A and B swapped holds the same
          // integral at ((2*4 + 1)*1 + 0)*6 + 3 = 57.
          const double v = abcd[((a * n[1] + b) * n[2] + c) * n[3] + d];
          EXPECT_NEAR(bacd[((b * n[0] + a) * n[2] + c) * n[3] + d], v, 1e-15);
          EXPECT_NEAR(cdab[((c * n[3] + d) * n[0] + a) * n[1] + b], v, 1e-15);
          EXPECT_NEAR(abdc[((a * n[1] + b) * n[3] + d) * n[2] + c], v, 1e-15);
          // The layout changes where a value is stored and not how it is computed, so equality is
          // exact here, while swapped shells may round differently.
          EXPECT_EQ(lay2[((d * n[2] + c) * n[1] + b) * n[0] + a], v);
        }
}

TEST(OracleBasis, ReadsTheGbsFixtures) {
  const auto o = read_gbs(fixture("6-31gs.gbs"), "O");
  ASSERT_EQ(o.size(), 4u);
  EXPECT_EQ(o[0].kind, "S");
  EXPECT_EQ(o[0].exps.size(), 6u);
  EXPECT_EQ(o[0].exps[0], 5484.6717);
  EXPECT_EQ(o[1].kind, "SP");
  EXPECT_EQ(o[1].c2[2], 0.7271586);
  EXPECT_EQ(o[3].kind, "D");
  EXPECT_EQ(o[3].exps[0], 0.8);
  const auto h = read_gbs(fixture("sto-3g.gbs"), "H");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].c1[1], 0.53532814);
  // An element without an entry must raise an error; an empty list would silently drop its
  // functions.
  EXPECT_THROW(read_gbs(fixture("sto-3g.gbs"), "C"), std::runtime_error);
}

TEST(OracleBasis, EngineArraysOfWater) {
  const auto atoms = water();
  const auto shells = make_basis(atoms, fixture("6-31gs.gbs"), true);
  const EngineArrays e = engine_arrays(shells, atoms);
  // Oxygen brings 4 shells with 6 + 3 + 1 + 1 = 11 primitives, and each hydrogen 2 shells with 3 +
  // 1 = 4, which makes 8 shells and 19 primitives.
  EXPECT_EQ(e.nshell, 8);
  EXPECT_EQ(e.nprim, 19);
  // Five words per shell: type, primitive count, first primitive (1-based), atom (1-based), pure
  // mark. The third word is the running sum of the counts plus one: 1, 7, 10, 11, 12, 15, 16, 19.
  EXPECT_EQ(e.shell_info, (std::vector<int32_t>{0, 6, 1,  1, 0, 1, 3, 7,  1, 0, 1, 1, 10, 1, 0, 2, 1, 11, 1, 1,
                                                0, 3, 12, 2, 0, 0, 1, 15, 2, 0, 0, 3, 16, 3, 0, 0, 1, 19, 3, 0}));
  ASSERT_EQ(e.CXX.size(), 76u);
  // The d primitive (11) has only slot 3; the first sp primitive (7) s and p.
  EXPECT_EQ(e.CXX[4 * 10 + 0], 0.0);
  // Primitive 11 starts at 4 * 10 because the array is 0-based with four slots per primitive.
  EXPECT_GT(e.CXX[4 * 10 + 2], 0.0);
  EXPECT_LT(e.CXX[4 * 6 + 0], 0.0);
  EXPECT_GT(e.CXX[4 * 6 + 1], 0.0);
  for (int k = 0; k < 19; ++k) EXPECT_EQ(e.CXX[4 * k + 3], 0.0);
  EXPECT_EQ(e.EXX[10], 0.8);
  EXPECT_EQ(e.coords[3], 1.43);
}

TEST(OracleTensor, HydrogenMoleculeInSto3g) {
  const std::vector<Atom> h2 = {{"H", {0, 0, 0}}, {"H", {0, 0, 1.4}}};
  const Tensor t = eri_tensor(make_basis(h2, fixture("sto-3g.gbs"), false));
  ASSERT_EQ(t.nbf, 2);
  // Debian psi4 1.3.2, mints.ao_eri (testdata/psi4_figures.py); the textbook
  // figures (Szabo and Ostlund, Modern Quantum Chemistry, ch. 3) are 0.7746,
  // 0.5697, 0.4441, 0.2970.
  EXPECT_NEAR(t.at(0, 0, 0, 0), 0.774605943919898, 1e-11);
  // With two equivalent s functions the 16 elements reduce to four distinct values, so these four
  // checks cover the tensor as far as its symmetry holds.
  EXPECT_NEAR(t.at(0, 0, 1, 1), 0.569675925603744, 1e-11);
  EXPECT_NEAR(t.at(1, 0, 0, 0), 0.444107658031960, 1e-11);
  EXPECT_NEAR(t.at(1, 0, 1, 0), 0.297028540276932, 1e-11);
}

TEST(OracleTensor, WaterSumsInCartesianAndPureD) {
  // Debian psi4 1.3.2 ao_eri over functions scaled to unit self-overlap
  // (testdata/psi4_figures.py).
  struct Case {
    bool pure;
    int32_t nbf;
    double J, K, F;
  };
  // Cartesian water has 1 + 4 + 4 + 6 = 15 functions on oxygen and 2 on each hydrogen, 19 in
  // total; five pure d functions instead of six give 18.
  const Case cases[] = {{false, 19, 220.569016188276180, 46.847896677161330, 645.917794488313348},
                        {true, 18, 198.226159975623744, 38.256082203997558, 383.077193306978813}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pure ? "pure" : "cartesian");
    const Tensor t = eri_tensor(make_basis(water(), fixture("6-31gs.gbs"), c.pure));
    ASSERT_EQ(t.nbf, c.nbf);
    const Sums s = sums(t);
    expect_relative(s.J, c.J, 1e-10);
    expect_relative(s.K, c.K, 1e-10);
    expect_relative(s.F, c.F, 1e-10);
    // Sums taken through the supermatrix must reach the same figures as those taken directly from
    // the tensor.
    const Sums m = sums(t.nbf, supermatrix(t));
    expect_relative(m.J, c.J, 1e-10);
    expect_relative(m.K, c.K, 1e-10);
    expect_relative(m.F, c.F, 1e-10);
  }
}

TEST(OracleTensor, PureSumsSurviveARotation) {
  // Rotation by 0.7 rad about (1, 2, 3)/sqrt(14) (Rodrigues), then a shift.
  const double n[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
  const double c = std::cos(0.7), s = std::sin(0.7);
  double R[3][3];
  // This loop gives the symmetric part, cos on the diagonal plus (1 - cos) n n^T. The six lines
  // after it add the antisymmetric sin part.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = (i == j ? c : 0) + (1 - c) * n[i] * n[j];
  R[0][1] -= s * n[2];
  R[0][2] += s * n[1];
  R[1][0] += s * n[2];
  R[1][2] -= s * n[0];
  R[2][0] -= s * n[1];
  R[2][1] += s * n[0];
  auto atoms = water();
  for (auto& a : atoms) {
    // The copy is needed because the loop overwrites the coordinates one by one while later rows
    // still read the old ones.
    const auto x = a.xyz;
    for (int i = 0; i < 3; ++i) a.xyz[i] = R[i][0] * x[0] + R[i][1] * x[1] + R[i][2] * x[2] + 0.25 * (i + 1);
  }
  // Rotation mixes normalised pure d functions by an orthogonal matrix. Unit-scaled cartesian ones
  // do not transform that way, since xx and yy overlap, so the pure set is used.
  const Sums r = sums(eri_tensor(make_basis(atoms, fixture("6-31gs.gbs"), true)));
  expect_relative(r.J, 198.226159975623744, 1e-10);
  expect_relative(r.K, 38.256082203997558, 1e-10);
  expect_relative(r.F, 383.077193306978813, 1e-10);
}

TEST(OracleOneElectron, FirstMomentsClosedFormsAndShift) {
  // s and p_z primitives (coefficient 1) at the origin, exponent a:
  // <s|z|p_z> = int z^2 exp(-2a r^2) = (pi/2a)^(3/2) / (4a); an s at A has
  // <s|x_d|s> = A_d <s|s>.
  const double a = 0.7;
  const std::vector<Shell> sp = {primitive_shell(1, a, {0, 0, 0})};
  // Empty charges mean no nuclei: V stays zero and the coordinates are not read.
  const OneElectron m = one_electron(sp, {}, {});
  ASSERT_EQ(m.n, 4);
  expect_relative(m.Mz[0 * 4 + 3], std::pow(kPi / (2 * a), 1.5) / (4 * a), 1e-14);
  // The x factor <s|p_x> vanishes by parity, exactly so because both functions sit at the origin.
  EXPECT_EQ(m.Mz[0 * 4 + 1], 0.0);
  const std::vector<Shell> s = {primitive_shell(0, a, {0.3, -0.4, 1.2})};
  const OneElectron ms = one_electron(s, {}, {});
  expect_relative(ms.Mx[0], 0.3 * ms.S[0], 1e-14);
  expect_relative(ms.My[0], -0.4 * ms.S[0], 1e-14);
  expect_relative(ms.Mz[0], 1.2 * ms.S[0], 1e-14);
  // Moving every centre by d along z adds d S to the z moments.
  std::vector<Atom> moved = water();
  for (Atom& at : moved) at.xyz[2] += 0.25;
  const OneElectron w0 = one_electron(make_basis(water(), fixture("6-31gs.gbs"), false), {}, {});
  const OneElectron w1 = one_electron(make_basis(moved, fixture("6-31gs.gbs"), false), {}, {});
  for (size_t k = 0; k < w0.S.size(); ++k) {
    EXPECT_NEAR(w1.Mz[k], w0.Mz[k] + 0.25 * w0.S[k], 1e-12) << k;
    EXPECT_NEAR(w1.Mx[k], w0.Mx[k], 1e-12) << k;
    // With k = i n + j, the index k % n * n + k / n is j n + i, the mirror element: for n = 19, k
    // = 22 is (1, 3) and maps to 58, which is (3, 1).
    EXPECT_EQ(w0.Mx[k], w0.Mx[k % w0.n * w0.n + k / w0.n]);  // symmetric
  }
}
