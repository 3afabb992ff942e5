// Harmonic frequencies of a Cartesian Hessian, for the tests.
#include "abinitio/optimise/testing/harmonic.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "abinitio/matrix/eigen.h"
#include "abinitio/optimise/testing/isotope_masses.h"

namespace ov::opt::testing {

namespace {

// The most abundant isotope's mass (isotope_masses.h: NIST SRD 144, the
// masses psi4 uses), H to Xe as the built-in basis sets.
double mass(int32_t z) {
  if (z < 1 || z > kIsotopeMassCount) throw std::invalid_argument("no mass for atomic number " + std::to_string(z));
  return kIsotopeMasses[z - 1];
}

// sqrt(hartree / (bohr^2 amu)) in cm^-1, from psi4's constants.
double to_wavenumbers() {
  const double na = 6.022140857e23, hartree_j = 4.35974465e-18, c = 299792458.0, bohr_ang = 0.52917721067;
  return std::sqrt(na * hartree_j * 1.0e19) / (2.0 * 3.141592653589793 * c * bohr_ang);
}

}  // namespace

std::vector<double> harmonic_frequencies(int32_t natoms, const int32_t* Z, const double* xyz, const double* H) {
  const int64_t n = 3 * int64_t{natoms};
  std::vector<double> sqm(static_cast<size_t>(natoms));
  double total = 0.0, com[3] = {0, 0, 0};
  for (int32_t a = 0; a < natoms; ++a) {
    const double m = mass(Z[a]);
    sqm[a] = std::sqrt(m);
    total += m;
    for (int k = 0; k < 3; ++k) com[k] += m * xyz[3 * a + k];
  }
  for (double& c : com) c /= total;

  // Mass-weighted translations and rotations, made orthonormal; a vanishing
  // one (a rotation about the axis of a linear molecule) drops out.
  std::vector<std::vector<double>> rigid;
  for (int v = 0; v < 6; ++v) {
    std::vector<double> t(static_cast<size_t>(n), 0.0);
    for (int32_t a = 0; a < natoms; ++a) {
      const double r[3] = {xyz[3 * a] - com[0], xyz[3 * a + 1] - com[1], xyz[3 * a + 2] - com[2]};
      if (v < 3) {
        t[3 * a + v] = sqm[a];
      } else {
        const int k = v - 3, i = (k + 1) % 3, j = (k + 2) % 3;  // e_k x r
        t[3 * a + j] = sqm[a] * r[i];
        t[3 * a + i] = -sqm[a] * r[j];
      }
    }
    for (const auto& u : rigid) {
      double d = 0.0;
      for (int64_t q = 0; q < n; ++q) d += u[q] * t[q];
      for (int64_t q = 0; q < n; ++q) t[q] -= d * u[q];
    }
    double norm = 0.0;
    for (double x : t) norm += x * x;
    norm = std::sqrt(norm);
    if (norm < 1e-6) continue;
    for (double& x : t) x /= norm;
    rigid.push_back(std::move(t));
  }

  // P Hm P with P = 1 - sum u u^T.
  std::vector<double> Hm(static_cast<size_t>(n * n)), P(static_cast<size_t>(n * n)), W(static_cast<size_t>(n * n));
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i) {
      Hm[i + n * j] = H[i + n * j] / (sqm[i / 3] * sqm[j / 3]);
      double p = i == j ? 1.0 : 0.0;
      for (const auto& u : rigid) p -= u[i] * u[j];
      P[i + n * j] = p;
    }
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (int64_t k = 0; k < n; ++k) s += Hm[i + n * k] * P[k + n * j];
      W[i + n * j] = s;
    }
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (int64_t k = 0; k < n; ++k) s += P[i + n * k] * W[k + n * j];
      Hm[i + n * j] = s;
    }
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < j; ++i) Hm[i + n * j] = Hm[j + n * i] = 0.5 * (Hm[i + n * j] + Hm[j + n * i]);
  std::vector<double> eig(static_cast<size_t>(n));
  ssqeig_ab_(static_cast<int32_t>(n), Hm.data(), eig.data());

  // The projected rigid motions are the eigenvalues nearest zero.
  std::vector<double> by_size = eig;
  std::sort(by_size.begin(), by_size.end(), [](double x, double y) { return std::fabs(x) < std::fabs(y); });
  by_size.erase(by_size.begin(), by_size.begin() + static_cast<int64_t>(rigid.size()));
  std::vector<double> freq;
  const double scale = to_wavenumbers();
  for (double l : by_size) freq.push_back(std::copysign(std::sqrt(std::fabs(l)) * scale, l));
  std::sort(freq.begin(), freq.end());
  return freq;
}

}  // namespace ov::opt::testing
