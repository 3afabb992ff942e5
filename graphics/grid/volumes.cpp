/*
 * Compares two volumes on the same grid node by node and overwrites the first with the result. One
 * measure is the linear correlation of the two volumes over each node's 3x3x3 neighbourhood, the
 * other a signed ratio of the two values at the node alone. Both entry points check that the grids
 * match, compute into a work array and copy back only at the end, so a failure return leaves the
 * first volume as it was. For the correlation the separate array is essential, since later nodes
 * still read the original neighbours.
 */
#include "graphics/grid/volumes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/common/arrays.h"

namespace ov::graphics {

namespace {

// Running sums from which a correlation follows in one pass, without computing means first. They
// are long double because the formula subtracts nearly equal products when the values vary little.
struct sums {
  long double a = 0, b = 0, aa = 0, bb = 0, ab = 0;
  void add(float va, float vb) {
    const long double x = va, y = vb;
    a += x;
    b += y;
    aa += x * x;
    bb += y * y;
    ab += x * y;
  }
};

// The x index runs fastest. Widening nx and ny before multiplying keeps large grids from
// overflowing 32 bits. With nx 4 and ny 3, node (1, 2, 1) is 1 + 4 (2 + 3) = 21.
int64_t index_of(int32_t nx, int32_t ny, int32_t i, int32_t j, int32_t k) {
  return i + int64_t{nx} * (j + int64_t{ny} * k);
}

// Both volumes must be the same grid of one value per point.
bool comparable(const graphical_object* first, const graphical_object* second) {
  if (!first || !second) return false;
  for (const graphical_object* g : {first, second}) {
    if (g->value_layout != kValuesPerPoint || g->geometry_kind != kGeometryGrid) return false;
    if (g->point_count <= 0 || g->grid_size() != g->point_count) return false;
    if (g->values.size() < static_cast<size_t>(g->point_count)) return false;
  }
  // Bounds are compared exactly, with no tolerance.
  return first->point_count == second->point_count && first->nx == second->nx && first->ny == second->ny &&
         first->nz == second->nz && first->xmin == second->xmin && first->xmax == second->xmax &&
         first->ymin == second->ymin && first->ymax == second->ymax && first->zmin == second->zmin &&
         first->zmax == second->zmax;
}

// Correlation of the clipped neighbourhood of node (i, j, k); the face rule
// rounds P and the numerator to single precision.
float clipped_correlation(int32_t nx, int32_t ny, int32_t nz, const float* a, const float* b, int32_t i,
                          int32_t j, int32_t k) {
  sums s;
  long double n = 0;
  // The limits cut the neighbourhood at the grid's edge, so n must be counted: 8 nodes at a corner
  // of a larger grid, 18 inside a face.
  for (int32_t kk = std::max(0, k - 1); kk <= std::min(nz - 1, k + 1); ++kk)
    for (int32_t jj = std::max(0, j - 1); jj <= std::min(ny - 1, j + 1); ++jj)
      for (int32_t ii = std::max(0, i - 1); ii <= std::min(nx - 1, i + 1); ++ii) {
        const int64_t at = index_of(nx, ny, ii, jj, kk);
        s.add(a[at], b[at]);
        n += 1;
      }
  // For a = 1, 3 and b = 2, 6 on a two-node grid, p is (80 - 64)(20 - 16) = 64 and the numerator
  // 40 - 32 = 8, giving 1.
  const float p = static_cast<float>((n * s.bb - s.b * s.b) * (n * s.aa - s.a * s.a));
  // A volume constant over the neighbourhood has no correlation and gets -1; the negated test also
  // catches NaN.
  if (!(p > 0.0f)) return -1.0f;
  const float num = static_cast<float>(n * s.ab - s.a * s.b);
  return static_cast<float>(num / std::sqrt(p));
}

}  // namespace

void correlation_face(int32_t nx, int32_t ny, int32_t nz, const float* a, const float* b, float* result,
                      int axis, int32_t layer) {
  // Layers count from 1 and must lie within the axis; an axis other than 1 to 3 writes nothing.
  const int32_t fixed = layer - 1;
  if (axis == 1) {
    for (int32_t k = 0; k < nz; ++k)
      for (int32_t j = 0; j < ny; ++j)
        result[index_of(nx, ny, fixed, j, k)] = clipped_correlation(nx, ny, nz, a, b, fixed, j, k);
  } else if (axis == 2) {
    for (int32_t k = 0; k < nz; ++k)
      for (int32_t i = 0; i < nx; ++i)
        result[index_of(nx, ny, i, fixed, k)] = clipped_correlation(nx, ny, nz, a, b, i, fixed, k);
  } else if (axis == 3) {
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i)
        result[index_of(nx, ny, i, j, fixed)] = clipped_correlation(nx, ny, nz, a, b, i, j, fixed);
  }
}

