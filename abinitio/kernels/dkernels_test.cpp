#include "abinitio/kernels/dkernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/kernels/dkernels_factors.h"
#include "abinitio/kernels/dkernels_testkit.h"

using namespace dtest;

namespace {

using P3 = std::array<double, 3>;

// Scale from the oracle's integrals to a kernel's block: its 2 pi^(5/2) over
// the exact value, times the symmetry weight.
double kernel_scale(Kernel k, double weight = 1.0) { return weight * info(k).constant / kTwoPi52Exact; }

struct Case {
  std::string label;
  Kernel kernel;
  Quartet quartet;
  double tolerance;  // of the block max
  double weight = 1.0;
  Screen screen{};
};

// Single primitives of exponent 1 and unit coefficients, each kernel shell at
// the given centre.
Quartet unit_quartet(Kernel k, const std::array<P3, 4>& at, double exponent = 1.0) {
  std::vector<Shell> s;
  for (int i = 0; i < 4; ++i) s.push_back(unit_shell(info(k).types[i], at[i], {exponent}));
  return Quartet(s, {0, 1, 2, 3});
}

// Random shells of the kernel's types at the given centres with the given
// primitive counts.
Quartet random_quartet(Kernel k, const std::array<P3, 4>& at, const std::array<int, 4>& nprim, Lcg& rng) {
  std::vector<Shell> s;
  for (int i = 0; i < 4; ++i) s.push_back(make_shell(info(k).types[i], at[i], nprim[i], rng));
  return Quartet(s, {0, 1, 2, 3});
}

double tolerance_of(Kernel k, double laboratory) { return k == Kernel::sx2020 ? 2e-6 : laboratory; }

P3 add(P3 a, P3 b, double t = 1.0) { return {a[0] + t * b[0], a[1] + t * b[1], a[2] + t * b[2]}; }

std::vector<Case> oracle_cases() {
  std::vector<Case> cases;
  Lcg rng(12);
  const Kernel all[] = {Kernel::sx2000, Kernel::sx2100, Kernel::sx2020, Kernel::sx2010,
                        Kernel::sx2110, Kernel::sx2011, Kernel::sx2111, Kernel::s2222};
  const Kernel laboratory[] = {Kernel::sx2000, Kernel::sx2100, Kernel::sx2020};
  const Kernel axis[] = {Kernel::sx2010, Kernel::sx2110, Kernel::sx2011, Kernel::sx2111};
  const P3 origin{0, 0, 0}, up{0, 0, 1};

  // T = 1.0, a point of the Rys tables (exponents 1: rho = 1), so the roots
  // carry only the 13 digits of their samples; a kernel holding the other
  // 2 pi^(5/2) is off by 3.4e-8.
  for (Kernel k : all) {
    const double tol = k == Kernel::sx2020 ? 2e-6 : k == Kernel::s2222 ? 1e-10 : 1e-11;
    cases.push_back({std::string(info(k).name) + " one centre, T = 0", k,
                     unit_quartet(k, {origin, origin, origin, origin}), tol});
    cases.push_back({std::string(info(k).name) + " ket 1 bohr up, T = 1", k,
                     unit_quartet(k, {origin, origin, up, up}), tol});
  }

  // Laboratory-frame kernels on two-, three- and four-centre quartets.
  for (Kernel k : laboratory) {
    const P3 a = rng.point(1.2), b = rng.point(1.2), c = rng.point(1.2), d = rng.point(1.2);
    const std::string n = info(k).name;
    const double tol = tolerance_of(k, 2e-8);
    cases.push_back({n + " two centres", k, random_quartet(k, {a, a, b, b}, {2, 1, 3, 1}, rng), tol});
    cases.push_back({n + " two centres crossed", k, random_quartet(k, {a, b, a, b}, {1, 2, 2, 3}, rng), tol});
    cases.push_back({n + " three centres", k, random_quartet(k, {a, b, c, a}, {3, 2, 1, 2}, rng), tol, 0.5});
    cases.push_back({n + " four centres", k, random_quartet(k, {a, b, c, d}, {2, 3, 2, 1}, rng), tol, 2.0});
    cases.push_back({n + " four centres, direct-path screening", k,
                     random_quartet(k, {d, c, b, a}, {1, 2, 1, 3}, rng), tol, 1.0, Screen{0.3, 2.5, 1e-11, 1e-12}});
  }

  // Axis-switch kernels on the frames that take different paths.
  const double tilt_n = std::sqrt(1.0 + 4.0 + 0.49);
  const P3 u{1.0 / tilt_n, 2.0 / tilt_n, -0.7 / tilt_n};  // tilted bra axis
  const P3 v{2.0 / std::sqrt(5.0), -1.0 / std::sqrt(5.0), 0.0};  // perpendicular to u
  const P3 w{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};  // u x v
  const P3 o{0.3, -0.4, 0.2};
  const std::array<P3, 4> general = {rng.point(1.2), rng.point(1.2), rng.point(1.2), rng.point(1.2)};
  struct Geometry {
    std::string name;
    std::array<P3, 4> at;
  };
  std::vector<Geometry> frames = {
      {"general", general},
      {"collinear on a tilted axis", {o, add(o, u, 1.1), add(o, u, -0.6), add(o, u, 2.0)}},
      {"ket centre on the bra axis", {o, add(o, u, 1.2), add(o, u, 1.7), add(o, u, 1.7)}},
      {"ket in a plane through the bra axis, n_x = +1",
       {o, add(o, u, 1.2), add(add(o, u, 0.4), v, 0.9), add(add(o, u, 1.5), v, 1.6)}},
      {"ket in a plane through the bra axis, n_x = -1",
       {o, add(o, u, 1.2), add(add(o, u, 0.4), v, -1.6), add(add(o, u, 1.5), v, -0.9)}},
      // frmps_ snaps so small a y' of the ket to zero; the block must not move.
      {"ket 5e-5 bohr off the plane through the bra axis",
       {o, add(o, u, 1.2), add(add(add(o, u, 0.4), v, 0.9), w, 5e-5), add(add(add(o, u, 1.5), v, 1.6), w, 5e-5)}},
      {"R1 = R2", {o, o, rng.point(1.2), rng.point(1.2)}},
      {"four coincident centres", {o, o, o, o}},
  };
  for (int r = 1; r <= 3; ++r) {
    const auto m = random_rotation(rng);
    Geometry g{"general, rotation " + std::to_string(r), {}};
    for (int i = 0; i < 4; ++i) g.at[i] = rotate(m, general[i]);
    frames.push_back(g);
  }
  for (Kernel k : axis) {
    Lcg shells(40 + static_cast<int>(k));
    for (const Geometry& g : frames) {
      // The same shells for every geometry, so the rotated cases are one quartet.
      Lcg same = shells;
      cases.push_back({std::string(info(k).name) + " " + g.name, k, random_quartet(k, g.at, {2, 1, 2, 2}, same),
                       2e-8});
    }
  }

  // (dd|dd) on four centres.
  for (int r = 0; r < 3; ++r)
    cases.push_back({"s2222_ four centres " + std::to_string(r), Kernel::s2222,
                     random_quartet(Kernel::s2222, {rng.point(1.2), rng.point(1.2), rng.point(1.2), rng.point(1.2)},
                                    {1 + r, 2, 3 - r, 1}, rng),
                     2e-8, r == 1 ? 0.75 : 1.0});

  // Contractions past six primitives: bra lists beyond 36 pairs and, for the
  // batched kernels, more than 1296 primitive quartets.
  {
    const std::array<P3, 4> at = {rng.point(1.0), rng.point(1.0), rng.point(1.0), rng.point(1.0)};
    cases.push_back(
        {"sx2020_ 7 x 7 bra pairs", Kernel::sx2020, random_quartet(Kernel::sx2020, at, {7, 7, 1, 2}, rng), 2e-6});
    cases.push_back({"sx2010_ 7 primitives on every shell", Kernel::sx2010,
                     random_quartet(Kernel::sx2010, at, {7, 7, 7, 7}, rng), 2e-8});
    cases.push_back({"sx2110_ 7 primitives on every shell", Kernel::sx2110,
                     random_quartet(Kernel::sx2110, at, {7, 7, 7, 7}, rng), 2e-8});
    cases.push_back(
        {"s2222_ 7 x 7 bra pairs", Kernel::s2222, random_quartet(Kernel::s2222, at, {7, 7, 1, 1}, rng), 2e-8});
  }

  // The Rys cutoffs (40.0 for two roots, 60.0 for five): T exactly at the
  // cutoff takes the large-T forms, just below it the tables.
  cases.push_back({"sx2000_ T = 40.0", Kernel::sx2000,
                   unit_quartet(Kernel::sx2000, {origin, origin, P3{6, 2, 0}, P3{6, 2, 0}}), 2e-8});
  cases.push_back({"sx2000_ T just below 40.0", Kernel::sx2000,
                   unit_quartet(Kernel::sx2000, {origin, origin, P3{6, 2 - 1e-7, 0}, P3{6, 2 - 1e-7, 0}}), 2e-8});
  cases.push_back({"s2222_ T = 60.0", Kernel::s2222,
                   unit_quartet(Kernel::s2222, {origin, origin, P3{5, 2, 1}, P3{5, 2, 1}}, 2.0), 2e-8});
  cases.push_back({"s2222_ T just below 60.0", Kernel::s2222,
                   unit_quartet(Kernel::s2222, {origin, origin, P3{5, 2, 1 - 1e-7}, P3{5, 2, 1 - 1e-7}}, 2.0),
                   2e-8});
  return cases;
}

}  // namespace

