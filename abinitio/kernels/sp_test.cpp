#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/kernels/spkernels.h"

using ov::oracle::Shell;

namespace {

using Vec = std::array<double, 3>;

// Shell types (A, B, C, D) of classes 1-6 and their block sizes.
constexpr int kTypes[7][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1},
                              {0, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
constexpr int kSize[7] = {0, 1, 4, 16, 16, 64, 256};

struct Contraction {
  std::vector<double> exps, cs, cp;
};

// One, two and three primitives, with negative s and p coefficients.
const Contraction kOne = {{1.3}, {0.7}, {-0.9}};
const Contraction kTwo = {{2.5, 0.45}, {-0.35, 0.8}, {0.6, -0.5}};
const Contraction kThree = {{6.1, 1.2, 0.3}, {0.2, -0.55, 0.9}, {-0.15, 0.7, 0.45}};

Shell make_shell(int type, const Contraction& c, double scale, const Vec& centre, int atom) {
  Shell s;
  s.type = type;
  s.atom = atom;
  s.centre = centre;
  for (double e : c.exps) s.exps.push_back(e * scale);
  s.cs = c.cs;
  s.cp = type == 1 ? c.cp : std::vector<double>(c.exps.size(), 0.0);
  s.cd.assign(c.exps.size(), 0.0);
  return s;
}

// The engine's view of four shells: exgen_ tables and the quartet's frame.
struct Quartet {
  std::array<Shell, 4> shells;
  std::vector<double> exps, K, coef;
  std::vector<int32_t> atoms, offsets;
  std::vector<int32_t> first;  // first primitive (0-based) of each shell in EXX / coef
  double rab, rab2, rcd, rcd2, cosg, sing, G[9], xc, yc, zc;

  // same_ab: A and B are one shell (shell B is not added to the basis).
  Quartet(const std::array<Shell, 4>& s, bool same_ab = false) : shells(s) {
    std::vector<Shell> basis;
    std::vector<ov::oracle::Atom> atom_list;
    std::vector<int> index(4);
    for (int x = 0; x < 4; ++x) {
      if (same_ab && x == 1) {
        index[1] = index[0];
        continue;
      }
      Shell sh = s[x];
      sh.atom = static_cast<int32_t>(basis.size() + 1);
      atom_list.push_back({"X", sh.centre});
      index[x] = static_cast<int>(basis.size());
      basis.push_back(sh);
    }
    const ov::oracle::EngineArrays e = ov::oracle::engine_arrays(basis, atom_list);
    const int32_t nt = e.nprim;
    exps.resize(nt);
    atoms.resize(nt);
    K.resize(static_cast<size_t>(nt) * nt);
    offsets.resize(e.nshell);
    coef.resize(4 * static_cast<size_t>(nt));
    exgen_(e.nshell, e.shell_info.data(), e.nprim, e.EXX.data(), e.CXX.data(), e.natoms, e.coords.data(), exps.data(),
           atoms.data(), nt, K.data(), offsets.data(), coef.data());
    for (int x = 0; x < 4; ++x) first.push_back(offsets[index[x]]);
    frmps_(s[0].centre.data(), s[1].centre.data(), s[2].centre.data(), s[3].centre.data(), rab, rab2, rcd, rcd2, cosg,
           sing, G, xc, yc, zc);
  }

  int32_t n(int x) const { return static_cast<int32_t>(shells[x].exps.size()); }
  const double* e(int x) const { return exps.data() + first[x]; }
  const double* c(int x) const { return coef.data() + 4 * first[x]; }
  int32_t ld() const { return static_cast<int32_t>(exps.size()); }

  // centres: pass the shells' centres beside the frame, as the quartet
  // loops do.
  std::vector<double> kernel(int iclass, double weight = 1.0, int32_t flag = 0, double tau = 1e-10,
                             double tau2 = 1e-11, bool centres = true) const {
    std::vector<double> b(kSize[iclass], std::numeric_limits<double>::quiet_NaN());
    ov::kernels::AxisFrame f;
    f.rab = rab, f.rab2 = rab2, f.rcd = rcd, f.rcd2 = rcd2, f.cosg = cosg, f.sing = sing;
    std::copy(G, G + 9, f.G);
    f.xc = xc, f.yc = yc, f.zc = zc;
    ov::kernels::QuartetArgs a;
    ov::kernels::ShellArg* sh[4] = {&a.A, &a.B, &a.C, &a.D};
    for (int x = 0; x < 4; ++x) *sh[x] = {n(x), e(x), c(x), first[x]};
    if (centres) {
      a.RA = shells[0].centre.data(), a.RB = shells[1].centre.data();
      a.RC = shells[2].centre.data(), a.RD = shells[3].centre.data();
    }
    a.frame = &f;
    a.weight = weight;
    a.ld = ld();
    a.pairs = K.data();
    a.tau = tau;
    a.tau2 = tau2;
    a.same_ab = (flag & 1) != 0;
    ov::kernels::Workspace work;
    const auto F = [&](auto fn) { fn(b.data(), a, work); };
    switch (iclass) {
      case 1:
        F(sx0000_);
        break;
      case 2:
        F(sx0001_);
        break;
      case 3:
        F(sx0011_);
        break;
      case 4:
        F(sx0101_);
        break;
      case 5:
        F(sx0111_);
        break;
      case 6:
        F(sx1111_);
        break;
    }
    return b;
  }

  std::vector<double> oracle() const {
    return ov::oracle::eri_block(shells[0], shells[1], shells[2], shells[3], ov::oracle::Layout::d_fastest);
  }
};

double largest(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Largest difference relative to the reference block's largest element.
double relative_error(const std::vector<double>& got, const std::vector<double>& want) {
  double d = 0;
  for (size_t i = 0; i < want.size(); ++i) d = std::max(d, std::fabs(got[i] - want[i]));
  return d / largest(want);
}

struct Geometry {
  const char* name;
  Vec A, B, C, D;
};

// Centres in bohr.  Axis: (1, 1, 1)/sqrt 3 from (0.2, -0.1, 0.3); the plane
// is spanned by (1, 0, -1) and (0.3, 1, 0.2) through (0.2, -0.1, 0.3).
const Geometry kGeometries[] = {
    {"general", {0.1, -0.2, 0.3}, {0.9, 0.5, -0.4}, {-0.6, 1.1, 0.8}, {0.4, -0.7, 1.5}},
    {"A = B", {0.1, -0.2, 0.3}, {0.1, -0.2, 0.3}, {-0.6, 1.1, 0.8}, {0.4, -0.7, 1.5}},
    {"C = D", {0.1, -0.2, 0.3}, {0.9, 0.5, -0.4}, {-0.6, 1.1, 0.8}, {-0.6, 1.1, 0.8}},
    {"A = B, C = D", {0.1, -0.2, 0.3}, {0.1, -0.2, 0.3}, {-0.6, 1.1, 0.8}, {-0.6, 1.1, 0.8}},
    {"all equal", {0.3, 0.2, -0.1}, {0.3, 0.2, -0.1}, {0.3, 0.2, -0.1}, {0.3, 0.2, -0.1}},
    {"A = C", {0.1, -0.2, 0.3}, {0.9, 0.5, -0.4}, {0.1, -0.2, 0.3}, {0.4, -0.7, 1.5}},
    {"coplanar", {0.2, -0.1, 0.3}, {1.2, -0.1, -0.7}, {0.5, 0.9, 0.5}, {-0.4, -0.3, 0.8}},
    {"collinear", {0.2, -0.1, 0.3}, {0.9, 0.6, 1.0}, {-0.5, -0.8, -0.4}, {1.7, 1.4, 1.8}},
    {"CD parallel to AB", {0.1, -0.2, 0.3}, {0.9, 0.5, -0.4}, {-0.6, 1.1, 0.8}, {0.2, 1.8, 0.1}},
    {"Q on the AB axis", {0.2, -0.1, 0.3}, {0.9, 0.6, 1.0}, {1.5, 1.2, 1.6}, {1.5, 1.2, 1.6}},
    {"T >= 20", {0.1, -0.2, 0.3}, {0.5, 0.1, 0.1}, {6.5, 5.2, -4.1}, {7.3, 4.6, -3.5}},
};

// Primitive counts of A, B, C, D in the two contraction patterns.
const Contraction* const kPatterns[2][4] = {{&kThree, &kTwo, &kOne, &kThree}, {&kTwo, &kThree, &kThree, &kOne}};
const double kScales[4] = {1.0, 0.8, 1.25, 0.65};

Quartet make_quartet(int iclass, const Geometry& g, int pattern) {
  const Vec centres[4] = {g.A, g.B, g.C, g.D};
  std::array<Shell, 4> s;
  for (int x = 0; x < 4; ++x)
    s[x] = make_shell(kTypes[iclass][x], *kPatterns[pattern][x], kScales[x], centres[x], x + 1);
  return Quartet(s);
}

class SxKernelsEnv : public ::testing::Environment {
 public:
  void SetUp() override { sfsmalli_(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SxKernelsEnv);

}  // namespace

TEST(sxkernelsOracle, EveryClassGeometryAndContraction) {
  for (int iclass = 1; iclass <= 6; ++iclass)
    for (const Geometry& g : kGeometries)
      for (int pattern = 0; pattern < 2; ++pattern) {
        SCOPED_TRACE("class " + std::to_string(iclass) + ", " + g.name + ", pattern " + std::to_string(pattern));
        const Quartet q = make_quartet(iclass, g, pattern);
        const auto want = q.oracle();
        const auto got = q.kernel(iclass);
        EXPECT_LT(relative_error(got, want), 5e-10);
      }
}

TEST(sxkernelsOracle, GeometriesReachTheirSpecialCases) {
  // The table above is only as good as its geometries: check that they give
  // the frames they are named after.
  const auto frame = [](const char* name) {
    for (const Geometry& g : kGeometries)
      if (std::string(g.name) == name) return make_quartet(6, g, 0);
    throw std::runtime_error(name);
  };
  EXPECT_EQ(frame("coplanar").yc, 0.0);
  EXPECT_EQ(frame("collinear").sing, 0.0);
  EXPECT_EQ(frame("CD parallel to AB").sing, 0.0);
  EXPECT_NE(frame("CD parallel to AB").xc, 0.0);
  const Quartet axis = frame("Q on the AB axis");
  EXPECT_LT(std::hypot(axis.xc, axis.yc), 1e-12);
  EXPECT_EQ(axis.rcd, 0.0);
  // Smallest T of the far case, r |PQ|^2 from the smallest exponents, with
  // |PQ| at least the 8.9 bohr between the segments AB and CD.
  for (int pattern = 0; pattern < 2; ++pattern) {
    const Quartet far = make_quartet(6, kGeometries[10], pattern);
    double least[4];
    for (int x = 0; x < 4; ++x) least[x] = *std::min_element(far.shells[x].exps.begin(), far.shells[x].exps.end());
    const double p = least[0] + least[1], q = least[2] + least[3];
    EXPECT_GT(p * q / (p + q) * 8.9 * 8.9, 20.0);
  }
}

TEST(sxkernelsOracle, SevenPrimitiveShellsOnBothSides) {
  // 49 surviving pairs in each pair list of (sp sp|sp sp).
  Contraction seven;
  for (int k = 0; k < 7; ++k) {
    seven.exps.push_back(0.2 * std::pow(2.1, k));
    seven.cs.push_back((k % 2 ? -0.3 : 0.4) + 0.05 * k);
    seven.cp.push_back((k % 3 ? 0.35 : -0.25) - 0.03 * k);
  }
  const Geometry& g = kGeometries[0];
  const Quartet q({make_shell(1, seven, 1.0, g.A, 1), make_shell(1, seven, 0.9, g.B, 2),
                   make_shell(1, seven, 1.1, g.C, 3), make_shell(1, seven, 0.75, g.D, 4)});
  EXPECT_LT(relative_error(q.kernel(6), q.oracle()), 5e-10);
}

TEST(sxkernelsRules, WeightScalesTheWholeBlock) {
  for (int iclass = 1; iclass <= 6; ++iclass) {
    SCOPED_TRACE(iclass);
    const Quartet q = make_quartet(iclass, kGeometries[0], 0);
    const auto one = q.kernel(iclass, 1.0);
    const auto quarter = q.kernel(iclass, 0.25);
    double d = 0;
    for (size_t i = 0; i < one.size(); ++i) d = std::max(d, std::fabs(quarter[i] - 0.25 * one[i]));
    EXPECT_LE(d, 1e-15 * largest(one));
  }
}

TEST(sxkernelsRules, SameShellFlagRunsTheBraTriangle) {
  // A and B one shell of three primitives: the triangle with doubled
  // off-diagonal pairs gives the full square's block.
  const Geometry& g = kGeometries[0];
  for (int iclass : {2, 3}) {
    SCOPED_TRACE(iclass);
    const Shell s = make_shell(0, kThree, 1.0, g.A, 1);
    const Quartet q({s, s, make_shell(kTypes[iclass][2], kTwo, 1.25, g.C, 2), make_shell(1, kThree, 0.65, g.D, 3)},
                    true);
    const auto square = q.kernel(iclass, 1.0, 0);
    for (int32_t flag : {-1, 1}) {
      const auto triangle = q.kernel(iclass, 1.0, flag);
      double d = 0;
      for (size_t i = 0; i < square.size(); ++i) d = std::max(d, std::fabs(triangle[i] - square[i]));
      EXPECT_LE(d, 1e-14 * largest(square));
    }
    EXPECT_LT(relative_error(square, q.oracle()), 5e-10);
  }
}

TEST(sxkernelsRules, NoSurvivingPairGivesZeros) {
  // Class 1: A and B 12 bohr apart, so |c c K/p| <= 1e-10 for every bra pair
  // (K <= exp(-0.54 * 0.26 / 0.8 * 144) ~ 1e-11); the exact block is tiny but
  // not zero.
  const Contraction two = {{0.54, 0.9}, {0.8, 0.6}, {0, 0}};
  const Quartet far({make_shell(0, two, 1.0, {0, 0, 0}, 1), make_shell(0, two, 0.48, {12, 0, 0}, 2),
                     make_shell(0, kTwo, 1.0, {0.5, 0.5, 0}, 3), make_shell(0, kOne, 1.0, {0, 0.7, 0.2}, 4)});
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y) {
      const double E = far.K[(far.first[0] + x) + far.ld() * (far.first[1] + y)] / (far.e(0)[x] + far.e(1)[y]);
      ASSERT_LE(std::fabs(far.c(0)[4 * x] * far.c(1)[4 * y] * E), 1e-10);
    }
  EXPECT_EQ(far.kernel(1)[0], 0.0);
  EXPECT_NE(far.oracle()[0], 0.0);

  // Class 6 with unit coefficients and weight 1e-16: every pair passes its
  // pair test, every bra-ket combination fails the quartet test.
  const Contraction unit = {{0.9, 0.3}, {1.0, 1.0}, {1.0, 1.0}};
  std::array<Shell, 4> s;
  const Geometry& g = kGeometries[0];
  const Vec centres[4] = {g.A, g.B, g.C, g.D};
  for (int x = 0; x < 4; ++x) s[x] = make_shell(1, unit, kScales[x], centres[x], x + 1);
  const Quartet q(s);
  for (int pair = 0; pair < 2; ++pair)
    for (int x = 0; x < 2; ++x)
      for (int y = 0; y < 2; ++y) {
        const int P = 2 * pair, Q = 2 * pair + 1;
        ASSERT_GT(q.K[(q.first[P] + x) + q.ld() * (q.first[Q] + y)] / (q.e(P)[x] + q.e(Q)[y]), 1e-10);
      }
  for (double v : q.kernel(6, 1e-16)) EXPECT_EQ(v, 0.0);
  EXPECT_GT(largest(q.kernel(6, 1.0)), 0.1);

  // A shell without primitives.
  Quartet empty = make_quartet(4, g, 0);
  empty.shells[2].exps.clear();
  for (double v : empty.kernel(4)) EXPECT_EQ(v, 0.0);
}

TEST(sxkernelsRules, FirstAndLastElementOfTheLargestBlock) {
  // One primitive per shell: element 0 is (ss|ss) and 255 is (zz|zz), each
  // with its coefficients c_s^4 and c_p^4.
  const Contraction one = {{0.8}, {0.6}, {-0.7}};
  const Geometry& g = kGeometries[0];
  const Vec centres[4] = {g.A, g.B, g.C, g.D};
  std::array<Shell, 4> s;
  for (int x = 0; x < 4; ++x) s[x] = make_shell(1, one, kScales[x], centres[x], x + 1);
  const Quartet q(s);
  const auto block = q.kernel(6);
  const int s0[3] = {0, 0, 0}, z[3] = {0, 0, 1};
  const auto prim = [&](const int* l) {
    return static_cast<double>(ov::oracle::primitive_eri(s[0].exps[0], g.A.data(), l, s[1].exps[0], g.B.data(), l,
                                                         s[2].exps[0], g.C.data(), l, s[3].exps[0], g.D.data(), l));
  };
  EXPECT_NEAR(block[0], std::pow(0.6, 4) * prim(s0), 5e-10 * std::fabs(block[0]));
  EXPECT_NEAR(block[255], std::pow(-0.7, 4) * prim(z), 5e-10 * std::fabs(block[255]));
}

TEST(sxkernelsOracle, ShellsJustOffAPlane) {
  // A, B, C, D in the plane z = 0, then moved off it by delta along z.
  // frmps_ sets a local y of C up to 1e-4 to 0; before the kernels took the
  // unsnapped value from the centres this table measured, largest over
  // classes 2-6, 1.8e-5 (C and D moved, delta 1e-4), 1.5e-7 (D, 1e-6),
  // 2.4e-6 (C, 1e-4) and 1.3e-5 (B, 1e-4); (s s|s s) 1.2e-9.
  // The frame's own cleaning of AB and CD components below 2e-7 stays: it
  // moves a centre by up to 2e-7 bohr, and at delta 1e-8 the table measures
  // 7.5e-9 (C or D moved) and 5.2e-9 (B moved), so those rows are held to
  // delta itself.
  struct Row {
    const char* name;
    bool A, B, C, D;
  };
  const Row rows[] = {{"C and D", false, false, true, true},
                      {"C", false, false, true, false},
                      {"D", false, false, false, true},
                      {"B", false, true, false, false},
                      {"A", true, false, false, false}};
  // In the second plane CD is parallel to AB, so moving D (or A, B, C
  // alone) tilts one pair by delta / 1.118 rad, which frmps_ takes as
  // parallel below 1.4e-5 rad; before the kernels turned the frame onto the
  // true CD this measured 9.0e-7 at delta 1e-6 and 9.0e-9 at 1e-8.
  const Geometry planes[] = {
      {"plane", {0.2, -0.1, 0.0}, {1.2, 0.4, 0.0}, {0.5, 0.9, 0.0}, {-0.4, -0.3, 0.0}},
      {"plane, CD parallel to AB", {0.2, -0.1, 0.0}, {1.2, 0.4, 0.0}, {0.5, 0.9, 0.0}, {1.5, 1.4, 0.0}}};
  for (const Geometry& plane : planes)
    for (const Row& row : rows)
      for (double delta : {0.0, 1e-8, 1e-6, 1e-4, 1e-2}) {
        Geometry g = plane;
        g.A[2] += row.A ? delta : 0.0;
        g.B[2] += row.B ? delta : 0.0;
        g.C[2] += row.C ? delta : 0.0;
        g.D[2] += row.D ? delta : 0.0;
        // Moving C and D together keeps every AB and CD component.
        const bool cleaned = delta > 0.0 && delta < 2e-7 && !(row.C && row.D);
        // A tilt of 9e-5 rad is past frmps_'s parallel test, and its |AB x CD|
        // from the difference |AB|^2 |CD|^2 - (AB.CD)^2 keeps 8 digits there:
        // measured 2.1e-9.
        const bool tilted = &plane != &planes[0] && delta == 1e-4 && !(row.C && row.D);
        for (int iclass = 1; iclass <= 6; ++iclass)
          for (int pattern = 0; pattern < 2; ++pattern) {
            SCOPED_TRACE(std::string(plane.name) + ": " + row.name + " moved by " + std::to_string(delta) + ", class " +
                         std::to_string(iclass) + ", pattern " + std::to_string(pattern));
            const Quartet q = make_quartet(iclass, g, pattern);
            EXPECT_LT(relative_error(q.kernel(iclass), q.oracle()), cleaned ? delta : tilted ? 5e-9 : 5e-10);
          }
      }
}

TEST(sxkernelsOracle, OnePairEachDerivativeOffThePlane) {
  // (s s|s s) with A = B and C = D, C 5e-5 bohr off the plane y = 0: central
  // differences in C_y (C and D together) of the kernel follow those of the
  // exact integrals.  With y snapped to 0 the kernel's differences were 0
  // for every step up to 5e-5, against a slope of -4.06e-5 (the whole slope
  // lost, whatever the step).  Now the differences agree to 2.2e-5 of the
  // slope at h = 1e-6 (8.9e-10 absolute: the kernel's 1e-11 noise over 2h).
  const Geometry at = {"pair", {0.2, 0.0, 0.1}, {0.2, 0.0, 0.1}, {0.5, 5e-5, 0.9}, {0.5, 5e-5, 0.9}};
  for (double h : {1e-5, 1e-6}) {
    SCOPED_TRACE(h);
    double engine = 0.0, exact = 0.0;
    for (int sign : {1, -1}) {
      Geometry g = at;
      g.C[1] += sign * h;
      g.D[1] += sign * h;
      const Quartet q = make_quartet(1, g, 0);
      engine += sign * q.kernel(1)[0];
      exact += sign * q.oracle()[0];
    }
    ASSERT_NE(exact, 0.0);
    EXPECT_NEAR(engine / (2 * h), exact / (2 * h), 1e-4 * std::fabs(exact / (2 * h)));
  }
}

TEST(sxkernelsRules, CentresLeaveEveryFrameOfTheTableBitIdentical) {
  // The centres only replace a snapped local y of C: every quartet of the
  // table (in-plane ones included) gives the block of the frame alone.
  for (int iclass = 1; iclass <= 6; ++iclass)
    for (const Geometry& g : kGeometries) {
      SCOPED_TRACE("class " + std::to_string(iclass) + ", " + g.name);
      const Quartet q = make_quartet(iclass, g, 0);
      const auto with = q.kernel(iclass, 1.0, 0, 1e-10, 1e-11, true);
      const auto without = q.kernel(iclass, 1.0, 0, 1e-10, 1e-11, false);
      for (size_t i = 0; i < with.size(); ++i) EXPECT_EQ(with[i], without[i]) << i;
    }
}
