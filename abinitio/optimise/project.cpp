// Translation and rotation vectors of a geometry and the projector onto
// their complement (as in Baker and Hehre, J. Comput. Chem. 12 (1991) 606,
// here about the unweighted centre and tensor).
#include "abinitio/optimise/project.h"

#include <cassert>
#include <cmath>
#include <string>

#include "abinitio/matrix/blas.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/listings.h"
#include "utils/format.h"
#include "utils/output.h"

ProjectWork project_work;

void reset_project_() { project_work = ProjectWork{}; }

using ov::mat::Sq;

void formtr_(const int32_t& natoms, const int32_t& n, const double* xyz, const double* centre, const double* axes,
             double* vec) {
  const Sq<double> v{vec, n};
  const Sq<const double> X{axes, 3};
  for (int64_t a = 1; a <= natoms; ++a) {
    const int64_t r = 3 * (a - 1);  // row of x of atom a, less one
    double d[3];
    for (int c = 0; c < 3; ++c) d[c] = xyz[r + c] - centre[c];
    double p[3];
    for (int j = 1; j <= 3; ++j) p[j - 1] = d[0] * X(1, j) + d[1] * X(2, j) + d[2] * X(3, j);
    for (int c = 1; c <= 3; ++c) {
      v(r + c, c) = 1.0;
      v(r + c, 4) = p[1] * X(c, 3) - p[2] * X(c, 2);
      v(r + c, 5) = p[2] * X(c, 1) - p[0] * X(c, 3);
      v(r + c, 6) = p[0] * X(c, 2) - p[1] * X(c, 1);
    }
  }
  const int one = 1;
  for (int64_t k = 1; k <= 6; ++k) {
    double* col = &v(1, k);
    const double nn = ddot_(&n, col, &one, col, &one);
    if (nn > 1e-8) {
      const double f = 1.0 / std::sqrt(nn);
      dscal_(&n, &f, col, &one);
    }
  }
}

void project_(const int32_t& natoms, const int32_t& n, const int32_t& print, const double* xyz, double* P,
              double* work, double* A) {
  assert(n == 3 * natoms && "project_ takes three coordinates per atom");
  if (n <= 0) return;
  ProjectWork& w = project_work;
  for (double& c : w.centre) c = 0.0;
  for (int64_t a = 0; a < natoms; ++a)
    for (int c = 0; c < 3; ++c) w.centre[c] += xyz[3 * a + c];
  for (double& c : w.centre) c /= natoms;

  const Sq t{w.tensor, 3};
  for (double& e : w.tensor) e = 0.0;
  for (int64_t a = 0; a < natoms; ++a) {
    const double dx = xyz[3 * a] - w.centre[0], dy = xyz[3 * a + 1] - w.centre[1], dz = xyz[3 * a + 2] - w.centre[2];
    t(1, 1) += dy * dy + dz * dz;
    t(2, 2) += dx * dx + dz * dz;
    t(3, 3) += dx * dx + dy * dy;
    t(1, 2) -= dx * dy;
    t(1, 3) -= dx * dz;
    t(2, 3) -= dy * dz;
  }
  t(2, 1) = t(1, 2);
  t(3, 1) = t(1, 3);
  t(3, 2) = t(2, 3);
  ssqeig_ab_(3, w.tensor, w.moments);

  // The six vectors take 6n words, more than n*n for a single atom.
  const int64_t nn = int64_t{n} * n;
  for (int64_t k = 0; k < 6 * int64_t{n}; ++k) work[k] = 0.0;
  formtr_(natoms, n, xyz, w.centre, w.tensor, work);
  const Sq vec{work, n};

  if (print > 3) {
    ov::out::write_line(ov::fmt::FreeLine().text("Vectors for Translations and Rotations").str());
    for (int64_t i = 1; i <= n; ++i) {
      std::string line = " ";
      for (int k = 1; k <= 6; ++k) line += ov::fmt::F(vec(i, k), 12, 6);
      ov::out::write_line(line);
    }
  }

  // P = 1 - sum t t^T: the outer products subtracted column by column from
  // zero, then the unit diagonal added, in this order so that P comes out
  // the same to the last bit whatever the caller.
  for (int64_t k = 0; k < nn; ++k) P[k] = 0.0;
  const Sq p{P, n};
  const int one = 1;
  for (int k = 1; k <= 6; ++k)
    for (int64_t j = 1; j <= n; ++j) {
      const double f = -vec(j, k);
      daxpy_(&n, &f, &vec(1, k), &one, &p(1, j), &one);
    }
  for (int64_t i = 1; i <= n; ++i) p(i, i) += 1.0;

  if (print > 3) {
    ov::out::write_line(ov::fmt::FreeLine().text("The projection matrix").str());
    prnthess_(n, P);
  }
  onetr_sq_(n, P, work, A);
  if (print > 3) {
    ov::out::write_line(ov::fmt::FreeLine().text("The Hessian after projection").str());
    prnthess_(n, A);
  }
}