TEST(dkernels, OneCentreBlocksMatchClosedForms) {
  // Exponent 1, unit coefficients, weight 1, all centres at the origin: the
  // closed forms c pi^(5/2) times the kernel's 2 pi^(5/2) over the exact one.
  const P3 o{0, 0, 0};
  const std::vector<double> b2000 = run(Kernel::sx2000, unit_quartet(Kernel::sx2000, {o, o, o, o}));
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(b2000[c], 0.9111155072848003, 1e-12 * 0.9111155072848003);  // c = 5/96, closed form
  for (int c = 3; c < 6; ++c) EXPECT_EQ(b2000[c], 0.0);                     // odd powers vanish exactly

  const std::vector<double> b2020 = run(Kernel::sx2020, unit_quartet(Kernel::sx2020, {o, o, o, o}));
  EXPECT_NEAR(b2020[0], 0.2232232993, 2e-6 * 0.2232232993);  // (xx s|xx s), c = 49/3840, closed form

  const std::vector<double> b2222 = run(Kernel::s2222, unit_quartet(Kernel::s2222, {o, o, o, o}));
  EXPECT_NEAR(b2222[0], 0.1164214485868775, 1e-10 * 0.1164214485868775);  // (xx xx|xx xx), c = 11449/1720320
  EXPECT_NEAR(b2222[50], 0.02915366347266816,
              1e-10 * 0.02915366347266816);  // (xx yy|zz zz), c = 2867/1720320, closed form
}