// The result must not overlap a or b. With fewer than three nodes along an axis the loops do
// nothing and the face calls cover the whole grid.
void correlation_interior(int32_t nx, int32_t ny, int32_t nz, const float* a, const float* b, float* result) {
  const long double n = 27;
  for (int32_t k = 1; k + 1 < nz; ++k)
    for (int32_t j = 1; j + 1 < ny; ++j)
      for (int32_t i = 1; i + 1 < nx; ++i) {
        sums s;
        for (int32_t kk = k - 1; kk <= k + 1; ++kk)
          for (int32_t jj = j - 1; jj <= j + 1; ++jj)
            for (int32_t ii = i - 1; ii <= i + 1; ++ii) {
              const int64_t at = index_of(nx, ny, ii, jj, kk);
              s.add(a[at], b[at]);
            }
        const long double p = (n * s.bb - s.b * s.b) * (n * s.aa - s.a * s.a);
        result[index_of(nx, ny, i, j, k)] =
            p > 0 ? static_cast<float>((n * s.ab - s.a * s.b) / std::sqrt(p)) : -1.0f;
      }
  // Edges and corners are written by several of these calls, each time with the same value.
  correlation_face(nx, ny, nz, a, b, result, 1, 1);
  correlation_face(nx, ny, nz, a, b, result, 1, nx);
  correlation_face(nx, ny, nz, a, b, result, 2, 1);
  correlation_face(nx, ny, nz, a, b, result, 2, ny);
  correlation_face(nx, ny, nz, a, b, result, 3, 1);
  correlation_face(nx, ny, nz, a, b, result, 3, nz);
}

void similarity_values(int64_t count, const float* a, const float* b, float* result) {
  for (int64_t i = 0; i < count; ++i) {
    const float aa = a[i] * a[i], bb = b[i] * b[i];
    // Dividing by the larger square gives smaller over larger magnitude, signed: 2 and -1 give -2
    // / 4 = -0.5.
    const float divisor = aa >= bb ? aa : bb;
    // Both values 0: nothing to compare, and 0 keeps the volume finite.
    result[i] = divisor == 0.0f ? 0.0f : a[i] * b[i] / divisor;
  }
}

int local_correlation(graphical_object* first, const graphical_object* second) {
  if (!comparable(first, second)) return kFailMissing;
  std::vector<float> work;
  if (!size_array(work, first->point_count)) return kFailMemory;
  correlation_interior(first->nx, first->ny, first->nz, first->values.data(), second->values.data(),
                       work.data());
  // Values beyond point_count, which the check allows, stay unchanged.
  std::copy(work.begin(), work.end(), first->values.begin());
  return kDone;
}

int local_similarity(graphical_object* first, const graphical_object* second) {
  if (!comparable(first, second)) return kFailMissing;
  std::vector<float> work;
  if (!size_array(work, first->point_count)) return kFailMemory;
  similarity_values(first->point_count, first->values.data(), second->values.data(), work.data());
  std::copy(work.begin(), work.end(), first->values.begin());
  return kDone;
}

}  // namespace ov::graphics
