#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "abinitio/frame/exit_test_support.h"
#include "abinitio/symmetry/symmetry_tables.h"

namespace {

using ov::frame::testing::exit_code_of;

using Mat3 = std::array<double, 9>;  // column order, R(r, c) at 3(c-1) + r - 1

double at(const Mat3& R, int r, int c) { return R[3 * (c - 1) + (r - 1)]; }

Mat3 from_rows(double a, double b, double c, double d, double e, double f, double g, double h,
               double i) {
  return {a, d, g, b, e, h, c, f, i};
}
Mat3 rot_z(double phi) {
  const double c = std::cos(phi), s = std::sin(phi);
  return from_rows(c, -s, 0, s, c, 0, 0, 0, 1);
}
Mat3 times(const Mat3& A, const Mat3& B) {
  Mat3 C{};
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) {
      double s = 0;
      for (int k = 1; k <= 3; ++k) s += at(A, r, k) * at(B, k, c);
      C[3 * (c - 1) + (r - 1)] = s;
    }
  return C;
}
const Mat3 kIdentity = from_rows(1, 0, 0, 0, 1, 0, 0, 0, 1);
const Mat3 kSigmaH = from_rows(1, 0, 0, 0, 1, 0, 0, 0, -1);
// Reflection in the vertical plane through the in-plane axis at angle t.
Mat3 sigma_v(double t) {
  return from_rows(std::cos(2 * t), std::sin(2 * t), 0, std::sin(2 * t), -std::cos(2 * t), 0, 0, 0,
                   1);
}
// Two-fold rotation about the in-plane axis at angle t.
Mat3 c2_inplane(double t) { return times(kSigmaH, sigma_v(t)); }

// Everything getsymi_ writes, for nops operations over a molecule.
struct Tables {
  std::vector<int32_t> amap_out, smap, inverse, scratch;
  std::vector<double> pmat, dcart, dpure;
};

Tables run(const std::vector<Mat3>& ops, const std::vector<std::vector<int32_t>>& images,
           const std::vector<int32_t>& info) {
  const int32_t nops = static_cast<int32_t>(ops.size());
  const int32_t natoms = static_cast<int32_t>(images.empty() ? 0 : images[0].size());
  const int32_t nshell = static_cast<int32_t>(info.size() / 5);
  // The atom maps have 48 rows; a longer list (refused) fills only those.
  std::vector<int32_t> amap(48 * natoms, 0);
  for (int g = 0; g < std::min(nops, 48); ++g)
    for (int a = 0; a < natoms; ++a) amap[48 * a + g] = images[g][a];
  std::vector<double> m;
  for (const auto& R : ops) m.insert(m.end(), R.begin(), R.end());
  Tables t;
  t.amap_out.assign(48 * natoms, 0);
  t.smap.assign(48 * nshell, 0);
  t.inverse.assign(nops, 0);
  t.scratch.assign(natoms + 1, 0);
  t.pmat.assign(9 * nops, 0);
  t.dcart.assign(36 * nops, 0);
  t.dpure.assign(36 * nops, 0);
  getsymi_(natoms, nops, amap.data(), m.data(), nshell, info.data(), t.amap_out.data(),
           t.smap.data(), t.inverse.data(), t.pmat.data(), t.dcart.data(), t.dpure.data(),
           t.scratch.data());
  return t;
}

// Shells of an ammonia-like molecule: N s, sp, pure d, cartesian d; one s on
// each of three H.
const std::vector<int32_t> kNH3 = {0, 3, 1, 1, 0, 1, 3, 4, 1, 0, 2, 1, 7, 1, 1, 2, 1, 8, 1, 0,
                                   0, 3, 9, 2, 0, 0, 3, 12, 3, 0, 0, 3, 15, 4, 0};

// 6 x 6 block of operation g (1-based), column order.
double d6(const std::vector<double>& d, int g, int i, int k) { return d[36 * (g - 1) + (i - 1) + 6 * (k - 1)]; }

