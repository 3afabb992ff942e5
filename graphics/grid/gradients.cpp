// Derivatives of the Gaussian basis functions on point batches, and the
// kernels built on them: the density gradient and one molecular orbital's
// values and gradient.
#include <cmath>
#include <cstddef>

#include "abinitio/basis/basis.h"
#include "abinitio/matrix/blas.h"
#include "graphics/common/text.h"
#include "graphics/grid/gaussian.h"

namespace ov::graphics {

// The derivative of exp(-alpha r2) along x is -2 alpha x E. The factor without the coordinate is
// stored once per point and shared by the three axes. It reads g.e, so primitive_exponentials must
// have run for the same alpha; with alpha 0.5 and E 0.6, d is -0.6.
void primitive_slopes(const BatchGeometry& g, float alpha, SlopeRow& s) {
  const float m2a = -2.0f * alpha;
  for (int p = 0; p < g.count; ++p) s.d[p] = m2a * g.e[p];
}

// Adds one primitive's share to the derivative rows of one shell and returns the shell's function
// count. For a function P E the product rule gives P'E + P x d along x, so terms with e come from
// the polynomial and terms with d from the exponential. The coefficients c hold s, p and d in that
// order. Rows are added to, so they must be cleared before the first primitive.
int add_shell_gradients(const BatchGeometry& g, const SlopeRow& s, int kind, int pure, const float* c, float* dx,
                        float* dy, float* dz) {
  const int n = g.count;
  const float* e = g.e;
  const float* d = s.d;
  const float *X = g.x, *Y = g.y, *Z = g.z, *X2 = g.x2, *Y2 = g.y2, *Z2 = g.z2;
  const float *XY = g.xy, *XZ = g.xz, *YZ = g.yz, *R2 = g.r2;
  // Rows are kBatchPoints apart even when the batch holds fewer points.
  auto row = [](float* base, int k) { return base + k * kBatchPoints; };
  // The three mixed functions xy, xz, yz of both d forms, from row k on.
  auto mixed = [&](int k, float s3) {
    float *ax = row(dx, k), *ay = row(dy, k), *az = row(dz, k);
    float *bx = row(dx, k + 1), *by = row(dy, k + 1), *bz = row(dz, k + 1);
    float *cx = row(dx, k + 2), *cy = row(dy, k + 2), *cz = row(dz, k + 2);
    for (int p = 0; p < n; ++p) {
      // Differentiating xy by z, xz by y or yz by x touches only the exponential and gives the
      // same x y z d, so it is computed once.
      const float xyzd = X[p] * YZ[p] * d[p];
      ax[p] += s3 * Y[p] * (X2[p] * d[p] + e[p]);
      ay[p] += s3 * X[p] * (Y2[p] * d[p] + e[p]);
      az[p] += s3 * xyzd;
      bx[p] += s3 * Z[p] * (X2[p] * d[p] + e[p]);
      by[p] += s3 * xyzd;
      bz[p] += s3 * X[p] * (Z2[p] * d[p] + e[p]);
      cx[p] += s3 * xyzd;
      cy[p] += s3 * Z[p] * (Y2[p] * d[p] + e[p]);
      cz[p] += s3 * Y[p] * (Z2[p] * d[p] + e[p]);
    }
  };
  switch (kind) {
    case 0:
    case 1: {
      int k = 0;
      // Kind 0 ignores pure. Kind 1 without pure has an s row in front of its three p rows, which
      // then start at row 1.
      if (kind == 0 || !pure) {
        const float cs = c[0];
        for (int p = 0; p < n; ++p) {
          dx[p] += cs * d[p] * X[p];
          dy[p] += cs * d[p] * Y[p];
          dz[p] += cs * d[p] * Z[p];
        }
        if (kind == 0) return 1;
        k = 1;
      }
      const float cp = c[1];
      // The first letter names the p function and the second the axis of the derivative.
      float *xx = row(dx, k), *xy = row(dy, k), *xz = row(dz, k);
      float *yx = row(dx, k + 1), *yy = row(dy, k + 1), *yz = row(dz, k + 1);
      float *zx = row(dx, k + 2), *zy = row(dy, k + 2), *zz = row(dz, k + 2);
      for (int p = 0; p < n; ++p) {
        // Only the function's own axis gets the extra e, because the derivative of x by x is 1. On
        // the nucleus the coordinates vanish and this term alone remains, giving cp.
        xx[p] += cp * (X2[p] * d[p] + e[p]);
        xy[p] += cp * XY[p] * d[p];
        xz[p] += cp * XZ[p] * d[p];
        yx[p] += cp * XY[p] * d[p];
        yy[p] += cp * (Y2[p] * d[p] + e[p]);
        yz[p] += cp * YZ[p] * d[p];
        zx[p] += cp * XZ[p] * d[p];
        zy[p] += cp * YZ[p] * d[p];
        zz[p] += cp * (Z2[p] * d[p] + e[p]);
      }
      return pure ? 3 : 4;
    }
    case 2: {
      const float cd = c[2];
      const float s3 = 1.7320508f * cd;
      if (!pure) {
        // Indexed by function (xx, yy, zz), then by axis.
        float* r[3][3];
        for (int f = 0; f < 3; ++f) r[f][0] = row(dx, f), r[f][1] = row(dy, f), r[f][2] = row(dz, f);
        for (int p = 0; p < n; ++p) {
          // The derivative of xx E by x is 2x E + x^3 d, factored here as x (x2 d + 2E).
          r[0][0][p] += cd * X[p] * (X2[p] * d[p] + 2.0f * e[p]);
          r[0][1][p] += cd * X2[p] * Y[p] * d[p];
          r[0][2][p] += cd * X2[p] * Z[p] * d[p];
          r[1][0][p] += cd * Y2[p] * X[p] * d[p];
          r[1][1][p] += cd * Y[p] * (Y2[p] * d[p] + 2.0f * e[p]);
          r[1][2][p] += cd * Y2[p] * Z[p] * d[p];
          r[2][0][p] += cd * Z2[p] * X[p] * d[p];
          r[2][1][p] += cd * Z2[p] * Y[p] * d[p];
          r[2][2][p] += cd * Z[p] * (Z2[p] * d[p] + 2.0f * e[p]);
        }
        // The squares fill rows 0 to 2, so the mixed functions start at row 3.
        mixed(3, s3);
        return 6;
      }
      // Half the coefficient scales 3zz-rr, and sqrt(3)/2 times it scales xx-yy.
      const float h = 0.5f * cd, q = 0.8660254f * cd;
      float *ax = row(dx, 0), *ay = row(dy, 0), *az = row(dz, 0);
      float *bx = row(dx, 1), *by = row(dy, 1), *bz = row(dz, 1);
      for (int p = 0; p < n; ++p) {
        // 3zz-rr equals 2zz-xx-yy. Its derivatives are therefore -2x, -2y and 4z, which explains
        // the -2, -2 and +4 in front of e below.
        const float zr = 3.0f * Z2[p] - R2[p], xy2 = X2[p] - Y2[p];
        ax[p] += h * X[p] * (zr * d[p] - 2.0f * e[p]);
        ay[p] += h * Y[p] * (zr * d[p] - 2.0f * e[p]);
        az[p] += h * Z[p] * (zr * d[p] + 4.0f * e[p]);
        bx[p] += q * X[p] * (xy2 * d[p] + 2.0f * e[p]);
        by[p] += q * Y[p] * (xy2 * d[p] - 2.0f * e[p]);
        bz[p] += q * xy2 * Z[p] * d[p];
      }
      // This form has just two functions before the mixed ones, so they start at row 2.
      mixed(2, s3);
      return 5;
    }
    default:
      // f shells are numbered but not evaluated; the drivers refuse them.
      return ov::basis::functions_per_shell(kind, pure);
  }
}

// Fills derivative rows, and value rows if basis_values is not null, for count points starting at
// index first. Each array needs basis_count * kBatchPoints floats. g and s are scratch space,
// overwritten for each atom and each primitive, and row numbers run on through the shells in atom
// order.
void batch_basis_gradients(BatchGeometry& g, SlopeRow& s, int atom_count, const float* atom_xyz, const float* px,
                           const float* py, const float* pz, int first, int count, int basis_count,
                           const int32_t* shells, const float* exponents, const float* coefficients,
                           const int32_t* atom_shells, float* basis_dx, float* basis_dy, float* basis_dz,
                           float* basis_values) {
  // Rows are cleared at full width, not just for count points, because primitives accumulate into
  // them and a short batch must not keep old entries.
  const int bytes_rows = basis_count * kBatchPoints * static_cast<int>(sizeof(float));
  zero_bytes_f(&bytes_rows, basis_dx);
  zero_bytes_f(&bytes_rows, basis_dy);
  zero_bytes_f(&bytes_rows, basis_dz);
  if (basis_values) zero_bytes_f(&bytes_rows, basis_values);
  int f = 0;
  for (int a = 0; a < atom_count; ++a) {
    // Coordinates are relative to the atom, so they are refilled here before its shells are
    // evaluated.
    fill_batch_geometry(g, atom_xyz + 3 * a, px, py, pz, first, count);
    // The pair holds the one-based first shell and the last minus the first: (3, 1) means shells 3
    // and 4. An atom without shells has (0, -1), so the last is -1 and the loop does not run. The
    // sh >= 1 test also keeps shell 0 from indexing in front of the table.
    const int first_shell = atom_shells[2 * a], last_shell = first_shell + atom_shells[2 * a + 1];
    for (int sh = first_shell; sh <= last_shell && sh >= 1; ++sh) {
      // Five integers per shell. The first primitive is one-based as well, hence the -1 further
      // down.
      const int32_t* r = shells + 5 * static_cast<ptrdiff_t>(sh - 1);
      const int kind = r[0], primitives = r[1], first_primitive = r[2], pure = r[4];
      const int functions = ov::basis::functions_per_shell(kind, pure);
      // As batch_basis_values: a shell past the rows is left out.
      if (f + functions > basis_count) return;
      const ptrdiff_t at = static_cast<ptrdiff_t>(f) * kBatchPoints;
      for (int k = 0; k < primitives; ++k) {
        const int prim = first_primitive - 1 + k;
        const float* c = coefficients + 4 * static_cast<ptrdiff_t>(prim);
        // Order matters: the exponentials go into g.e, the slopes are derived from them, and both
        // additions below read the results before the next primitive overwrites them.
        primitive_exponentials(g, exponents[prim]);
        primitive_slopes(g, exponents[prim], s);
        if (basis_values) add_shell_values(g, kind, pure, c, basis_values + at);
        add_shell_gradients(g, s, kind, pure, c, basis_dx + at, basis_dy + at, basis_dz + at);
      }
      f += functions;
    }
  }
}

namespace {
// The final pass of the gradient kernels: length into magnitude, unit
// vector in g; a zero gradient keeps (0, 0, 0) instead of 0/0.
void split_gradient(int count, float* gx, float* gy, float* gz, float* magnitude) {
  for (int k = 0; k < count; ++k) {
    const float m = std::sqrt(gx[k] * gx[k] + gy[k] * gy[k] + gz[k] * gz[k]);
    // Stored before the zero test, so the magnitude is written for a vanishing gradient too.
    magnitude[k] = m;
    if (m == 0.0f) continue;
    const float r = 1.0f / m;
    gx[k] *= r;
    gy[k] *= r;
    gz[k] *= r;
  }
}
}  // namespace

// Sums D_ij (phi_j grad phi_i + phi_i grad phi_j) over the packed lower triangle, batch by batch,
// then splits the sum into length and direction. gx, gy and gz are added to, so the caller must
// zero them first; on return they hold unit vectors. Without points it returns before touching the
// other arguments.
void density_gradient_on_points(const int* atom_count, const float* atom_xyz, const int* point_count,
                                const float* px, const float* py, const float* pz, float* gx, float* gy, float* gz,
                                const int* basis_count, const float* density, const int32_t* shells,
                                const float* exponents, const float* coefficients, const int32_t* atom_shells,
                                float* basis_dx, float* basis_dy, float* basis_dz, float* basis_values,
                                float* magnitude) {
  if (*point_count < 1) return;
  BatchGeometry g;
  SlopeRow s;
  const int nbf = *basis_count;
  for (int b = 0, left = *point_count; left > 0;) {
    const int m = left < kBatchPoints ? left : kBatchPoints;
    batch_basis_gradients(g, s, *atom_count, atom_xyz, px, py, pz, b, m, nbf, shells, exponents, coefficients,
                          atom_shells, basis_dx, basis_dy, basis_dz, basis_values);
    // Restarts for each batch and advances in the loop header, so a skipped zero element still
    // moves on to the next one.
    const float* dk = density;
    for (int i = 0; i < nbf; ++i) {
      const ptrdiff_t ri = static_cast<ptrdiff_t>(i) * kBatchPoints;
      for (int j = 0; j <= i; ++j, ++dk) {
        // An off-diagonal element stands for ij and ji, so 0.3 weighs 0.6. A diagonal one is not
        // doubled, because its two equal terms below already yield 2 D phi grad phi.
        const float w = j < i ? 2.0f * *dk : *dk;
        if (w == 0.0f) continue;  // adds exact zeros only
        const ptrdiff_t rj = static_cast<ptrdiff_t>(j) * kBatchPoints;
        const float *vi = basis_values + ri, *vj = basis_values + rj;
        const float *xi = basis_dx + ri, *yi = basis_dy + ri, *zi = basis_dz + ri;
        const float *xj = basis_dx + rj, *yj = basis_dy + rj, *zj = basis_dz + rj;
        for (int p = 0; p < m; ++p) {
          // Work rows are indexed from the start of the batch, the results from the start of the
          // whole point list.
          gx[b + p] += w * (vj[p] * xi[p] + vi[p] * xj[p]);
          gy[b + p] += w * (vj[p] * yi[p] + vi[p] * yj[p]);
          gz[b + p] += w * (vj[p] * zi[p] + vi[p] * zj[p]);
        }
      }
    }
    b += m;
    left -= m;
  }
  // Normalising has to wait until the pairs are summed, since unit vectors cannot be added up to
  // the total gradient.
  split_gradient(*point_count, gx, gy, gz, magnitude);
}

// Adds the sum of c_j phi_j to values, so the caller decides the starting contents. With no points
// the loop does not run.
void mo_on_points(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                  const float* py, const float* pz, float* values, const int* basis_count, const int* mo_number,
                  const float* mo_coefficients, const int32_t* shells, const float* exponents,
                  const float* coefficients, const int32_t* atom_shells, float* basis_values) {
  BatchGeometry g;
  const int nbf = *basis_count, one = 1;
  // Orbital numbers are one-based and each orbital owns nbf consecutive coefficients: with 20
  // functions, orbital 2 starts at element 20.
  const float* c = mo_coefficients + static_cast<ptrdiff_t>(*mo_number - 1) * nbf;
  for (int b = 0, left = *point_count; left > 0;) {
    const int m = left < kBatchPoints ? left : kBatchPoints;
    batch_basis_values(g, *atom_count, atom_xyz, px, py, pz, b, m, nbf, shells, exponents, coefficients,
                       atom_shells, basis_values, nullptr);
    for (int j = 0; j < nbf; ++j)
      if (c[j] != 0.0f) saxpy_(&m, &c[j], basis_values + static_cast<ptrdiff_t>(j) * kBatchPoints, &one, values + b, &one);
    b += m;
    left -= m;
  }
}

// Same scheme as mo_on_points with derivative rows in place of values, followed by the split into
// length and unit vector. The gradient is that of the signed orbital, so flipping the coefficients
// flips the direction but not the magnitude. gx, gy and gz must be zero on entry.
void mo_gradient_on_points(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                           const float* py, const float* pz, float* gx, float* gy, float* gz,
                           const int* basis_count, const int* mo_number, const float* mo_coefficients,
                           const int32_t* shells, const float* exponents, const float* coefficients,
                           const int32_t* atom_shells, float* basis_dx, float* basis_dy, float* basis_dz,
                           float* magnitude) {
  if (*point_count < 1) return;
  BatchGeometry g;
  SlopeRow s;
  const int nbf = *basis_count, one = 1;
  const float* c = mo_coefficients + static_cast<ptrdiff_t>(*mo_number - 1) * nbf;
  for (int b = 0, left = *point_count; left > 0;) {
    const int m = left < kBatchPoints ? left : kBatchPoints;
    // The null pointer skips the value rows, which an orbital gradient does not need.
    batch_basis_gradients(g, s, *atom_count, atom_xyz, px, py, pz, b, m, nbf, shells, exponents, coefficients,
                          atom_shells, basis_dx, basis_dy, basis_dz, nullptr);
    for (int j = 0; j < nbf; ++j) {
      if (c[j] == 0.0f) continue;
      const ptrdiff_t rj = static_cast<ptrdiff_t>(j) * kBatchPoints;
      saxpy_(&m, &c[j], basis_dx + rj, &one, gx + b, &one);
      saxpy_(&m, &c[j], basis_dy + rj, &one, gy + b, &one);
      saxpy_(&m, &c[j], basis_dz + rj, &one, gz + b, &one);
    }
    b += m;
    left -= m;
  }
  split_gradient(*point_count, gx, gy, gz, magnitude);
}

}  // namespace ov::graphics