TEST(dkernels, BlocksMatchTheOracle) {
  for (const Case& c : oracle_cases()) {
    SCOPED_TRACE(c.label);
    const std::vector<double> got = run(c.kernel, c.quartet, c.weight, {}, c.screen);
    const std::vector<double> ref = reference(c.quartet, kernel_scale(c.kernel, c.weight));
    ASSERT_EQ(got.size(), ref.size());
    ASSERT_GT(block_max(ref), 0.0);
    EXPECT_LE(deviation(got, ref), c.tolerance);
  }
}

TEST(dkernels, ScreeningKeepsAndDropsAtItsThresholds) {
  Lcg rng(5);
  const P3 o{0, 0, 0};
  struct ScreenCase {
    std::string label;
    Kernel kernel;
    Quartet quartet;
    Screen screen;
    std::function<bool(int, int, int, int)> keep;  // primitive quartets the kernel must keep
  };
  const auto all = [](int, int, int, int) { return true; };
  const auto none = [](int, int, int, int) { return false; };
  std::vector<ScreenCase> cases;

  // Exponents 2 and 3 at 5 bohr: mu = 6 x 25 / 5 = 30.0 exactly, which passes.
  const Quartet mu30(
      {unit_shell(2, o, {2.0}), unit_shell(2, {3, 0, 4}, {3.0}), unit_shell(2, o, {1.0}), unit_shell(2, o, {1.5})},
      {0, 1, 2, 3});
  cases.push_back({"s2222_ pair with mu = 30.0 contributes", Kernel::s2222, mu30, {}, all});
  const Quartet mu_above(
      {unit_shell(2, o, {2.0}), unit_shell(2, {3, 0, 4.000000104}, {3.0}), unit_shell(2, o, {1.0}),
       unit_shell(2, o, {1.5})},
      {0, 1, 2, 3});
  cases.push_back({"s2222_ pair with mu = 30.000001 is dropped", Kernel::s2222, mu_above, {}, none});
  // mu = 20 (exponents 1 at sqrt 40) and nu = 12.5 (exponents 1 at 5 bohr)
  // pass alone; together they exceed 30 and only the quartet with the
  // second, small ket exponent (nu ~ 0.25) stays.
  const Quartet sum_above({unit_shell(2, o, {1.0}), unit_shell(2, {6, 0, 2}, {1.0}), unit_shell(2, o, {1.0, 0.01}),
                           unit_shell(2, {3, 0, 4}, {1.0})},
                          {0, 1, 2, 3});
  cases.push_back({"s2222_ quartet with mu + nu above 30 is dropped", Kernel::s2222, sum_above, {},
                   [](int, int, int k, int) { return k == 2; }});

  // sx2000_: a bra pair with |G| x bra factor equal to the pair threshold is
  // dropped; one just above it passes.  The ket pair (coefficients 10) passes.
  {
    Shell d = unit_shell(2, o, {1.3}), s = unit_shell(0, {0.4, 0.1, -0.3}, {0.7});
    Shell k3 = unit_shell(0, {0, 0.5, 0.5}, {0.9}), k4 = unit_shell(0, {0, 0.5, 0.5}, {1.1});
    k3.cs = {10.0};
    k4.cs = {10.0};
    const Quartet q({d, s, k3, k4}, {0, 1, 2, 3});
    const double K = 1.0 * kTwoPi52Single;
    const double G = q.cf(1)[0] * K * q.cf(2)[0] * q.pair_factor(1, 1, 2, 1) / (1.3 + 0.7);
    cases.push_back({"sx2000_ |G| at the pair threshold is dropped", Kernel::sx2000, q,
                     Screen{1.0, 1.0, std::fabs(G), 1e-11}, none});
    cases.push_back({"sx2000_ |G| just above the pair threshold is kept", Kernel::sx2000, q,
                     Screen{1.0, 1.0, std::nextafter(std::fabs(G), 0.0), 1e-11}, all});
    // The quartet test takes the larger of the two factors.
    const double Q = 10.0 * 10.0 * q.pair_factor(3, 1, 4, 1) / (0.9 + 1.1);
    const double f = std::fabs(G * Q * std::sqrt(1.0 / ((1.3 + 0.7) + (0.9 + 1.1))));
    cases.push_back({"sx2000_ quartet test with the larger factor", Kernel::sx2000, q,
                     Screen{1e-3, 1.0, 1e-10, 0.9 * f}, all});
    cases.push_back({"sx2000_ quartet at the quartet threshold is dropped", Kernel::sx2000, q,
                     Screen{1e-3, 1.0, 1e-10, f}, none});
  }

  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<double> got = run(c.kernel, c.quartet, 1.0, {}, c.screen);
    std::vector<double> ref = reference_kept(c.quartet, kernel_scale(c.kernel), c.keep);
    if (ref.empty()) {
      for (double v : got) EXPECT_EQ(v, 0.0);
      continue;
    }
    ASSERT_GT(block_max(ref), 0.0);
    EXPECT_LE(deviation(got, ref), 2e-8);
  }
}