// Cartesian d components and their normalisation relative to xx.
constexpr int kA[6] = {0, 1, 2, 0, 0, 1};
constexpr int kB[6] = {0, 1, 2, 1, 2, 2};
const double kNorm[6] = {1, 1, 1, std::sqrt(3.0), std::sqrt(3.0), std::sqrt(3.0)};

// Image matrix of the normalised cartesian d functions: column k holds the
// image of function k, f(R^T r), in the normalised functions, found by
// substituting x_c -> sum_a R(a, c) x_a into the monomial and collecting.
std::array<double, 36> cartesian_image(const Mat3& R) {
  std::array<double, 36> D{};
  for (int k = 0; k < 6; ++k) {
    double poly[3][3] = {};  // coefficient of x_a x_b, a <= b after folding
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) poly[std::min(a, b)][std::max(a, b)] += at(R, a + 1, kA[k] + 1) * at(R, b + 1, kB[k] + 1);
    for (int i = 0; i < 6; ++i) D[i + 6 * k] = poly[kA[i]][kB[i]] * kNorm[k] / kNorm[i];
  }
  return D;
}

// The five pure d functions at r, with one common normalisation.
std::array<double, 5> pure_values(const double* r) {
  const double x = r[0], y = r[1], z = r[2], s3 = std::sqrt(3.0);
  return {z * z - 0.5 * (x * x + y * y), 0.5 * s3 * (x * x - y * y), s3 * x * y, s3 * x * z,
          s3 * y * z};
}

}  // namespace

TEST(symmetry_getsymi, IdentityAndTwofoldAxis) {
  // Water-like: O on the z axis (s, sp, d), H1 and H2 (one s each) swapped by C2(z).
  const std::vector<int32_t> info = {0, 3, 1, 1, 0, 1, 3, 4, 1, 0, 2, 1, 7, 1, 0,
                                     0, 3, 8, 2, 0, 0, 3, 11, 3, 0};
  const Mat3 c2 = from_rows(-1, 0, 0, 0, -1, 0, 0, 0, 1);
  const Tables t = run({kIdentity, c2}, {{1, 2, 3}, {1, 3, 2}}, info);
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(t.smap[48 * (s - 1)], s) << s;
  const int c2_image[5] = {1, 2, 3, 5, 4};
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(t.smap[48 * (s - 1) + 1], c2_image[s - 1]) << s;
  EXPECT_EQ(t.inverse, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(t.amap_out[48 * 1 + 1], 3);
  EXPECT_EQ(t.pmat[9], -1.0);
  EXPECT_EQ(t.pmat[17], 1.0);

  const double c2_cart[6] = {1, 1, 1, 1, -1, -1};  // xx yy zz xy xz yz
  const double c2_pure[5] = {1, 1, 1, -1, -1};     // d0 d(x2-y2) dxy dxz dyz
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= 6; ++k) {
      EXPECT_NEAR(d6(t.dcart, 1, i, k), i == k ? 1.0 : 0.0, 1e-14) << i << k;
      EXPECT_NEAR(d6(t.dcart, 2, i, k), i == k ? c2_cart[i - 1] : 0.0, 1e-14) << i << k;
      EXPECT_NEAR(d6(t.dpure, 1, i, k), i == k && i <= 5 ? 1.0 : 0.0, 1e-14) << i << k;
      EXPECT_NEAR(d6(t.dpure, 2, i, k), i == k && i <= 5 ? c2_pure[i - 1] : 0.0, 1e-14) << i << k;
    }
}

