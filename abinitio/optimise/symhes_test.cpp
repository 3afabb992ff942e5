// The symmetry steps of the numerical Hessian.  References: psi4's analytic
// RHF/STO-3G Hessian of C3v ammonia (testdata/psi4_step_fixtures.py), the
// group invariance P H P^T = H checked operation by operation, and Q^T g
// written out with numpy's rotation of testdata/numpy_rotation_ref.py.
#include "abinitio/optimise/symhes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/optimise/testing/fixtures.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"

namespace {

using ov::opt::testing::fixture_dir;
using ov::opt::testing::read_values;
using ov::opt::testing::read_xyz_coords;
using ov::symmetry::map_at;
using ov::symmetry::op_at;

// The point group of a fixture with the psi4 Hessian turned into its
// standard orientation (each 3 x 3 block Q B Q^T).
struct Oriented {
  int32_t natoms = 0, n = 0, order = 1, nops = 1, nunique = 0;
  char group[4] = "C1 ";
  std::vector<int32_t> Z, map, unique;
  std::vector<double> xyz, ops, Q, H;
};

Oriented orient(const std::string& name, std::vector<int32_t> Z) {
  Oriented o;
  o.Z = std::move(Z);
  o.natoms = static_cast<int32_t>(o.Z.size());
  o.n = 3 * o.natoms;
  const std::vector<double> x = read_xyz_coords(fixture_dir() + "/" + name + ".xyz");
  const std::vector<double> h = read_values(fixture_dir() + "/" + name + ".hess");
  o.xyz.resize(x.size());
  o.Q.resize(9);
  o.map.resize(48 * o.natoms);
  o.ops.resize(48 * 9);
  symtry_(o.natoms, o.Z.data(), x.data(), o.group, o.order, o.xyz.data(), o.Q.data(), o.nops, o.map.data(),
          o.ops.data(), 1e-5, 1, 0, 3);
  o.unique.resize(o.natoms);
  int32_t ndof = 0, status = 0;
  std::vector<int32_t> work(o.natoms * o.natoms);
  mmnumdof_(o.natoms, o.nops, o.group, o.order, ndof, o.nunique, o.unique.data(), o.map.data(), o.ops.data(),
            work.data(), status, 3);
  const int n = o.n;
  o.H.assign(n * n, 0.0);
  for (int a = 0; a < o.natoms; ++a)
    for (int b = 0; b < o.natoms; ++b)
      for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s) {
          double v = 0.0;
          for (int t = 0; t < 3; ++t)
            for (int u = 0; u < 3; ++u) v += o.Q[r + 3 * t] * h[(3 * a + t) + n * (3 * b + u)] * o.Q[s + 3 * u];
          o.H[(3 * a + r) + n * (3 * b + s)] = v;
        }
  return o;
}

// max |P H P^T - H| over the operations.
double invariance_error(const Oriented& o, const std::vector<double>& H) {
  const int n = o.n;
  double worst = 0.0;
  for (int op = 1; op <= o.nops; ++op) {
    const auto R = [&](int r, int s) { return o.ops[op_at(op) + r + 3 * s]; };
    for (int a = 1; a <= o.natoms; ++a)
      for (int b = 1; b <= o.natoms; ++b) {
        const int ma = o.map[map_at(op, a)], mb = o.map[map_at(op, b)];
        for (int r = 0; r < 3; ++r)
          for (int s = 0; s < 3; ++s) {
            double v = 0.0;
            for (int t = 0; t < 3; ++t)
              for (int u = 0; u < 3; ++u) v += R(r, t) * H[(3 * (ma - 1) + t) + n * (3 * (mb - 1) + u)] * R(s, u);
            worst = std::max(worst, std::fabs(v - H[(3 * (a - 1) + r) + n * (3 * (b - 1) + s)]));
          }
      }
  }
  return worst;
}