TEST(dkernels, WeightZeroGivesAnAllZeroBlock) {
  Lcg rng(8);
  for (Kernel k : {Kernel::sx2000, Kernel::sx2100, Kernel::sx2020, Kernel::sx2010, Kernel::sx2110, Kernel::sx2011,
                   Kernel::sx2111, Kernel::s2222}) {
    SCOPED_TRACE(info(k).name);
    const Quartet q = random_quartet(k, {rng.point(1), rng.point(1), rng.point(1), rng.point(1)}, {2, 1, 2, 1}, rng);
    for (double v : run(k, q, 0.0)) EXPECT_EQ(v, 0.0);
  }
}

TEST(dkernels, Sx2020SamePairsCopiesItsLowerTriangle) {
  // (A B|A B): kernel shells 1 and 3 are one d shell, 2 and 4 one s shell.
  Lcg rng(21);
  const Quartet q({make_shell(2, {0.2, -0.5, 0.3}, 3, rng), make_shell(0, {-0.6, 0.4, 0.9}, 2, rng)}, {0, 1, 0, 1});
  const std::vector<double> plain = run(Kernel::sx2020, q);
  const std::vector<double> flagged = run(Kernel::sx2020, q, 1.0, Flags{0, 0, -1});
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      EXPECT_EQ(flagged[j + 6 * i], flagged[i + 6 * j]) << i << " " << j;
      if (j <= i) {
        EXPECT_NEAR(flagged[j + 6 * i], plain[j + 6 * i], 1e-14 * std::fabs(plain[j + 6 * i]));
      }
    }
  EXPECT_LE(deviation(plain, reference(q, kernel_scale(Kernel::sx2020))), 2e-6);
}

