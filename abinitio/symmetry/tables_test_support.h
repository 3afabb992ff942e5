// Molecules for the tests of the tables, labels, symmetrisation and degrees
// of freedom: the fixture molecules of testdata/ (the same coordinates, Å)
// and ring models of any axial group.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/test_support.h"

namespace ov::symmetry::testmol {

struct Mol {
  std::vector<int32_t> Z;
  std::vector<double> xyz;
  int32_t natoms() const { return static_cast<int32_t>(Z.size()); }
  void add(int32_t z, double x, double y, double zc) {
    Z.push_back(z);
    xyz.insert(xyz.end(), {x, y, zc});
  }
};

// testdata/water_yz.xyz: the molecular plane x = 0, C2 on +z.
inline Mol water() {
  const ov::oracle::Molecule m = ov::oracle::water_yz();
  return {m.z, m.xyz};
}
// testdata/ammonia.xyz.
inline Mol ammonia() {
  const ov::oracle::Molecule m = ov::oracle::ammonia_c3v();
  return {m.z, m.xyz};
}
// testdata/methane.xyz.
inline Mol methane() {
  Mol m;
  const double a = 0.6275797426;
  m.add(6, 0, 0, 0);
  m.add(1, a, a, a);
  m.add(1, a, -a, -a);
  m.add(1, -a, a, -a);
  m.add(1, -a, -a, a);
  return m;
}
// testdata/benzene.xyz.
inline Mol benzene() {
  Mol m;
  const double c[6][2] = {{1.397, 0},      {0.6985, 1.2098374891},  {-0.6985, 1.2098374891},
                          {-1.397, 0},     {-0.6985, -1.2098374891}, {0.6985, -1.2098374891}};
  for (const auto& p : c) m.add(6, p[0], p[1], 0);
  for (const auto& p : c) m.add(1, p[0] * 2.481 / 1.397, p[1] * 2.481 / 1.397, 0);
  return m;
}
// testdata/ethane_staggered.xyz.
inline Mol ethane() {
  Mol m;
  m.add(6, 0, 0, 0.768);
  m.add(6, 0, 0, -0.768);
  m.add(1, 1.0191491375, 0, 1.1573790383);
  m.add(1, -0.5095745688, 0.8826090434, 1.1573790383);
  m.add(1, -0.5095745688, -0.8826090434, 1.1573790383);
  m.add(1, 0.5095745688, 0.8826090434, -1.1573790383);
  m.add(1, -1.0191491375, 0, -1.1573790383);
  m.add(1, 0.5095745688, -0.8826090434, -1.1573790383);
  return m;
}
// testdata/allene.xyz.
inline Mol allene() {
  Mol m;
  const double x = 0.9327165525, z = 1.8662193410;
  m.add(6, 0, 0, 0);
  m.add(6, 0, 0, 1.308);
  m.add(6, 0, 0, -1.308);
  m.add(1, x, 0, z);
  m.add(1, -x, 0, z);
  m.add(1, 0, x, -z);
  m.add(1, 0, -x, -z);
  return m;
}

// n atoms of atomic number z on the circle of radius r at height h, the
// first at angle phase from x.
inline void ring(Mol& m, int32_t n, int32_t z, double r, double h, double phase) {
  for (int32_t k = 0; k < n; ++k) {
    const double a = phase + 2.0 * M_PI * k / n;
    m.add(z, r * std::cos(a), r * std::sin(a), h);
  }
}

// A molecule whose group is exactly the named axial group (family and n,
// n = 2 ... 6), or "CS ", "CI ".
inline Mol model(const std::string& family, int32_t n) {
  Mol m;
  const double twist = 0.37;  // no multiple of pi/n: breaks the planes
  if (family == "CN ") {
    ring(m, n, 6, 1.0, 0.3, 0);
    ring(m, n, 7, 1.6, -0.4, twist);
    m.add(8, 0, 0, 1.1);
  } else if (family == "CNV") {
    ring(m, n, 6, 1.0, 0.3, 0);
    ring(m, n, 7, 1.6, -0.4, 0);
    m.add(8, 0, 0, 1.1);
  } else if (family == "CNH") {
    ring(m, n, 6, 1.0, 0, 0);
    ring(m, n, 7, 1.6, 0, twist);
  } else if (family == "DN ") {
    ring(m, n, 6, 1.0, 0.5, 0.2);
    ring(m, n, 6, 1.0, -0.5, -0.2);
  } else if (family == "DNH") {
    ring(m, n, 6, 1.0, 0.5, 0);
    ring(m, n, 6, 1.0, -0.5, 0);
  } else if (family == "DND") {
    ring(m, n, 6, 1.0, 0.5, 0);
    ring(m, n, 6, 1.0, -0.5, M_PI / n);
  } else if (family == "S2N") {
    // Two antiprisms turned against each other: the improper axis stays,
    // the twofold axes and diagonal planes of each do not match the other's.
    ring(m, n, 6, 1.0, 0.5, 0.2);
    ring(m, n, 6, 1.0, -0.5, 0.2 + M_PI / n);
    ring(m, n, 7, 1.7, 0.3, 0.9);
    ring(m, n, 7, 1.7, -0.3, 0.9 + M_PI / n);
  } else if (family == "CS ") {
    m.add(6, 0, 0, 0);
    m.add(7, 1.1, 0.3, 0);
    m.add(8, -0.4, 1.2, 0);
    m.add(1, 0.2, 0.5, 0.9);
    m.add(1, 0.2, 0.5, -0.9);
  } else if (family == "CI ") {
    const double p[3][3] = {{1, 0.2, 0.3}, {-0.3, 0.9, 0.4}, {0.5, -0.6, 1.1}};
    for (int i = 0; i < 3; ++i) {
      m.add(6 + i, p[i][0], p[i][1], p[i][2]);
      m.add(6 + i, -p[i][0], -p[i][1], -p[i][2]);
    }
  }
  return m;
}

inline SymmetryResult symmetry_of(const Mol& m) {
  ov::testing::CapturedOutput quiet;
  return find_symmetry(m.Z, m.xyz);
}

// The operation whose matrix equals W (row order, 9 values), 0 when none.
inline int32_t find_operation(const SymmetryResult& r, const double* w) {
  for (int32_t k = 1; k <= r.nops; ++k) {
    bool same = true;
    for (int a = 1; a <= 3 && same; ++a)
      for (int b = 1; b <= 3 && same; ++b) same = std::fabs(r.w(k, a, b) - w[3 * (a - 1) + (b - 1)]) < 1e-6;
    if (same) return k;
  }
  return 0;
}

// W_k W_l in row order.
inline void product(const SymmetryResult& r, int32_t k, int32_t l, double* w) {
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) {
      double s = 0;
      for (int c = 1; c <= 3; ++c) s += r.w(k, a, c) * r.w(l, c, b);
      w[3 * (a - 1) + (b - 1)] = s;
    }
}

}  // namespace ov::symmetry::testmol
