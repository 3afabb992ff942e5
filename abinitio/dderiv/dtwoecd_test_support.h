// Test support of the d-shell driver: a molecule with its engine tables
// (from the in-core test job: shell table, first functions, IA, atom shell
// table, kpair, cwork, symmetry maps), densities, the driver's arguments, and
// the two-electron energy by the integral oracle over the shell quartets
// asked for, against which the driver's gradients are differenced.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "abinitio/dderiv/dtwoecd.h"
#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/twoint/incore_test_support.h"

namespace ov::dderiv::testing {

struct DMolecule {
  std::vector<ov::oracle::Atom> atoms;   // bohr
  std::vector<ov::oracle::Shell> shells;  // cartesian d
  std::unique_ptr<ov::twoint::testing::IncoreJob> job;
  std::vector<int32_t> hasd, selected;
  std::vector<double> D1, D2;  // nbf x nbf; D2 the beta density when open
  std::vector<double> gamma;   // packed non-separable Gamma; empty: none
  int32_t open = 0, mode = 0, symmetry = 0;
  double xfac = 1.0;
  DtwoecdTrace* trace = nullptr;
  std::unique_ptr<DtwoecdWork> work = std::make_unique<DtwoecdWork>();

  // The engine tables of the current atoms (shell centres follow them).
  void build();
  int32_t nbf() const { return job->nbf; }
  int32_t natoms() const { return static_cast<int32_t>(atoms.size()); }
  ov::intbase::PackedGamma packed_gamma() const {
    return {gamma.empty() ? nullptr : gamma.data(), int64_t{nbf()} * (nbf() + 1) / 2};
  }

  DtwoecdArgs args(int32_t A, int32_t B, double* grad);
  // The driver's slice of the ordered pair (A, B).
  std::vector<double> pair(int32_t A, int32_t B);
  // The sum of the slices of every ordered pair.
  std::vector<double> gradient();
};

// A molecule in a basis of the oracle's fixtures (cartesian d), densities
// zero.
DMolecule molecule(const std::vector<ov::oracle::Atom>& atoms, const std::string& gbs);

// P(m, n) = 1 / (1 + |m - n|) over the cartesian functions (closed shell).
std::vector<double> model_density(int32_t nbf);
// A random symmetric matrix from seed, entries in (-0.5, 0.5).
std::vector<double> random_density(int32_t nbf, uint64_t seed);

// The tables of formlxyz_ and formlxyz3c_, built once.
const Cq4Table& cq4_table();
const PlanarTables& planar_tables();

// 1/2 sum Gamma (mn|ls) over the function quartets whose shells are the
// quartet (i j|k l) of shells (1-based) in any of its index orders, by the
// oracle at the molecule's current atoms.
double quartet_energy(const DMolecule& m, int32_t i, int32_t j, int32_t k, int32_t l);
// The same over every function quartet that touches a d function, E2(d).
double d_energy(const DMolecule& m);

// Central differences (step h, bohr) of f(m) over every atom coordinate; m
// is moved and rebuilt, and left as it was.
template <class F>
std::vector<double> differences(DMolecule& m, F f, double h = 1e-4) {
  std::vector<double> g(3 * m.atoms.size());
  for (size_t a = 0; a < m.atoms.size(); ++a)
    for (int x = 0; x < 3; ++x) {
      const double keep = m.atoms[a].xyz[x];
      m.atoms[a].xyz[x] = keep + h;
      m.build();
      const double up = f(m);
      m.atoms[a].xyz[x] = keep - h;
      m.build();
      const double down = f(m);
      m.atoms[a].xyz[x] = keep;
      g[3 * a + x] = (up - down) / (2 * h);
    }
  m.build();
  return g;
}

// The largest |v|.
double largest(const std::vector<double>& v);

}  // namespace ov::dderiv::testing
