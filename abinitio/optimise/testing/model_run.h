// Test support: the arrays a caller of an optimiser owns for a search on
// the analytic model potential (the model's Hessian, the work array, the
// option record with the job's defaults, every atom free) and the record
// over them.  Header only, for the tests' own executables.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "abinitio/frame/options.h"
#include "abinitio/optimise/ovcopt.h"
#include "abinitio/optimise/testing/model_potential.h"

namespace ov::opt::testing {

struct ModelOptimiserRun {
  ModelPotential model;
  std::vector<int32_t> Z;
  std::vector<double> xyz;  // bohr
  OptionRecord opt;
  std::vector<double> H, work;
  std::vector<int32_t> frozen;
  double onee[64] = {};
  OptimiserArgs a;

  ModelOptimiserRun(ModelPotential m, std::vector<int32_t> z, std::vector<double> x)
      : model(std::move(m)), Z(std::move(z)), xyz(std::move(x)) {
    relkey_(0, {}, {}, opt);
    opt.iopt[kOptUhf] = 0;
    opt.iopt[kOptArchive] = 0;
    frozen.assign(Z.size(), 1);
  }
  // The model's Hessian at xyz, the work array (of words when the test set
  // none) and a fresh record over them with driver d.
  OptimiserArgs& prepare_args(int64_t words, OptimiserDriver d) {
    const int32_t N = static_cast<int32_t>(Z.size()), n = 3 * N;
    H.assign(static_cast<size_t>(n) * n, 0.0);
    model.hessian(N, xyz.data(), H.data());
    if (work.empty()) work.assign(static_cast<size_t>(words), 0.0);
    a = OptimiserArgs{};
    a.natoms = N;
    a.n = n;
    a.ian = Z.data();
    a.coord = xyz.data();
    a.basis_name = "MODEL          ";
    a.iopt = opt.iopt;
    a.ropt = opt.ropt;
    a.work = work.data();
    a.work_size = static_cast<int64_t>(work.size());
    a.hess = H.data();
    a.onee_scr = onee;
    a.onee_scr_words = 64;
    a.frozen = frozen.data();
    a.driver = d;
    return a;
  }
};

}  // namespace ov::opt::testing