TEST(symmetry_getsymi, CharactersOrthogonalityAndInverses) {
  const double pi = std::numbers::pi;
  struct Op {
    const char* name;
    Mat3 R;
    double phi;  // rotation angle of R, or of -R when R is improper
  };
  // D3h (E, C3, C3^2, three C2, sigma_h, S3, S3^5, three sigma_v); its
  // subgroup C3v is E, C3, C3^2 and the sigma_v.  Inversion added as the
  // extreme improper case.
  const std::vector<Op> ops = {
      {"E", kIdentity, 0},
      {"C3", rot_z(2 * pi / 3), 2 * pi / 3},
      {"C3^2", rot_z(4 * pi / 3), 4 * pi / 3},
      {"C2(0)", c2_inplane(0), pi},
      {"C2(120)", c2_inplane(2 * pi / 3), pi},
      {"C2(240)", c2_inplane(4 * pi / 3), pi},
      {"sigma_h", kSigmaH, pi},
      {"S3", times(kSigmaH, rot_z(2 * pi / 3)), 2 * pi / 3 + pi},
      {"S3^5", times(kSigmaH, rot_z(4 * pi / 3)), 4 * pi / 3 + pi},
      {"sigma_v(90)", sigma_v(pi / 2), pi},
      {"sigma_v(210)", sigma_v(pi / 2 + 2 * pi / 3), pi},
      {"sigma_v(330)", sigma_v(pi / 2 + 4 * pi / 3), pi},
      {"i", from_rows(-1, 0, 0, 0, -1, 0, 0, 0, -1), 0},
  };
  std::vector<Mat3> mats;
  std::vector<std::vector<int32_t>> images;
  for (const auto& o : ops) {
    mats.push_back(o.R);
    images.push_back({1, 2, 3, 4});  // atom maps play no part in the d matrices
  }
  const Tables t = run(mats, images, kNH3);
  const int nops = static_cast<int>(ops.size());
  for (int g = 1; g <= nops; ++g) {
    const auto& o = ops[g - 1];
    const double chi = 1 + 2 * std::cos(o.phi) + 2 * std::cos(2 * o.phi);
    double tr_u = 0, tr_t = 0;
    for (int i = 1; i <= 6; ++i) tr_t += d6(t.dcart, g, i, i);
    for (int i = 1; i <= 5; ++i) tr_u += d6(t.dpure, g, i, i);
    EXPECT_NEAR(tr_u, chi, 1e-12) << o.name;
    EXPECT_NEAR(tr_t, chi + 1, 1e-12) << o.name;

    // R_g R_inverse(g) = 1, U unitary, U(g) U(inverse g) = 1, T(g) T(inverse g) = 1.
    const int h = t.inverse[g - 1];
    ASSERT_GE(h, 1);
    const Mat3 prod = times(o.R, ops[h - 1].R);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(prod[k], kIdentity[k], 1e-12) << o.name;
    for (int i = 1; i <= 6; ++i)
      for (int k = 1; k <= 6; ++k) {
        double utu = 0, uu = 0, tt = 0;
        for (int m = 1; m <= 6; ++m) {
          utu += d6(t.dpure, g, m, i) * d6(t.dpure, g, m, k);
          uu += d6(t.dpure, g, i, m) * d6(t.dpure, h, m, k);
          tt += d6(t.dcart, g, i, m) * d6(t.dcart, h, m, k);
        }
        const double unit5 = i == k && i <= 5 ? 1.0 : 0.0;
        EXPECT_NEAR(utu, unit5, 1e-12) << o.name << " " << i << k;
        EXPECT_NEAR(uu, unit5, 1e-12) << o.name << " " << i << k;
        EXPECT_NEAR(tt, i == k ? 1.0 : 0.0, 1e-12) << o.name << " " << i << k;
      }

    // The cartesian matrix is the inverse transpose of the image matrix:
    // T^T D = 1.
    const auto D = cartesian_image(o.R);
    for (int i = 1; i <= 6; ++i)
      for (int k = 1; k <= 6; ++k) {
        double s = 0;
        for (int m = 1; m <= 6; ++m) s += d6(t.dcart, g, m, i) * D[(m - 1) + 6 * (k - 1)];
        EXPECT_NEAR(s, i == k ? 1.0 : 0.0, 1e-12) << o.name << " " << i << k;
      }

    // U(i, k) is the coefficient of pure function i in the image of function
    // k: f_k(R^T r) = sum_i U(i, k) f_i(r) at arbitrary points r.
    const double pts[3][3] = {{0.3, -1.1, 0.7}, {1.9, 0.4, -0.2}, {-0.6, 0.8, 1.3}};
    for (const auto& r : pts) {
      const double rt[3] = {at(o.R, 1, 1) * r[0] + at(o.R, 2, 1) * r[1] + at(o.R, 3, 1) * r[2],
                            at(o.R, 1, 2) * r[0] + at(o.R, 2, 2) * r[1] + at(o.R, 3, 2) * r[2],
                            at(o.R, 1, 3) * r[0] + at(o.R, 2, 3) * r[1] + at(o.R, 3, 3) * r[2]};
      const auto f = pure_values(r), fi = pure_values(rt);
      for (int k = 1; k <= 5; ++k) {
        double s = 0;
        for (int i = 1; i <= 5; ++i) s += d6(t.dpure, g, i, k) * f[i - 1];
        EXPECT_NEAR(s, fi[k - 1], 1e-12) << o.name << " " << k;
      }
    }
  }
}

