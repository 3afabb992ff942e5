// Shared by the tests of symorb_ and symgcl_: the per-shell symmetry tables
// of a small molecule built by hand from the point-group result (the SCF
// bookkeeping that writes them for the engine lies above this folder), and
// the dense matrix of every operation acting on coefficient vectors.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/symmetry/group_search.h"

namespace symorb_testing {

struct Molecule {
  std::vector<int32_t> z;
  std::vector<double> xyz;                 // Angstrom
  std::vector<std::vector<int32_t>> shells;  // function counts of each atom's shells
};

// Water in the yz plane and ammonia with one H on +x (both already in their
// standard orientation).
inline Molecule water(std::vector<int32_t> o_shells = {1, 4}) {
  const ov::oracle::Molecule m = ov::oracle::water_yz();
  return {m.z, m.xyz, {o_shells, {1}, {1}}};
}
inline Molecule ammonia() {
  const ov::oracle::Molecule m = ov::oracle::ammonia_c3v();
  return {m.z, m.xyz, {{1, 4}, {1}, {1}, {1}}};
}

// C3v with an orbit of six atoms in general positions (no operation but
// the identity keeps one of them): N on the axis, H at +-20 degrees from
// each mirror plane, sp shells everywhere.
inline Molecule six_around_nitrogen() {
  Molecule m{{7}, {0.0, 0.0, 0.0}, {{1, 4}}};
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 3; ++k)
    for (double d : {20.0, -20.0}) {
      const double phi = (d + 120.0 * k) * pi / 180.0;
      m.z.push_back(1);
      m.xyz.insert(m.xyz.end(), {1.1 * std::cos(phi), 1.1 * std::sin(phi), -0.4});
      m.shells.push_back({1, 4});
    }
  return m;
}

// The tables of symorb_ and symgcl_ for all operations of the point group.
struct Tables {
  ov::symmetry::SymmetryResult sym;
  int32_t nshell = 0, nbf = 0, nops = 0;
  std::vector<int32_t> map, first, nfn, atom, iop;
  std::vector<double> Rp, Rd_cart, Rd_pure;

  int32_t image(int32_t g, int32_t s) const { return map[48 * (s - 1) + (g - 1)]; }
  // Coefficient of component m of the image in the image of component c.
  double element(int32_t s, int32_t c, int32_t m, int32_t g) const {
    const int32_t k = nfn[s - 1];
    if (k == 1) return 1.0;
    if (k == 3 || k == 4) return Rp[9 * (g - 1) + (c - 1) + 3 * (m - 1)];
    return (k == 5 ? Rd_pure : Rd_cart)[36 * (g - 1) + (c - 1) + 6 * (m - 1)];
  }
};

// d matrices of an operation whose matrix is diagonal (every operation of
// water in its standard orientation): each d function keeps its place and
// takes the product of the signs of its two coordinates.
inline void diagonal_d(const double* R, double* cart, double* pure) {
  const double s[3] = {R[0] > 0 ? 1.0 : -1.0, R[4] > 0 ? 1.0 : -1.0, R[8] > 0 ? 1.0 : -1.0};
  const double c[6] = {1, 1, 1, s[0] * s[1], s[0] * s[2], s[1] * s[2]};
  const double p[5] = {1, 1, s[0] * s[1], s[0] * s[2], s[1] * s[2]};  // d0, dx2-y2, dxy, dxz, dyz
  for (int k = 0; k < 36; ++k) cart[k] = pure[k] = 0.0;
  for (int k = 0; k < 6; ++k) cart[k * 7] = c[k];
  for (int k = 0; k < 5; ++k) pure[k * 7] = p[k];
}

inline Tables build(const Molecule& m) {
  Tables t;
  t.sym = ov::symmetry::find_symmetry(m.z, m.xyz);
  t.nops = t.sym.nops;
  std::vector<int32_t> first_shell;
  for (size_t a = 0; a < m.shells.size(); ++a) {
    first_shell.push_back(t.nshell + 1);
    for (int32_t k : m.shells[a]) {
      t.first.push_back(t.nbf + 1);
      t.nfn.push_back(k);
      t.atom.push_back(static_cast<int32_t>(a) + 1);
      t.nbf += k;
      ++t.nshell;
    }
  }
  t.map.assign(48 * static_cast<size_t>(t.nshell), 0);
  for (int32_t s = 1; s <= t.nshell; ++s) {
    const int32_t a = t.atom[s - 1], rank = s - first_shell[a - 1];
    for (int32_t g = 1; g <= t.nops; ++g) t.map[48 * (s - 1) + (g - 1)] = first_shell[t.sym.image(g, a) - 1] + rank;
  }
  t.Rp.assign(t.sym.ops.begin(), t.sym.ops.begin() + 9 * t.nops);
  t.Rd_cart.assign(36 * static_cast<size_t>(t.nops), 0.0);
  t.Rd_pure = t.Rd_cart;
  for (int32_t g = 1; g <= t.nops; ++g) {
    const double* R = &t.Rp[9 * (g - 1)];
    bool diagonal = true;
    for (int k : {1, 2, 3, 5, 6, 7}) diagonal = diagonal && std::fabs(R[k]) < 1e-12;
    if (diagonal) diagonal_d(R, &t.Rd_cart[36 * (g - 1)], &t.Rd_pure[36 * (g - 1)]);
  }
  // Inverse of each operation: R_h R_g = 1.
  for (int32_t g = 1; g <= t.nops; ++g)
    for (int32_t h = 1; h <= t.nops; ++h) {
      double tr = 0.0;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) tr += t.Rp[9 * (h - 1) + r + 3 * c] * t.Rp[9 * (g - 1) + c + 3 * r];
      if (std::fabs(tr - 3.0) < 1e-9) {
        t.iop.push_back(h);
        break;
      }
    }
  return t;
}

// P_g (nbf x nbf, column order): column f holds the image of basis function
// f under operation g, so that P_g c is the image of the combination c.
inline std::vector<double> operation_matrix(const Tables& t, int32_t g) {
  std::vector<double> P(static_cast<size_t>(t.nbf) * t.nbf, 0.0);
  for (int32_t s = 1; s <= t.nshell; ++s) {
    const int32_t k = t.nfn[s - 1], img = t.image(g, s);
    const int32_t off = k == 4 ? 1 : 0, n = k == 4 ? 3 : k;
    if (k == 4) P[(t.first[img - 1] - 1) + static_cast<size_t>(t.nbf) * (t.first[s - 1] - 1)] = 1.0;
    for (int32_t c = 1; c <= n; ++c)
      for (int32_t m = 1; m <= n; ++m)
        P[(t.first[img - 1] + off + m - 2) + static_cast<size_t>(t.nbf) * (t.first[s - 1] + off + c - 2)] =
            t.element(s, c, m, g);
  }
  return P;
}

}  // namespace symorb_testing
