// Unique operations, orbits and totally symmetric internal coordinates.
//
// References: the atom permutations that the textbook operations induce
// (Cotton), and the number of totally symmetric vibrations from the
// reduction of the 3N representation, n(A1) = (1/h) sum_g chi_3N(g), less the
// totally symmetric translations and rotations (Herzberg, Infrared and Raman
// Spectra, for the molecules the probe test lists).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/tables_test_support.h"

namespace {

using ov::symmetry::kMaxOps;
using ov::symmetry::map_at;
using ov::symmetry::op_at;
using ov::symmetry::SymmetryResult;
namespace tmol = ov::symmetry::testmol;

struct Unique {
  int32_t count = -1;
  std::vector<int32_t> map = std::vector<int32_t>(kMaxOps * 20, -7);
  std::vector<double> ops = std::vector<double>(9 * kMaxOps, -7.0);
};

Unique unique_ops(const SymmetryResult& r, int32_t natoms, int32_t diagonal_only) {
  Unique u;
  unqops_(diagonal_only, r.nops, natoms, r.atmap.data(), r.ops.data(), u.count, u.map.data(), u.ops.data());
  return u;
}

TEST(Unqops, OperationsWithNewAtomPermutations) {
  struct Case {
    const char* name;
    tmol::Mol mol;
    int32_t all, diagonal;
  } cases[] = {
      // E and C2; the mirror planes of water repeat their maps.
      {"water", tmol::water(), 2, 2},
      // Every operation of C3v permutes the hydrogens differently; E and the
      // plane y = 0 are diagonal.
      {"NH3", tmol::ammonia(), 6, 2},
      // The molecular plane and the vertical planes repeat the maps of E and
      // of the in-plane axes: the 12 rotations of D6 remain; E, the main C2
      // and the two in-plane axes along the coordinate axes are diagonal.
      {"benzene", tmol::benzene(), 12, 4},
      // Every operation of a linear molecule leaves its atoms in place.
      {"HCN", [] {
         tmol::Mol m;
         m.add(1, 0, 0, -1.0655);
         m.add(6, 0, 0, 0);
         m.add(7, 0, 0, 1.1532);
         return m;
       }(),
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SymmetryResult r = tmol::symmetry_of(c.mol);
    const int32_t natoms = c.mol.natoms();
    for (int32_t diagonal : {0, 1}) {
      const Unique u = unique_ops(r, natoms, diagonal);
      ASSERT_EQ(u.count, diagonal ? c.diagonal : c.all) << "diagonal " << diagonal;
      // The chosen operations in ascending order: each output column is a
      // copy of an input operation with a new map, diagonal when asked.
      int32_t last = 0;
      for (int32_t i = 1; i <= u.count; ++i) {
        int32_t k = last + 1;
        for (; k <= r.nops; ++k) {
          bool same = true;
          for (int32_t a = 1; a <= natoms && same; ++a) same = u.map[map_at(i, a)] == r.image(k, a);
          for (int v = 0; v < 9 && same; ++v) same = u.ops[op_at(i) + v] == r.ops[op_at(k) + v];
          if (same) break;
        }
        ASSERT_LE(k, r.nops) << "output " << i << " is no later input operation";
        last = k;
        for (int32_t l = 1; l < k; ++l) {
          bool same_map = true;
          for (int32_t a = 1; a <= natoms && same_map; ++a) same_map = r.image(l, a) == r.image(k, a);
          EXPECT_FALSE(same_map) << "operation " << k << " repeats the map of " << l;
        }
        if (diagonal) {
          double off = 0;
          for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) off += a != b ? std::fabs(r.w(k, a, b)) : 0.0;
          EXPECT_LT(off, 1e-8) << "operation " << k;
        }
      }
      EXPECT_EQ(u.map[map_at(u.count + 1, 1)], -7);
      EXPECT_EQ(u.ops[op_at(u.count + 1)], -7.0);
    }
    if (std::string(c.name) == "NH3") {
      // The diagonal mirror plane is y = 0.
      const Unique d = unique_ops(r, natoms, 1);
      EXPECT_NEAR(d.ops[op_at(2) + 4], -1.0, 1e-9);
    }
  }
}

TEST(Unqops, MoreThan48OperationsEndTheJob) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  std::vector<int32_t> map(kMaxOps, 1);
  std::vector<double> ops(9 * kMaxOps, 0.0);
  Unique u;
  try {
    unqops_(0, 49, 1, map.data(), ops.data(), u.count, u.map.data(), u.ops.data());
    FAIL() << "unqops_ returned";
  } catch (const ov::testing::ProcessEnd& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(u.count, -1);
  EXPECT_NE(out.text().find("exceeds maximum allowed  48"), std::string::npos);
}

struct Dof {
  int32_t ndof = -100, norbits = -1, status = -1;
  std::vector<int32_t> reps;
  std::string text;
};

Dof dof(const std::string& family, int32_t n, int32_t natoms, int32_t nops, const int32_t* atmap,
        const double* ops, int32_t ndof_in = -100) {
  Dof d;
  d.ndof = ndof_in;
  std::vector<int32_t> reps(static_cast<size_t>(natoms) + 1, -1), work(static_cast<size_t>(natoms * natoms));
  ov::testing::CapturedOutput out;
  mmnumdof_(natoms, nops, family.c_str(), n, d.ndof, d.norbits, reps.data(), atmap, ops, work.data(), d.status, 3);
  if (d.norbits > 0) d.reps.assign(reps.begin(), reps.begin() + d.norbits);
  d.text = out.text();
  return d;
}

Dof dof(const tmol::Mol& m) {
  const SymmetryResult r = tmol::symmetry_of(m);
  return dof(r.family, r.n, m.natoms(), r.nops, r.atmap.data(), r.ops.data());
}

TEST(Mmnumdof, OrbitsRepresentativesAndTotallySymmetricCoordinates) {
  // C2h of the fixture c2h_axis_pair.xyz: Si at the centre, a C pair on the
  // twofold axis, H and F pairs in the mirror plane.  Reduction with the C2h
  // table: chi_3N = 21 (E), -1 (C2: Si and both C fixed), 5 (sh: Si, H, F),
  // -3 (i: Si), so n(Ag) = (21 - 1 + 5 - 3)/4 = 5 and ndof = 5 - 1 (Rz).
  // The site-order rule alone counted the C pair as in-plane and gave 6.
  tmol::Mol c2h;
  c2h.add(14, 0, 0, 0);
  c2h.add(6, 0, 0, 1.3);
  c2h.add(6, 0, 0, -1.3);
  c2h.add(1, 1.0, 0.5, 0);
  c2h.add(1, -1.0, -0.5, 0);
  c2h.add(9, 0.3, 1.2, 0);
  c2h.add(9, -0.3, -1.2, 0);
  // D3 with three atoms on the perpendicular twofold axes: chi_3N = 27 (E),
  // 0 (C3), -1 (each C2 keeps one N), n(A1) = (27 - 3)/6 = 4, and no
  // translation or rotation of D3 is totally symmetric.  The site-order
  // rule gave the axis atoms no free coordinate (3).
  tmol::Mol d3 = tmol::model("DN ", 3);
  tmol::ring(d3, 3, 7, 1.5, 0, 0);
  struct Case {
    const char* name;
    tmol::Mol mol;
    int32_t ndof;
    std::vector<int32_t> reps;
  } cases[] = {
      {"C2h", c2h, 4, {1, 2, 4, 6}},
      {"D3 with axis atoms", d3, 4, {1, 7}},
      // H2O 2 a1: O and the H pair.
      {"water", tmol::water(), 2, {1, 2}},
      // C2H6 3 a1g.
      {"ethane", tmol::ethane(), 3, {1, 3}},
      // C3H4 3 a1.
      {"allene", tmol::allene(), 3, {1, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dof d = dof(c.mol);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.ndof, c.ndof);
    EXPECT_EQ(d.norbits, static_cast<int32_t>(c.reps.size()));
    EXPECT_EQ(d.reps, c.reps);
    EXPECT_EQ(d.text, "");
  }
}

TEST(Mmnumdof, OneOperationAndLinearMolecules) {
  std::vector<int32_t> map(kMaxOps * 5, 0);
  for (int32_t a = 1; a <= 5; ++a) map[map_at(1, a)] = a;
  const std::vector<double> ops(9 * kMaxOps, 0.0);
  // C1: 3N - 6, every atom its own orbit.
  Dof d = dof("C1 ", 1, 5, 1, map.data(), ops.data());
  EXPECT_EQ(d.ndof, 9);
  EXPECT_EQ(d.reps, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  d = dof("C1 ", 1, 1, 1, map.data(), ops.data());
  EXPECT_EQ(d.ndof, 0);
  // CIV: N - 1 stretches, whatever the maps.
  d = dof("CIV", 1, 3, 5, map.data(), ops.data());
  EXPECT_EQ(d.ndof, 2);
  EXPECT_EQ(d.norbits, 3);
  // DIH: N / 2 for N2 (1) and for CO2 (its symmetric stretch).
  tmol::Mol co2;
  co2.add(8, 0, 0, -1.16);
  co2.add(6, 0, 0, 0);
  co2.add(8, 0, 0, 1.16);
  d = dof(co2);
  EXPECT_EQ(d.ndof, 1);
  EXPECT_EQ(d.reps, (std::vector<int32_t>{1, 2}));
}

TEST(Mmnumdof, UnknownGroupsAndImpossibleOrbitsReportStatus15) {
  const SymmetryResult r = tmol::symmetry_of(tmol::water());
  Dof d = dof("XYZ", 2, 3, r.nops, r.atmap.data(), r.ops.data(), 42);
  EXPECT_EQ(d.status, 15);
  EXPECT_EQ(d.ndof, 42);
  EXPECT_EQ(d.text, "This Point Group symmetry not yet coded XYZ\n");
  d = dof("C1 ", 1, 3, r.nops, r.atmap.data(), r.ops.data(), 42);
  EXPECT_EQ(d.status, 15);
  EXPECT_EQ(d.text, "This Point Group symmetry not yet coded C1\n");
  // No operation at all: no atom is carried anywhere.
  d = dof("CNV", 2, 3, 0, r.atmap.data(), r.ops.data(), 42);
  EXPECT_EQ(d.status, 15);
  EXPECT_EQ(d.ndof, 42);
  EXPECT_EQ(d.text, "***ERROR***  Inexplicable error in NumDOF\n");
}

TEST(Mmnumdof, TablesBeyondTheirCapacityEndTheJob) {
  const SymmetryResult r = tmol::symmetry_of(tmol::water());
  std::vector<int32_t> bad = r.atmap;
  bad[map_at(2, 3)] = 4;  // a fourth atom of a three-atom molecule
  std::vector<int32_t> zero = r.atmap;
  zero[map_at(3, 1)] = 0;
  struct Case {
    const char* what;
    int32_t nops;
    const int32_t* map;
    const char* message;
  } cases[] = {
      {"49 operations", 49, r.atmap.data(), "exceeds maximum allowed  48"},
      {"atom 4", 4, bad.data(), "  Symmetry atom map entry out of range: operation  2, atom     3, entry          4"},
      {"atom 0", 4, zero.data(), "operation  3, atom     1, entry          0"},
  };
  for (const Case& c : cases) {
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    int32_t ndof = 42, norbits = 0, status = -1, reps[3], work[9];
    try {
      mmnumdof_(3, c.nops, "CNV", 2, ndof, norbits, reps, c.map, r.ops.data(), work, status, 3);
      ADD_FAILURE() << c.what << ": mmnumdof_ returned";
    } catch (const ov::testing::ProcessEnd& e) {
      EXPECT_EQ(e.code, 1) << c.what;
    }
    EXPECT_EQ(ndof, 42);
    EXPECT_NE(out.text().find(c.message), std::string::npos) << out.text();
  }
}

}  // namespace

// The largest Abelian subgroup from the diagonal operations, named as the
// group search names a group (character tables, Cotton): C3v keeps E and
// one plane (Cs), D6h the eight operations of D2h, D2d E and its three
// twofold axes (D2); Td in its standard orientation (a threefold axis on z)
// keeps what C3v keeps; hand-made lists give C1, Ci, C2 and C2h.
TEST(AbelianSubgroup, NamedFromTheDiagonalOperations) {
  struct Case {
    const char* name;
    tmol::Mol mol;
    const char* family;
    int32_t order, nops;
  } cases[] = {{"water", tmol::water(), "CNV", 2, 4},       {"NH3", tmol::ammonia(), "CS ", 1, 2},
               {"benzene", tmol::benzene(), "DNH", 2, 8},   {"methane", tmol::methane(), "CS ", 1, 2},
               {"allene", tmol::allene(), "DN ", 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SymmetryResult r = tmol::symmetry_of(c.mol);
    const AbelianSubgroup g = abelian_subgroup(r.nops, r.ops.data());
    EXPECT_EQ(std::string(g.family), c.family);
    EXPECT_EQ(g.order, c.order);
    EXPECT_EQ(g.nops, c.nops);
  }
  const auto diag = [](double x, double y, double z) { return std::vector<double>{x, 0, 0, 0, y, 0, 0, 0, z}; };
  const struct {
    std::vector<std::vector<double>> ops;
    const char* family;
    int32_t order;
  } lists[] = {{{diag(1, 1, 1)}, "C1 ", 1},
               {{diag(1, 1, 1), diag(-1, -1, -1)}, "CI ", 1},
               {{diag(1, 1, 1), diag(-1, -1, 1)}, "CN ", 2},
               {{diag(1, 1, 1), diag(-1, -1, 1), diag(1, 1, -1), diag(-1, -1, -1)}, "CNH", 2}};
  for (const auto& l : lists) {
    std::vector<double> ops;
    for (const auto& op : l.ops) ops.insert(ops.end(), op.begin(), op.end());
    const AbelianSubgroup g = abelian_subgroup(static_cast<int32_t>(l.ops.size()), ops.data());
    EXPECT_EQ(std::string(g.family), l.family);
    EXPECT_EQ(g.order, l.order);
    EXPECT_EQ(g.nops, static_cast<int32_t>(l.ops.size()));
  }
}