TEST(Symhes, AmmoniaRowsFromTheUniqueAtomsMatchPsi4) {
  Oriented o = orient("ammonia", {7, 1, 1, 1});
  ASSERT_EQ(std::string(o.group), "CNV");
  ASSERT_EQ(o.order, 3);
  ASSERT_EQ(o.nunique, 2);
  std::vector<double> H(o.H.size(), 0.0);
  const int n = o.n;
  // Only the rows of the unique atoms, as the displacements give them.
  for (int k = 0; k < o.nunique; ++k)
    for (int r = 0; r < 3; ++r) {
      const int row = 3 * (o.unique[k] - 1) + r;
      for (int j = 0; j < n; ++j) H[row + n * j] = o.H[row + n * j];
    }
  symhes_(o.natoms, o.n, o.nunique, o.unique.data(), o.nops, o.map.data(), o.ops.data(), nullptr, H.data());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_NEAR(H[i + n * j], o.H[i + n * j], 1e-6) << i << "," << j;
}

TEST(Symhes, AllAtomsUniqueLeavesTheMatrix) {
  Oriented o = orient("ammonia", {7, 1, 1, 1});
  std::vector<int32_t> all{1, 2, 3, 4};
  std::vector<double> H(o.H.size(), 0.25);
  symhes_(o.natoms, o.n, 4, all.data(), o.nops, o.map.data(), o.ops.data(), nullptr, H.data());
  EXPECT_EQ(H, std::vector<double>(o.H.size(), 0.25));
}

TEST(Symtrize, InvariantMatrixStaysAndPerturbedBecomesInvariant) {
  Oriented o = orient("ammonia", {7, 1, 1, 1});
  const int n = o.n;
  // psi4's matrix is invariant to its printed digits; its own average is
  // the exactly invariant start.
  std::vector<double> P(n * n), T(n * n), H0(n * n), H1(n * n);
  symtrize_(o.natoms, o.n, o.nops, o.map.data(), o.ops.data(), o.H.data(), P.data(), T.data(), H0.data());
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(H0[k], o.H[k], 1e-7);
  symtrize_(o.natoms, o.n, o.nops, o.map.data(), o.ops.data(), H0.data(), P.data(), T.data(), H1.data());
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(H1[k], H0[k], 1e-12);

  std::vector<double> bumped = H0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      const double e = 0.01 * std::sin(1.0 + 3 * i + j);
      bumped[i + n * j] += e;
      if (i != j) bumped[j + n * i] += e;
    }
  ASSERT_GT(invariance_error(o, bumped), 1e-3);
  symtrize_(o.natoms, o.n, o.nops, o.map.data(), o.ops.data(), bumped.data(), P.data(), T.data(), H1.data());
  EXPECT_LT(invariance_error(o, H1), 1e-12);
  // The average of a symmetric matrix stays symmetric.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) EXPECT_NEAR(H1[i + n * j], H1[j + n * i], 1e-14);
}

TEST(Rotg, TurnsEveryAtomByTheTranspose) {
  const std::vector<double> Q = ov::opt::testing::read_stepref(fixture_dir() + "/rotation.ref").at("R");
  // Rv of the reference file is numpy's R v for two atoms: R^T (R v) is v.
  const auto ref = ov::opt::testing::read_stepref(fixture_dir() + "/rotation.ref");
  std::vector<double> g = ref.at("Rv"), scratch(6, 7.0);
  rotg_(2, Q.data(), scratch.data(), g.data());
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(g[k], ref.at("v")[k], 1e-14);
}

TEST(SimpleGroup, TheGroupsWhoseOperationsAreTheirOwnInverses) {
  struct Case {
    const char* family;
    int32_t order;
    bool simple;
  };
  for (const Case& c : {Case{"CS ", 1, true}, Case{"CI ", 1, true}, Case{"CN ", 2, true}, Case{"DN ", 2, true},
                        Case{"CNV", 2, true}, Case{"CNH", 2, true}, Case{"DNH", 2, true}, Case{"CNV", 3, false},
                        Case{"CN ", 3, false}, Case{"DND", 2, false}, Case{"S2N", 2, false}, Case{"TD ", 0, false},
                        Case{"C1 ", 1, false}})
    EXPECT_EQ(simple_group(c.family, c.order), c.simple) << c.family << c.order;
}

}  // namespace
