// Orbital symmetry labels on hand-built shell tables.
//
// References: the transformation properties of s, p and d functions in the
// textbook character tables (Cotton, Appendix), read with the label rows of
// the integer tables.  For water, whose molecular plane is x = 0 in the
// standard orientation and whose B1 is +1 on that plane: z, x2, y2, z2 A1;
// xy A2; y and yz B1; x and xz B2.  NH3 (C3v): z and z2 A1, the pairs (x, y),
// (xz, yz), (x2 - y2, xy) E.  CH4 (Td, with the cube axes of its input
// frame): (x, y, z) and (xy, xz, yz) T2, (z2 - (x2 + y2)/2, x2 - y2) E.  HCN
// (linear): z A1, x E1x, y E1y.  The characters of the l = 2 functions under a
// rotation by phi are 1 + 2 cos(phi) + 2 cos(2 phi), the same for the
// rotation times the inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "abinitio/symmetry/chartab.h"
#include "abinitio/symmetry/symlabel.h"
#include "abinitio/symmetry/tables_test_support.h"

namespace {

using ov::symmetry::kMaxOps;
using ov::symmetry::SymmetryResult;
namespace tmol = ov::symmetry::testmol;

struct Shell {
  int32_t type, atom, pure;
};

struct Basis {
  std::vector<int32_t> info;
  int32_t nbf = 0;
  int32_t nshell() const { return static_cast<int32_t>(info.size() / 5); }
};

Basis basis(const std::vector<Shell>& shells) {
  Basis b;
  int32_t prim = 1;
  for (const Shell& s : shells) {
    b.info.insert(b.info.end(), {s.type, 1, prim, s.atom, s.pure});
    ++prim;
    b.nbf += s.type == 0 ? 1 : s.type == 1 ? (s.pure ? 3 : 4) : (s.pure ? 5 : 6);
  }
  return b;
}

// One orbital: (function, coefficient) pairs, functions numbered from 1.
using Orbital = std::vector<std::pair<int32_t, double>>;

std::vector<std::string> labels_of(const std::string& family, int32_t n, const SymmetryResult& r, int32_t natoms,
                                   const Basis& b, const std::vector<Orbital>& orbitals) {
  std::vector<double> C(static_cast<size_t>(b.nbf * b.nbf), 0.0);
  for (size_t k = 0; k < orbitals.size(); ++k)
    for (const auto& [f, c] : orbitals[k]) C[(f - 1) + b.nbf * k] = c;
  std::vector<int32_t> first(static_cast<size_t>(natoms)), work(static_cast<size_t>(r.nops * b.nbf));
  std::vector<char> labels(static_cast<size_t>(3 * b.nbf), '#');
  getsyml_(natoms, b.nbf, b.nshell(), b.info.data(), r.nops, family.c_str(), n, r.atmap.data(), r.ops.data(),
           first.data(), work.data(), C.data(), labels.data(), 3, 3);
  std::vector<std::string> out;
  for (int32_t k = 0; k < b.nbf; ++k) out.emplace_back(labels.data() + 3 * k, 3);
  return out;
}

std::vector<std::string> labels_of(const SymmetryResult& r, int32_t natoms, const Basis& b,
                                   const std::vector<Orbital>& orbitals) {
  return labels_of(r.family, r.n, r, natoms, b, orbitals);
}

void expect_labels(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  ASSERT_GE(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "orbital " << k + 1;
  // Orbitals without coefficients stay unlabelled.
  for (size_t k = want.size(); k < got.size(); ++k) EXPECT_EQ(got[k], "???") << "orbital " << k + 1;
}

double sign(double v) { return v > 0 ? 1.0 : -1.0; }

TEST(Getsyml, Water) {
  const tmol::Mol m = tmol::water();
  const SymmetryResult r = tmol::symmetry_of(m);
  ASSERT_EQ(r.family, "CNV");
  // O 1s; O 2sp: 2 s, 3 x, 4 y, 5 z; O pure d: 6 z2, 7 x2-y2, 8 xy, 9 xz,
  // 10 yz; 11 H1 s; 12 H2 s.
  const Basis b = basis({{0, 1, 0}, {1, 1, 0}, {2, 1, 1}, {0, 2, 0}, {0, 3, 0}});
  ASSERT_EQ(b.nbf, 12);
  const double s1 = sign(r.xyz[4]), s2 = sign(r.xyz[7]);  // sides of the hydrogens along y
  const std::vector<std::string> got =
      labels_of(r, 3, b,
                {{{2, 0.8}},                                  // O 2s
                 {{4, 0.5}, {11, 0.3 * s1}, {12, 0.3 * s2}},  // O py with H1s - H2s
                 {{3, 0.6}},                                  // O px
                 {{8, 0.7}},                                  // O dxy
                 {{9, 0.7}},                                  // O dxz
                 {{10, 0.7}},                                 // O dyz
                 {{6, 0.7}},                                  // O dz2
                 {{7, 0.7}},                                  // O dx2-y2
                 {{5, 0.4}, {11, 0.3}, {12, 0.3}},            // O pz with H1s + H2s
                 {{11, 0.5}, {12, -0.5}},                     // H1s - H2s alone
                 {{1, 0.05}, {2, 0.09}, {12, -0.099}}});      // nothing of 0.1
  expect_labels(got, {"A1 ", "B1 ", "B2 ", "A2 ", "B2 ", "B1 ", "A1 ", "A1 ", "A1 ", "B1 ", "???"});
}

TEST(Getsyml, AmmoniaDegeneratePairsThroughTheClassSums) {
  const tmol::Mol m = tmol::ammonia();
  const SymmetryResult r = tmol::symmetry_of(m);
  ASSERT_EQ(r.family, "CNV");
  ASSERT_EQ(r.n, 3);
  // N 1s; N 2sp: 2 s, 3 x, 4 y, 5 z; N pure d 6-10; H s 11, 12, 13.
  const Basis b = basis({{0, 1, 0}, {1, 1, 0}, {2, 1, 1}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}});
  // The hydrogen combinations that go like x and like y: the first has no
  // zero ratio (rounded row 1 -1 -1 -1 -1 1 matches nothing before the
  // correction); in the second H1 lies on y = 0 and drops out.
  Orbital hx, hy;
  for (int32_t a = 2; a <= 4; ++a) {
    hx.push_back({9 + a, 0.4 * r.xyz[3 * (a - 1)]});
    if (std::fabs(r.xyz[3 * (a - 1) + 1]) > 1e-6) hy.push_back({9 + a, 0.4 * r.xyz[3 * (a - 1) + 1]});
  }
  ASSERT_EQ(hy.size(), 2u);
  const std::vector<std::string> got = labels_of(
      r, 4, b,
      {{{3, 0.6}}, {{4, 0.6}}, {{5, 0.6}}, {{2, 0.5}, {11, 0.2}, {12, 0.2}, {13, 0.2}}, hx, hy, {{6, 0.7}},
       {{7, 0.7}}, {{8, 0.7}}, {{9, 0.7}}, {{10, 0.7}}});
  expect_labels(got, {"E  ", "E  ", "A1 ", "A1 ", "E  ", "E  ", "A1 ", "E  ", "E  ", "E  ", "E  "});
}

// Coefficients of the Cartesian d functions (xx, yy, zz, xy, xz, yz; the
// mixed ones normalised with sqrt 3) for the quadratic form x^T A x of the
// input frame, with the standard orientation new = Q (x - c).
std::vector<double> cartesian_d(const SymmetryResult& r, const double A[3][3]) {
  // x_in = Q^T x_new: the form in the new frame is Q A Q^T.
  double B[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      B[i][j] = 0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) B[i][j] += r.qrc(i + 1, k + 1) * A[k][l] * r.qrc(j + 1, l + 1);
    }
  const double s3 = std::sqrt(3.0);
  return {B[0][0], B[1][1], B[2][2], 2 * B[0][1] / s3, 2 * B[0][2] / s3, 2 * B[1][2] / s3};
}