TEST(dkernels, S2222FlagsGiveTheUnflaggedBlock) {
  Lcg rng(33);
  const Shell a = make_shell(2, {0.1, 0.7, -0.2}, 2, rng), b = make_shell(2, {-0.8, 0.3, 0.4}, 1, rng);
  const Shell c = make_shell(2, {0.5, -0.6, 0.9}, 2, rng);
  for (const FlagCase& fc : flag_cases(a, b, c)) {
    SCOPED_TRACE(fc.label);
    const Quartet q(fc.shells, fc.which);
    const std::vector<double> plain = run(Kernel::s2222, q);
    const std::vector<double> flagged = run(Kernel::s2222, q, 1.0, fc.flags);
    EXPECT_LE(deviation(flagged, plain), fc.tolerance);
    EXPECT_LE(distinct_deviation(flagged, plain, fc.flags), 1e-13);
    EXPECT_LE(deviation(plain, reference(q, kernel_scale(Kernel::s2222))), 2e-8);
  }
}

TEST(dkernels, PreconditionsAreAsserted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Lcg rng(2);
  const Quartet q = random_quartet(Kernel::s2222, {rng.point(1), rng.point(1), rng.point(1), rng.point(1)},
                                   {1, 1, 1, 1}, rng);
  EXPECT_DEBUG_DEATH(run(Kernel::s2222, q, 1.0, Flags{-1, 0, 0}), "fcd set for two different shells");
  EXPECT_DEBUG_DEATH(run(Kernel::s2222, q, 1.0, Flags{0, 0, -1}), "fabcd set for two different shell pairs");
  // The s part of an sp shell is carried as c_s / c_p.
  Quartet sp = random_quartet(Kernel::sx2110, {rng.point(1), rng.point(1), rng.point(1), rng.point(1)},
                              {1, 1, 1, 1}, rng);
  sp.distinct[1].cp[0] = 0.0;
  sp.build();
  EXPECT_DEBUG_DEATH(run(Kernel::sx2110, sp), "sp primitive without a p coefficient");
}

namespace {

// The centred factors against the general ones at k = g = 0: equal bit for
// bit wherever the total power is even, zero elsewhere; each degree has its
// own moment row (a four-point rule of its own width), so a row mixed up
// shows.
template <int N1, int N2, int N3, int N4>
void expect_centred_equals_general(double F, double ve) {
  double rows[9][9];
  const double z[2] = {0.5246476232752904, 1.6506801238857847}, wp[2] = {0.4541241452319315, 0.045875854768068464};
  for (int n = 0; n <= 8; ++n) ov::dkern::rule_moments(0.0, 2, z, wp, 0.3 + 0.17 * n, rows[n]);
  ov::dkern::MomentRows mom{};
  for (int n = 0; n <= 8; ++n) mom.row[n] = rows[n];
  constexpr int kSize = (N1 + 1) * (N2 + 1) * (N3 + 1) * (N4 + 1);
  double general[kSize], centred[kSize];
  ov::dkern::axis_factors<N1, N2, N3, N4>(0.0, 0.0, F, 0.0, 0.0, ve, mom, general);
  ov::dkern::axis_factors_centred<N1, N2, N3, N4>(F, ve, mom, centred);
  int at = 0;
  for (int a1 = 0; a1 <= N1; ++a1)
    for (int a2 = 0; a2 <= N2; ++a2)
      for (int a3 = 0; a3 <= N3; ++a3)
        for (int a4 = 0; a4 <= N4; ++a4, ++at) {
          if ((a1 + a2 + a3 + a4) % 2 == 0) {
            EXPECT_EQ(centred[at], general[at]) << "entry " << at << " F " << F;
            EXPECT_NE(centred[at], 0.0) << "entry " << at;
          } else {
            EXPECT_EQ(general[at], 0.0) << "entry " << at;
            EXPECT_EQ(centred[at], 0.0) << "entry " << at;
          }
        }
}

}  // namespace

TEST(dkernels, CentredFactorsEqualTheGeneralOnesBitForBit) {
  dtest::Lcg rng(29);
  for (int trial = 0; trial < 20; ++trial) {
    const double F = rng.uniform(0.05, 0.95), ve = rng.uniform(0.01, 2.0);
    expect_centred_equals_general<1, 0, 2, 0>(F, ve);
    expect_centred_equals_general<1, 0, 2, 1>(F, ve);
    expect_centred_equals_general<1, 1, 2, 0>(F, ve);
    expect_centred_equals_general<1, 1, 2, 1>(F, ve);
    expect_centred_equals_general<2, 2, 2, 2>(F, ve);
  }
}
