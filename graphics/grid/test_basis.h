// Test helper: a small Gaussian basis built shell by shell, as the kernels
// take it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/grid/gaussian.h"

namespace ov::graphics::testing {

// A molecule as the kernels take it, shells given per atom in order.
struct Basis {
  std::vector<float> xyz;                 // bohr
  std::vector<int32_t> z;                 // atomic numbers
  std::vector<int32_t> shells;            // five per shell
  std::vector<int32_t> atom_shells;       // two per atom
  std::vector<float> exponents, coefficients;
  int nbf = 0;

  void atom(float x, float y, float zc, int32_t number) {
    xyz.insert(xyz.end(), {x, y, zc});
    z.push_back(number);
    atom_shells.insert(atom_shells.end(), {0, -1});
  }
  // A shell on the last atom: primitives as (alpha, s, p, d) rows.
  void shell(int kind, int pure, const std::vector<std::array<float, 4>>& primitives) {
    const int32_t a = static_cast<int32_t>(z.size());
    const int32_t s = static_cast<int32_t>(shells.size() / 5) + 1;
    int32_t* range = &atom_shells[2 * (a - 1)];
    if (range[0] == 0) range[0] = s;
    range[1] += 1;
    shells.insert(shells.end(), {kind, static_cast<int32_t>(primitives.size()),
                                 static_cast<int32_t>(exponents.size()) + 1, a, pure});
    for (const auto& p : primitives) {
      exponents.push_back(p[0]);
      coefficients.insert(coefficients.end(), {p[1], p[2], p[3], 0.0f});
    }
    nbf += kind == 0 ? 1 : kind == 1 ? (pure ? 3 : 4) : (pure ? 5 : 6);
  }
  int atoms() const { return static_cast<int>(z.size()); }

  // density_on_points over these points, added into `values`.
  void density(const std::vector<float>& density, const std::vector<float>& px, const std::vector<float>& py,
               const std::vector<float>& pz, std::vector<float>& values, int core_fill = 0,
               int diagonal_only = 0) const {
    const int na = atoms(), n = static_cast<int>(px.size());
    std::vector<float> rows(static_cast<size_t>(nbf) * kBatchPoints, 99.0f), mask(kBatchPoints, 99.0f);
    density_on_points(&na, xyz.data(), &n, px.data(), py.data(), pz.data(), values.data(), &nbf, density.data(),
                      shells.data(), exponents.data(), coefficients.data(), atom_shells.data(), &core_fill,
                      core_radius2.data(), z.data(), mask.data(), rows.data(), &diagonal_only);
  }
  // The basis rows of one batch.
  std::vector<float> rows(const std::vector<float>& px, const std::vector<float>& py,
                          const std::vector<float>& pz) const {
    BatchGeometry g;
    std::vector<float> out(static_cast<size_t>(nbf) * kBatchPoints, 99.0f);
    batch_basis_values(g, atoms(), xyz.data(), px.data(), py.data(), pz.data(), 0, static_cast<int>(px.size()), nbf,
                       shells.data(), exponents.data(), coefficients.data(), atom_shells.data(), out.data(), nullptr);
    return out;
  }
};

}  // namespace ov::graphics::testing
