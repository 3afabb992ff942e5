// Test support: the d-class shell types and component exponents written out
// independently of the library's tables, the entry of a component quartet
// computed from them, the decoding of a list entry back into its four
// components, and the library's tables built once per test program.
#pragma once

#include <array>
#include <cassert>
#include <memory>

#include "abinitio/dderiv/dtables.h"

namespace ov::dderiv::testing {

// Types of the canonical positions of classes 7..21.
inline constexpr int kTypes[15][4] = {{0, 0, 0, 2}, {0, 0, 1, 2}, {0, 1, 0, 2}, {0, 1, 1, 2}, {1, 1, 0, 2},
                                      {1, 1, 1, 2}, {0, 0, 2, 2}, {0, 1, 2, 2}, {0, 2, 0, 2}, {0, 2, 1, 2},
                                      {1, 1, 2, 2}, {1, 2, 1, 2}, {0, 2, 2, 2}, {1, 2, 2, 2}, {2, 2, 2, 2}};
inline const int* types(int cls) { return kTypes[cls - 7]; }
inline constexpr int kCount[3] = {1, 4, 6};
// (lx, ly, lz) of s; sp s, px, py, pz; d xx, yy, zz, xy, xz, yz.
inline constexpr int kExp[3][6][3] = {{{0, 0, 0}},
                                      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                      {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}}};
inline constexpr double kS3 = 1.73205080756888;  // sqrt(3) as the engine stores it

// Normalisation factor of component c (1-based) of type t.
inline double norm(int t, int c) { return (t == 2 && c > 3) ? kS3 : 1.0; }

// The entry of components c (1-based) of class cls: the three rys2d
// positions (mixed radix t_p + 1, position 4 fastest; y block after X = n_r T
// values, z after 2X), the sp code, the summed exponents and N1 N2 N3 N4.
struct Ref {
  int x, y, z, sp, sx, sy;
  double n;
};

inline int axis_block(int cls) {
  const int* t = types(cls);
  return ((t[0] + t[1] + t[2] + t[3] + 1) / 2 + 1) * (t[0] + 1) * (t[1] + 1) * (t[2] + 1) * (t[3] + 1);
}

inline Ref reference(int cls, const int* c) {
  const int* t = types(cls);
  const int X = axis_block(cls);
  int radix[4], ix[3] = {0, 0, 0};
  radix[3] = 1;
  for (int p = 2; p >= 0; --p) radix[p] = radix[p + 1] * (t[p + 1] + 1);
  Ref r{0, 0, 0, 1, 0, 0, 1.0};
  for (int p = 0; p < 4; ++p) {
    const int* e = kExp[t[p]][c[p] - 1];
    for (int a = 0; a < 3; ++a) ix[a] += e[a] * radix[p];
    r.sx += e[0];
    r.sy += e[1];
    if (t[p] == 1 && c[p] > 1) r.sp += 8 >> p;
    r.n *= norm(t[p], c[p]);
  }
  r.x = 1 + ix[0];
  r.y = 1 + ix[1] + X;
  r.z = 1 + ix[2] + 2 * X;
  return r;
}

// The four components (1-based) of a list entry of class cls; asserts that
// the entry is one.
inline std::array<int, 4> decode(int cls, int x, int y, int z, int sp) {
  const int* t = types(cls);
  const int X = axis_block(cls);
  int d[3] = {x - 1, y - 1 - X, z - 1 - 2 * X};
  std::array<int, 4> c{};
  for (int p = 3; p >= 0; --p) {
    int e[3];
    for (int a = 0; a < 3; ++a) e[a] = d[a] % (t[p] + 1), d[a] /= t[p] + 1;
    const int pbit = ((sp - 1) >> (3 - p)) & 1;
    c[p] = 0;
    for (int k = 1; k <= kCount[t[p]]; ++k) {
      const int* q = kExp[t[p]][k - 1];
      const int is_p = (t[p] == 1 && k > 1) ? 1 : 0;
      if (q[0] == e[0] && q[1] == e[1] && q[2] == e[2] && is_p == pbit) c[p] = k;
    }
    assert(c[p] != 0 && "decode: not an entry of the class");
  }
  assert(d[0] == 0 && d[1] == 0 && d[2] == 0 && "decode: index past the class's block");
  return c;
}

struct Tables {
  Cq4Table cq4;
  PlanarTables planar;
};
inline const Tables& tables() {
  static const std::unique_ptr<Tables> t = [] {
    auto p = std::make_unique<Tables>();
    build_tables(p->cq4, p->planar);
    return p;
  }();
  return *t;
}

}  // namespace ov::dderiv::testing
