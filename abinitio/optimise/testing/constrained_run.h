// Test support: one constrained optimisation (penopt_ or conopt_) on the
// analytic model potential, with the arrays a caller would own, a test
// driver that counts its calls, and the option settings the tests share.
// Header only, for the tests' own executables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "abinitio/frame/exit_test_support.h"
#include "abinitio/frame/options.h"
#include "abinitio/optimise/penopt.h"
#include "abinitio/optimise/testing/model_potential.h"
#include "abinitio/optimise/testing/model_run.h"

namespace ov::opt::testing {

struct ConstrainedRun : ModelOptimiserRun {
  using Optimiser = void (*)(OptimiserArgs&, const ConstraintTables&);
  // Words of work for N atoms and m constraints, when none is given.
  using Words = std::function<int64_t(int32_t natoms, int32_t m)>;

  std::vector<int32_t> kind, i1, i2, i3, i4;
  std::vector<double> target, sigma;
  ConstraintTables c;
  Optimiser optimiser;
  OptimiserDriver driver;
  int64_t* calls;  // the driver's counter, cleared before each run
  Words words;

  ConstrainedRun(Optimiser o, OptimiserDriver d, int64_t* counter, Words w, ModelPotential m, std::vector<int32_t> z,
                 std::vector<double> x)
      : ModelOptimiserRun(std::move(m), std::move(z), std::move(x)), optimiser(o), driver(d), calls(counter),
        words(std::move(w)) {}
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
    prepare_args(words(static_cast<int32_t>(Z.size()), m()), driver);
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

// The edge of the work array for runs made by make(): need - 1 words end
// the job with code 9 and message before any energy; need words run (one
// cycle allowed, one energy).
template <class Make>
void expect_work_edge(Make make, int64_t need, const std::string& message) {
  {
    auto r = make();
    r.work.assign(static_cast<size_t>(need - 1), 0.0);
    std::string text;
    EXPECT_EQ(r.ended_with(&text), 9);
    EXPECT_EQ(*r.calls, 0);
    EXPECT_NE(text.find(message), std::string::npos) << text;
  }
  {
    auto r = make();
    r.opt.iopt[kOptOptCycles] = 1;
    r.work.assign(static_cast<size_t>(need), 0.0);
    r.run();
    EXPECT_EQ(r.a.status, -2);
    EXPECT_EQ(*r.calls, 1);
  }
}

}  // namespace ov::opt::testing