TEST(Getsyml, MethaneThroughTheTetrahedralPasses) {
  const tmol::Mol m = tmol::methane();
  const SymmetryResult r = tmol::symmetry_of(m);
  ASSERT_EQ(r.family, "TD ");
  // C 1s; C 2sp 2-5; C Cartesian d 6-11; H s 12-15.
  const Basis b = basis({{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}, {0, 5, 0}});
  auto d_orbital = [&](const double A[3][3]) {
    Orbital o;
    const std::vector<double> c = cartesian_d(r, A);
    for (int i = 0; i < 6; ++i) o.push_back({6 + i, 0.5 * c[i]});
    return o;
  };
  // The d forms of the cube frame; the standard orientation puts a
  // threefold axis on z, so their Cartesian functions mix all six
  // components (the test that the image coefficients are taken through the
  // inverse operation: read by rows, the Cartesian matrix of W leaves the
  // two E forms without a label).
  const double z2[3][3] = {{-0.5, 0, 0}, {0, -0.5, 0}, {0, 0, 1}};
  const double x2y2[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 0}};
  const double xy[3][3] = {{0, 0.5, 0}, {0.5, 0, 0}, {0, 0, 0}};
  // The hydrogens combined like the input x.
  Orbital hx;
  for (int32_t a = 2; a <= 5; ++a) hx.push_back({10 + a, 0.5 * sign(m.xyz[3 * (a - 1)])});
  const std::vector<std::string> got =
      labels_of(r, 5, b,
                {{{3, 0.6}},
                 {{5, 0.6}},
                 {{2, 0.6}},
                 {{12, 0.3}, {13, 0.3}, {14, 0.3}, {15, 0.3}},
                 hx,
                 d_orbital(z2),
                 d_orbital(x2y2),
                 d_orbital(xy)});
  expect_labels(got, {"T2 ", "T2 ", "A1 ", "A1 ", "T2 ", "E  ", "E  ", "T2 "});
}

