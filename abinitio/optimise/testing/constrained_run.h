// Test support: one constrained optimisation (penopt_ or conopt_) on the
// analytic model potential, with the arrays a caller would own, a test
// driver that counts its calls, and the option settings the tests share.
// Header only, for the tests' own executables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "abinitio/frame/exit_test_support.h"
#include "abinitio/frame/options.h"
#include "abinitio/optimise/penopt.h"
#include "abinitio/optimise/testing/model_potential.h"

namespace ov::opt::testing {

struct ConstrainedRun {
  using Optimiser = void (*)(OptimiserArgs&, const ConstraintTables&);
  // Words of work for N atoms and m constraints, when none is given.
  using Words = std::function<int64_t(int32_t natoms, int32_t m)>;

  ModelPotential model;
  std::vector<int32_t> Z;
  std::vector<double> xyz;  // bohr
  OptionRecord opt;
  std::vector<double> H, work;
  std::vector<int32_t> frozen;
  double onee[64] = {};
  std::vector<int32_t> kind, i1, i2, i3, i4;
  std::vector<double> target, sigma;
  OptimiserArgs a;
  ConstraintTables c;
  Optimiser optimiser;
  OptimiserDriver driver;
  int64_t* calls;  // the driver's counter, cleared before each run
  Words words;

  ConstrainedRun(Optimiser o, OptimiserDriver d, int64_t* counter, Words w, ModelPotential m, std::vector<int32_t> z,
                 std::vector<double> x)
      : model(std::move(m)), Z(std::move(z)), xyz(std::move(x)), optimiser(o), driver(d), calls(counter),
        words(std::move(w)) {
    relkey_(0, {}, {}, opt);
    opt.iopt[kOptUhf] = 0;
    opt.iopt[kOptArchive] = 0;
    frozen.assign(Z.size(), 1);
  }
  void add(int32_t k, int32_t a1, int32_t a2, int32_t a3, int32_t a4, double t, double s = 10.0) {
    kind.push_back(k);
    i1.push_back(a1);
    i2.push_back(a2);
    i3.push_back(a3);
    i4.push_back(a4);
    target.push_back(t);
    sigma.push_back(s);
  }
  int32_t m() const { return static_cast<int32_t>(kind.size()); }
  OptimiserArgs& prepare() {
    const int32_t N = static_cast<int32_t>(Z.size()), n = 3 * N;
    H.assign(static_cast<size_t>(n) * n, 0.0);
    model.hessian(N, xyz.data(), H.data());
    if (work.empty()) work.assign(static_cast<size_t>(words(N, m())), 0.0);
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
    a.driver = driver;
    c = ConstraintTables{m(), kind.data(), target.data(), sigma.data(), i1.data(), i2.data(), i3.data(), i4.data()};
    return a;
  }
  // The optimisation over the record as prepare() (and the test) left it.
  void go() {
    install_model(&model);
    *calls = 0;
    optimiser(a, c);
    install_model(nullptr);
  }
  void run() {
    prepare();
    go();
  }
  // The exit code of a run that must end the job, with its output.
  int32_t ended_with(std::string* text) {
    prepare();
    install_model(&model);
    *calls = 0;
    const int32_t code = ov::frame::testing::exit_code_of([&] { optimiser(a, c); }, text);
    install_model(nullptr);
    return code;
  }
  void gradient_tolerance(double t) {
    opt.iopt[kOptTolGrad] = 1;
    opt.ropt[kRoptTolGrad] = t;
  }
  // Steps of 0.001 at most and no tolerance to meet: the run goes to its
  // limit with the gradient never reaching zero.
  void never_converge() {
    opt.iopt[kOptMaxStep] = 1;
    opt.ropt[kRoptMaxStep] = 0.001;
    opt.iopt[kOptTolBond] = 1;
    opt.ropt[kRoptTolBond] = 0.0;
    gradient_tolerance(0.0);
  }
};

}  // namespace ov::opt::testing
