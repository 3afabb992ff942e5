// Test support: an analytic model potential for the optimiser's in-process
// tests, Morse bonds plus harmonic bends, with its energy, exact gradient and
// exact Hessian.  It is called as an energy and gradient driver is, through
// the fields of DriverArgs that a driver reads and writes, so an optimiser
// loop can run on it without integrals.
//
// Coordinates are bohr, 3 per atom; energies hartree; angles radians.
// Derivatives come from hyper-dual numbers (Fike and Alonso, AIAA 2011-886):
// first and second derivatives free of truncation error, exact to rounding.
// A bend must stay away from 0 and 180 degrees, where the angle is not
// differentiable.
#pragma once

#include <cstdint>
#include <vector>

#include "abinitio/drivers/driver.h"

namespace ov::opt::testing {

// De (1 - exp(-a (r - re)))^2 between atoms i and j (1-based).
struct MorseBond {
  int32_t i, j;
  double De, a, re;
};

// k/2 (theta - theta0)^2 for the angle i-j-k at atom j (1-based).
struct HarmonicBend {
  int32_t i, j, k;
  double force, theta0;
};

struct ModelPotential {
  std::vector<MorseBond> bonds;
  std::vector<HarmonicBend> bends;

  double energy(const double* xyz) const;
  // g (3 natoms) = dE/dx.
  void gradient(int32_t natoms, const double* xyz, double* g) const;
  // H (3 natoms square, column order) = d2E/dx dx, exactly symmetric.
  void hessian(int32_t natoms, const double* xyz, double* H) const;
};

// The model that modelpot_ evaluates; nullptr uninstalls it.  The caller
// keeps the model alive while it is installed.
void install_model(const ModelPotential* model);

// The driver call: reads natoms and coord, writes energy, for job kind 2 the
// gradient, status 0; like every driver it leaves the option records as
// given.  Counts its calls in model_calls.
void modelpot_(DriverArgs& a);
extern int64_t model_calls;

// Water-like and HCN-like models with realistic curvatures.
ModelPotential water_model();
ModelPotential hcn_model();

}  // namespace ov::opt::testing