TEST(Getsyml, LinearMoleculesUseTheComponentRows) {
  tmol::Mol hcn;
  hcn.add(1, 0, 0, -1.0655);
  hcn.add(6, 0, 0, 0);
  hcn.add(7, 0, 0, 1.1532);
  const SymmetryResult r = tmol::symmetry_of(hcn);
  ASSERT_EQ(r.family, "CIV");
  // H s 1; C 1s 2, 2sp 3-6; N 1s 7, 2sp 8 s, 9 x, 10 y, 11 z.
  const Basis b = basis({{0, 1, 0}, {0, 2, 0}, {1, 2, 0}, {0, 3, 0}, {1, 3, 0}});
  const std::vector<std::string> got = labels_of(r, 3, b, {{{9, 0.7}}, {{10, 0.7}}, {{11, 0.7}}, {{3, 0.7}}});
  expect_labels(got, {"E1x", "E1y", "A1 ", "A1 "});
}

TEST(Getsyml, GroupsWithoutATable) {
  const SymmetryResult r = tmol::symmetry_of(tmol::water());
  const Basis b = basis({{0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {0, 3, 0}});
  const std::vector<Orbital> orbitals = {{{2, 0.8}}, {{3, 0.6}}, {{1, 0.01}}};
  // C1: " A " for every orbital, whatever its coefficients.
  std::vector<std::string> got = labels_of("C1 ", 1, r, 3, b, orbitals);
  for (const std::string& l : got) EXPECT_EQ(l, " A ");
  for (const char* group : {"OH ", "CN "}) {
    got = labels_of(group, group[0] == 'O' ? 4 : 7, r, 3, b, orbitals);
    for (const std::string& l : got) EXPECT_EQ(l, "???") << group;
  }
}

// Decision of the d kind per shell: one Cartesian and one pure d shell on the
// oxygen of water, each kind labelled right whichever is met first.
TEST(Getsyml, CartesianAndPureDShellsInEitherOrder) {
  const SymmetryResult r = tmol::symmetry_of(tmol::water());
  // O 1s; O 2sp 2-5; O Cartesian d 6 xx, 7 yy, 8 zz, 9 xy, 10 xz, 11 yz; O
  // pure d 12 z2, 13 x2-y2, 14 xy, 15 xz, 16 yz; H s 17, 18.
  const Basis b = basis({{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 1, 1}, {0, 2, 0}, {0, 3, 0}});
  ASSERT_EQ(b.nbf, 18);
  const std::vector<Orbital> cartesian = {{{9, 0.7}}, {{10, 0.7}}, {{11, 0.7}}, {{6, 0.7}}};
  const std::vector<Orbital> pure = {{{14, 0.7}}, {{15, 0.7}}, {{16, 0.7}}, {{13, 0.7}}};
  const std::vector<std::string> want = {"A2 ", "B2 ", "B1 ", "A1 "};
  for (int order = 0; order < 2; ++order) {
    std::vector<Orbital> orbitals = order == 0 ? cartesian : pure;
    const std::vector<Orbital>& second = order == 0 ? pure : cartesian;
    orbitals.insert(orbitals.end(), second.begin(), second.end());
    const std::vector<std::string> got = labels_of(r, 3, b, orbitals);
    std::vector<std::string> all = want;
    all.insert(all.end(), want.begin(), want.end());
    SCOPED_TRACE(order == 0 ? "Cartesian first" : "pure first");
    expect_labels(got, all);
  }
}

TEST(Getsyml, InconsistentInputEndsTheJob) {
  const SymmetryResult r = tmol::symmetry_of(tmol::water());
  struct Case {
    const char* what;
    Basis b;
    int32_t nbf;
    int32_t nops;
    const char* message;
  } cases[] = {
      {"hydrogens with other shells", basis({{0, 1, 0}, {0, 2, 0}, {1, 3, 0}}), 6, 4,
       "  Orbital labels: operation  2 carries atom     2 onto atom     3 with other shells"},
      {"nbf", basis({{0, 1, 0}, {0, 2, 0}, {0, 3, 0}}), 4, 4,
       "  Orbital labels: the shells hold       3 functions, not       4"},
      {"shell type 3", basis({{0, 1, 0}, {3, 2, 0}, {0, 3, 0}}), 3, 4, "shell     2 has type   3 on atom     2"},
      {"49 operations", basis({{0, 1, 0}, {0, 2, 0}, {0, 3, 0}}), 3, 49, "exceeds maximum allowed  48"},
  };
  for (const Case& c : cases) {
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    std::vector<double> C(static_cast<size_t>(c.nbf * c.nbf), 0.5);
    std::vector<int32_t> first(3), work(static_cast<size_t>(kMaxOps * c.nbf));
    std::vector<char> labels(static_cast<size_t>(3 * c.nbf));
    try {
      getsyml_(3, c.nbf, c.b.nshell(), c.b.info.data(), c.nops, "CNV", 2, r.atmap.data(), r.ops.data(),
               first.data(), work.data(), C.data(), labels.data(), 3, 3);
      ADD_FAILURE() << c.what << ": getsyml_ returned";
    } catch (const ov::testing::ProcessEnd& e) {
      EXPECT_EQ(e.code, 1) << c.what;
    }
    EXPECT_NE(out.text().find(c.message), std::string::npos) << c.what << "\n" << out.text();
  }
}

// ---- the pieces ----

TEST(SymLabelPieces, CorrectionRowsRoundingAndLookUp) {
  struct Row {
    const char* group;
    int32_t n, row;
  } rows[] = {{"CNV", 3, 1}, {"CNV", 6, 4},  {"DNH", 3, 5},  {"DN ", 6, 12}, {"CN ", 3, 13}, {"DND", 2, 17},
              {"DND", 6, 21}, {"CNH", 3, 22}, {"CNH", 6, 25}, {"TD ", 3, 26}, {"TD ", 2, 0},  {"CNV", 2, 0},
              {"CNH", 2, 0},  {"S2N", 3, 0},  {"DIH", 1, 0},  {"CIV", 1, 0},  {"C1 ", 1, 0}};
  for (const Row& r : rows) EXPECT_EQ(do_corr_(r.group, r.n, 3), r.row) << r.group << r.n;

  // Fortran NINT: halves away from zero.
  const double chi[7] = {-0.5, 0.5, 1.5, -1.5, 0.49, -2.5, 2.4999};
  int32_t col[7];
  cnv_sym_int_(7, chi, col);
  EXPECT_EQ(std::vector<int32_t>(col, col + 7), (std::vector<int32_t>{-1, 1, 2, -2, 0, -3, 2}));

  // C3v: a component of E with ratios 1, -0.5, -0.5 under E, C(+-1) and
  // 1, -0.5, -0.5 under the planes sums per class to 2, -1, -1, 0, 0, 0.
  double e[6] = {1, -0.5, -0.5, -0.5, -0.5, 1};
  do_sym_cor_(1, 6, e);
  EXPECT_EQ(std::vector<double>(e, e + 6), (std::vector<double>{2, -1, -1, 0, 0, 0}));
  int32_t ok = 0, nirrep = 0, table[ov::symmetry::kCharRows * kMaxOps];
  char names[36];
  fillchar_("CNV", 3, 6, ok, nirrep, names, table, 3, 3);
  cnv_sym_int_(6, e, col);
  EXPECT_EQ(get_sym_lab_(6, nirrep, table, col), 3);
  const int32_t none[6] = {1, -1, -1, -1, -1, 1};
  EXPECT_EQ(get_sym_lab_(6, nirrep, table, none), 0);
}

// Rotation by phi about the unit axis u (row order, applied to points).
std::vector<double> rotation(double phi, double ux, double uy, double uz, double parity = 1.0) {
  const double l = std::sqrt(ux * ux + uy * uy + uz * uz);
  const double u[3] = {ux / l, uy / l, uz / l}, c = std::cos(phi), s = std::sin(phi);
  const double K[3][3] = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
  std::vector<double> w(9);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w[3 * i + j] = parity * ((i == j ? c : 0.0) + s * K[i][j] + (1 - c) * u[i] * u[j]);
  return w;
}

TEST(DFunctionMatrix, CharactersCompositionAndOrthogonality) {
  struct Op {
    double phi, ux, uy, uz, parity;
  } ops[] = {{0, 0, 0, 1, 1},          {2 * M_PI / 3, 1, 1, 1, 1}, {M_PI / 2, 0, 0, 1, -1},
             {M_PI, 1, -1, 0, 1},      {0.7, 0.3, -0.5, 0.8, 1},   {2.1, -0.2, 0.9, 0.4, -1},
             {M_PI / 3, 0, 1, 0, -1},  {1.3, 1, 2, 3, 1}};
  for (int32_t pure : {0, 1}) {
    const int ld = pure ? 5 : 6;
    for (const Op& o : ops) {
      const std::vector<double> w = rotation(o.phi, o.ux, o.uy, o.uz, o.parity);
      std::vector<double> T(36);
      ov::symmetry::d_function_matrix(w.data(), pure, T.data());
      double trace = 0;
      for (int q = 0; q < ld; ++q) trace += T[q + ld * q];
      // l = 2 (and the spherical r^2 part of the Cartesian set).
      const double want = 1 + 2 * std::cos(o.phi) + 2 * std::cos(2 * o.phi) + (pure ? 0 : 1);
      EXPECT_NEAR(trace, want, 1e-12) << "pure " << pure << " phi " << o.phi;
      if (pure)
        for (int i = 0; i < 5; ++i)
          for (int j = 0; j < 5; ++j) {
            double s = 0;
            for (int m = 0; m < 5; ++m) s += T[i + 5 * m] * T[j + 5 * m];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
          }
      // The image of the image: T(W2 W1) = T(W1) T(W2).
      for (const Op& o2 : ops) {
        const std::vector<double> w2 = rotation(o2.phi, o2.ux, o2.uy, o2.uz, o2.parity);
        std::vector<double> w21(9, 0.0), T2(36), T21(36);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) w21[3 * i + j] += w2[3 * i + k] * w[3 * k + j];
        ov::symmetry::d_function_matrix(w2.data(), pure, T2.data());
        ov::symmetry::d_function_matrix(w21.data(), pure, T21.data());
        for (int i = 0; i < ld; ++i)
          for (int j = 0; j < ld; ++j) {
            double s = 0;
            for (int m = 0; m < ld; ++m) s += T[i + ld * m] * T2[m + ld * j];
            EXPECT_NEAR(s, T21[i + ld * j], 1e-12);
          }
      }
    }
  }
}

}  // namespace
