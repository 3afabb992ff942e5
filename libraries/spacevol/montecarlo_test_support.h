// Monte Carlo estimates of the volume and area of a union of spheres, an
// independent check of the analytic code (it shares nothing with it): hit
// counts in a box or on sphere surfaces, each with its binomial standard
// error.  Header-only; used by the tests and by the reference program
// tools/spacevol/spacevol_mcref.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace ov::spacevol::mc {

struct Sphere {
  double x, y, z, r;
};

struct Estimate {
  double value = 0, sigma = 0;
};

inline Estimate operator+(Estimate a, Estimate b) {
  return {a.value + b.value, std::sqrt(a.sigma * a.sigma + b.sigma * b.sigma)};
}
inline Estimate operator-(Estimate a, Estimate b) {
  return {a.value - b.value, std::sqrt(a.sigma * a.sigma + b.sigma * b.sigma)};
}

// Whether the point lies strictly inside one of the spheres, sphere `skip`
// left out.
inline bool inside_any(const std::vector<Sphere>& s, double x, double y, double z, size_t skip = SIZE_MAX) {
  for (size_t k = 0; k < s.size(); ++k) {
    if (k == skip) continue;
    const double dx = x - s[k].x, dy = y - s[k].y, dz = z - s[k].z;
    if (dx * dx + dy * dy + dz * dz < s[k].r * s[k].r) return true;
  }
  return false;
}

// Measure of the box [lo, hi] times the fraction of n uniform points for which
// hit(x, y, z) holds; sigma = V_box sqrt(p (1 - p) / n).
template <class Hit>
Estimate box_measure(const double lo[3], const double hi[3], uint64_t n, std::mt19937_64& rng, Hit hit) {
  std::uniform_real_distribution<double> ux(lo[0], hi[0]), uy(lo[1], hi[1]), uz(lo[2], hi[2]);
  uint64_t hits = 0;
  for (uint64_t k = 0; k < n; ++k) {
    const double x = ux(rng), y = uy(rng), z = uz(rng);
    if (hit(x, y, z)) ++hits;
  }
  const double box = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
  const double p = double(hits) / double(n);
  return {box * p, box * std::sqrt(p * (1 - p) / double(n))};
}

// Area of the part of the spherical cap (centre c, radius r, axis a unit,
// half-angle `angle`, pi for the whole sphere) where hit holds, from n
// uniform points on the cap.
template <class Hit>
Estimate cap_measure(const Sphere& c, const double a[3], double angle, uint64_t n, std::mt19937_64& rng, Hit hit) {
  // A frame (a, u, w) about the cap's axis.
  double u[3] = {1, 0, 0};
  if (std::fabs(a[0]) > 0.6) u[0] = 0, u[1] = 1;
  const double ua = u[0] * a[0] + u[1] * a[1] + u[2] * a[2];
  for (int k = 0; k < 3; ++k) u[k] -= ua * a[k];
  const double un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (int k = 0; k < 3; ++k) u[k] /= un;
  const double w[3] = {a[1] * u[2] - a[2] * u[1], a[2] * u[0] - a[0] * u[2], a[0] * u[1] - a[1] * u[0]};
  const double zmin = std::cos(angle);
  std::uniform_real_distribution<double> uz(zmin, 1.0), uphi(0.0, 2 * M_PI);
  uint64_t hits = 0;
  for (uint64_t k = 0; k < n; ++k) {
    const double z = uz(rng), phi = uphi(rng);
    const double s = std::sqrt(std::max(0.0, 1 - z * z));
    const double cu = s * std::cos(phi), cw = s * std::sin(phi);
    const double x = c.x + c.r * (z * a[0] + cu * u[0] + cw * w[0]);
    const double y = c.y + c.r * (z * a[1] + cu * u[1] + cw * w[1]);
    const double zz = c.z + c.r * (z * a[2] + cu * u[2] + cw * w[2]);
    if (hit(x, y, zz)) ++hits;
  }
  const double cap = 2 * M_PI * c.r * c.r * (1 - zmin);
  const double p = double(hits) / double(n);
  return {cap * p, cap * std::sqrt(p * (1 - p) / double(n))};
}

// Volume of the union from n points in its bounding box.
inline Estimate union_volume(const std::vector<Sphere>& s, uint64_t n, std::mt19937_64& rng) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (const Sphere& b : s) {
    const double c[3] = {b.x, b.y, b.z};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k] - b.r), hi[k] = std::max(hi[k], c[k] + b.r);
  }
  return box_measure(lo, hi, n, rng, [&](double x, double y, double z) { return inside_any(s, x, y, z); });
}

// Area of the union's surface from m points on each sphere: the sum of
// (4 pi r^2) f with sigma^2 the sum of (4 pi r^2)^2 f (1 - f) / m.
inline Estimate union_area(const std::vector<Sphere>& s, uint64_t m, std::mt19937_64& rng) {
  const double axis[3] = {0, 0, 1};
  Estimate total;
  for (size_t k = 0; k < s.size(); ++k)
    total = total + cap_measure(s[k], axis, M_PI, m, rng,
                                [&](double x, double y, double z) { return !inside_any(s, x, y, z, k); });
  return total;
}

}  // namespace ov::spacevol::mc
