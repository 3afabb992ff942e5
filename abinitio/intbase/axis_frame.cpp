#include "abinitio/intbase/axis_frame.h"

#include <cmath>

#include "abinitio/intbase/quartet.h"

namespace {

// A difference component this small is taken as an exact zero, so that
// centres meant to coincide or to lie on an axis do so in the frame.
constexpr double kZeroComponent = 2e-07;
constexpr double kZeroSquare = 3.9999999999999994e-14;  // kZeroComponent squared
constexpr double kParallel = 0.9999999999;
// C this close to the xz plane of the frame counts as lying in it, which lets
// the kernels take their planar shortcuts.
constexpr double kPlanarY = 0.0001;

double clean(double v) { return std::fabs(v) < kZeroComponent ? 0.0 : v; }

void squared_length(const double* v, double& len, double& len2) {
  len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (len2 < kZeroSquare) {
    len2 = 0.0;
    len = 0.0;
  } else {
    len = std::sqrt(len2);
  }
}

// Writes local axis m (1-based) as row m of G (3x3 by columns).
void set_axis(double* G, int m, double x, double y, double z) {
  G[m - 1] = x;
  G[m - 1 + 3] = y;
  G[m - 1 + 6] = z;
}

void diagonal_frame(double* G, double s) {
  set_axis(G, 1, 1.0, 0.0, 0.0);
  set_axis(G, 2, 0.0, s, 0.0);
  set_axis(G, 3, 0.0, 0.0, s);
}

// Frame of AB alone (AB off the z axis): local z along AB, local y in the xy
// plane.
void frame_of_ab(const double* ab, double rab, double* G) {
  const double rho = std::sqrt(ab[0] * ab[0] + ab[1] * ab[1]);
  const double sx = 1.0 / (rab * rho);
  set_axis(G, 1, -ab[0] * ab[2] * sx, -ab[1] * ab[2] * sx, rho * rho * sx);
  set_axis(G, 2, ab[1] / rho, -ab[0] / rho, 0.0);
  set_axis(G, 3, ab[0] / rab, ab[1] / rab, ab[2] / rab);
}

double sign_of(double v) { return v < 0.0 ? -1.0 : 1.0; }

}  // namespace

void frmps_(const double* A, const double* B, const double* C, const double* D, double& rab, double& rab2, double& rcd,
            double& rcd2, double& cosine, double& sine, double* G, double& xc, double& yc, double& zc) {
  double ab[3], cd[3];
  for (int i = 0; i < 3; ++i) {
    ab[i] = clean(B[i] - A[i]);
    cd[i] = clean(D[i] - C[i]);
  }
  squared_length(ab, rab, rab2);
  squared_length(cd, rcd, rcd2);
  const bool ab_off_z = ab[0] != 0.0 || ab[1] != 0.0;
  sine = 0.0;

  if (rab2 != 0.0 && rcd2 != 0.0) {
    const double dot = ab[0] * cd[0] + ab[1] * cd[1] + ab[2] * cd[2];
    cosine = dot / (rab * rcd);
    if (std::fabs(cosine) <= kParallel) {
      const double p = std::sqrt(std::fabs(rab2 * rcd2 - dot * dot));
      sine = p / (rab * rcd);
      const double sx = 1.0 / (rab * p);
      set_axis(G, 1, (rab2 * cd[0] - dot * ab[0]) * sx, (rab2 * cd[1] - dot * ab[1]) * sx,
               (rab2 * cd[2] - dot * ab[2]) * sx);
      set_axis(G, 2, (ab[1] * cd[2] - ab[2] * cd[1]) / p, (ab[2] * cd[0] - ab[0] * cd[2]) / p,
               (ab[0] * cd[1] - ab[1] * cd[0]) / p);
      set_axis(G, 3, ab[0] / rab, ab[1] / rab, ab[2] / rab);
    } else if (ab_off_z) {
      cosine = sign_of(cosine);
      frame_of_ab(ab, rab, G);
    } else {
      cosine = sign_of(ab[2] * cd[2]);
      diagonal_frame(G, sign_of(ab[2]));
    }
  } else if (rab2 != 0.0) {
    if (ab_off_z) {
      cosine = ab[2] / rab;
      sine = std::sqrt(ab[0] * ab[0] + ab[1] * ab[1]) / rab;
      frame_of_ab(ab, rab, G);
    } else {
      cosine = sign_of(ab[2]);
      diagonal_frame(G, cosine);
    }
  } else if (rcd2 != 0.0) {
    if (cd[0] != 0.0 || cd[1] != 0.0) {
      const double rho = std::sqrt(cd[0] * cd[0] + cd[1] * cd[1]);
      cosine = cd[2] / rcd;
      sine = rho / rcd;
      set_axis(G, 1, cd[0] / rho, cd[1] / rho, 0.0);
      set_axis(G, 2, -cd[1] / rho, cd[0] / rho, 0.0);
      set_axis(G, 3, 0.0, 0.0, 1.0);
    } else {
      cosine = cd[2] < 0.0 ? -1.0 : 1.0;
      diagonal_frame(G, 1.0);
    }
  } else {
    cosine = 1.0;
    diagonal_frame(G, 1.0);
  }

  // C - A from the coordinates as given: the cleaning above is for the axes.
  const double ca[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
  xc = G[0] * ca[0] + G[3] * ca[1] + G[6] * ca[2];
  yc = G[1] * ca[0] + G[4] * ca[1] + G[7] * ca[2];
  zc = G[2] * ca[0] + G[5] * ca[1] + G[8] * ca[2];
  if (std::fabs(yc) <= kPlanarY) yc = 0.0;
}

void ptod_(const double* G, double* R) {
  // Columns of G: (a, b, c), (e, f, g), (h, l, m); lab x = a x'1 + b x'2 + c x'3.
  const double a = G[0], b = G[1], c = G[2];
  const double e = G[3], f = G[4], g = G[5];
  const double h = G[6], l = G[7], m = G[8];
  const double cols[6][6] = {
      {a * a, b * b, c * c, 2 * a * b, 2 * a * c, 2 * b * c},
      {e * e, f * f, g * g, 2 * e * f, 2 * e * g, 2 * f * g},
      {h * h, l * l, m * m, 2 * h * l, 2 * h * m, 2 * l * m},
      {a * e, b * f, c * g, b * e + a * f, c * e + a * g, c * f + b * g},
      {a * h, b * l, c * m, b * h + a * l, c * h + a * m, c * l + b * m},
      {e * h, f * l, g * m, f * h + e * l, g * h + e * m, g * l + f * m},
  };
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) R[i + 6 * j] = cols[j][i];
}

void setnorm_(double* products, int32_t* ranges) {
  using namespace ov::intbase;
  // Component factors by shell type: s; sp; d (xx, yy, zz, xy, xz, yz).
  static constexpr double kFactor[3][6] = {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, kSqrt3, kSqrt3, kSqrt3}};
  int32_t pos = 0;
  for (int c = kFirstDClass; c <= kClassCount; ++c) {
    ranges[2 * c - 2] = pos + 1;
    const auto& ty = kClassTypes[c];
    const auto& n = kClassCounts[c];
    for (int d = 0; d < n[3]; ++d)
      for (int k = 0; k < n[2]; ++k)
        for (int b = 0; b < n[1]; ++b)
          for (int a = 0; a < n[0]; ++a)
            products[pos++] = kFactor[ty[3]][d] * kFactor[ty[2]][k] * kFactor[ty[1]][b] * kFactor[ty[0]][a];
    ranges[2 * c - 1] = pos;
  }
}