TEST(symmetry_getsymi, ThreefoldShellMap) {
  // C3 carries H1 -> H2 -> H3 -> H1 and keeps N.
  const double pi = std::numbers::pi;
  const Tables t = run({kIdentity, rot_z(2 * pi / 3), rot_z(4 * pi / 3)},
                       {{1, 2, 3, 4}, {1, 3, 4, 2}, {1, 4, 2, 3}}, kNH3);
  const int c3[7] = {1, 2, 3, 4, 6, 7, 5};
  const int c3sq[7] = {1, 2, 3, 4, 7, 5, 6};
  for (int s = 1; s <= 7; ++s) {
    EXPECT_EQ(t.smap[48 * (s - 1) + 1], c3[s - 1]) << s;
    EXPECT_EQ(t.smap[48 * (s - 1) + 2], c3sq[s - 1]) << s;
  }
  EXPECT_EQ(t.inverse, (std::vector<int32_t>{1, 3, 2}));
}

TEST(symmetry_getsymi, RefusedInputs) {
  const double pi = std::numbers::pi;
  std::string text;
  // 49 operations do not fit the 48-row tables.
  std::vector<Mat3> many(49, kIdentity);
  std::vector<std::vector<int32_t>> many_images(49, {1, 2, 3, 4});
  EXPECT_EQ(exit_code_of([&] { run(many, many_images, kNH3); }, &text), 1);
  EXPECT_NE(text.find("  ***ERROR*** Too many symmetry operations:  49 (at most 48)"),
            std::string::npos)
      << text;

  // N (4 shells) mapped onto H1 (1 shell).
  EXPECT_EQ(exit_code_of([&] { run({kIdentity, kIdentity}, {{1, 2, 3, 4}, {2, 1, 3, 4}}, kNH3); },
                         &text),
            1);
  EXPECT_NE(text.find("  ***ERROR*** Atom    1 and its image    2 under symmetry operation  2 "
                      "have different numbers of shells"),
            std::string::npos)
      << text;

  // C3 without C3^2 has no inverse in the list.
  EXPECT_EQ(exit_code_of([&] { run({kIdentity, rot_z(2 * pi / 3)}, {{1, 2, 3, 4}, {1, 3, 4, 2}}, kNH3); },
                         &text),
            1);
  EXPECT_NE(text.find("\n  ***ERROR*** No inverse operation has been found for symmetry operation  2\n"),
            std::string::npos)
      << text;

  // A type-3 shell has no 6-component table.
  std::vector<int32_t> f_shell = kNH3;
  f_shell[5 * 3] = 3;
  EXPECT_EQ(exit_code_of([&] { run({kIdentity}, {{1, 2, 3, 4}}, f_shell); }, &text), 3);
}
