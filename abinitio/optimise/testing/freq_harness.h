// Test support: ovfreq_ on the analytic model potential, with every array
// of its record owned here.  The molecule is put into its standard
// orientation first, as the job set-up hands it over.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "abinitio/frame/options.h"
#include "abinitio/optimise/ovfreq.h"
#include "abinitio/optimise/testing/model_potential.h"
#include "abinitio/symmetry/group_search.h"

namespace ov::opt::testing {

// The gradient call of the harness: the model, with a status of -29 from
// call fail_at on (0: never) and on_call run before every call.
struct FreqCalls {
  int64_t count = 0;
  int64_t fail_at = 0;
  void (*on_call)(int64_t count) = nullptr;
};
inline FreqCalls freq_calls;

inline void freq_model_call(int32_t /*model*/, int32_t job_kind, DriverArgs& d) {
  ++freq_calls.count;
  if (freq_calls.on_call) freq_calls.on_call(freq_calls.count);
  d.job_kind = job_kind;
  modelpot_(d);
  if (freq_calls.fail_at > 0 && freq_calls.count >= freq_calls.fail_at) d.status = -29;
}

struct FreqHarness {
  std::vector<int32_t> Z, unique, map, saved;
  std::vector<double> xyz, work_xyz, Q, ops, work, gf, gb, H;
  int32_t iopt[kNumOptionWords] = {};
  double ropt[kNumOptionWords] = {};
  FreqArgs a;

  FreqHarness(std::vector<int32_t> z, const std::vector<double>& geometry, bool usesym) : Z(std::move(z)) {
    const int32_t natoms = static_cast<int32_t>(Z.size()), n = 3 * natoms;
    xyz.resize(n);
    work_xyz.resize(n);
    Q.resize(9);
    map.resize(48 * natoms);
    ops.resize(48 * 9);
    unique.resize(natoms);
    saved.resize(48 * natoms);
    gf.resize(n);
    gb.resize(n);
    H.resize(static_cast<size_t>(n) * n);
    work.resize(static_cast<size_t>(ovfreq_words(n)));
    a.group[3] = '\0';
    symtry_(natoms, Z.data(), geometry.data(), a.group, a.order, xyz.data(), Q.data(), a.nops, map.data(),
            ops.data(), 1e-5, usesym ? 1 : 0, 0, 3);
    iopt[kOptPrint] = 1;
    iopt[kOptArchive] = 1;
    iopt[kOptFreq] = 1;
    a.natoms = natoms;
    a.n = n;
    a.ian = Z.data();
    a.coord = xyz.data();
    a.work_xyz = work_xyz.data();
    a.basis_name = "STO-3G";
    a.usesym = usesym ? -1 : 0;
    a.unique = unique.data();
    a.Q = Q.data();
    a.atom_map = map.data();
    a.saved_map = saved.data();
    a.ops = ops.data();
    a.iopt = iopt;
    a.ropt = ropt;
    a.work = work.data();
    a.work_size = static_cast<int64_t>(work.size());
    a.grad_fwd = gf.data();
    a.grad_bwd = gb.data();
    a.hess = H.data();
    a.gradient_call = freq_model_call;
  }
};

// Bent water and pyramidal ammonia near the models' minima, bohr, in an
// arbitrary frame.
inline std::vector<double> model_water_geometry() { return {0.1, 0.2, 0.3, 0.1, 1.633, -0.807, 0.1, -1.233, -0.807}; }
inline std::vector<double> model_ammonia_geometry() {
  return {0.0, 0.0, 0.2, 1.77, 0.0, -0.53, -0.885, 1.532864965, -0.53, -0.885, -1.532864965, -0.53};
}

// Ammonia: three N-H Morse bonds and three H-N-H bends.
inline ModelPotential ammonia_model() {
  ModelPotential m;
  const double pi = 3.141592653589793;
  m.bonds = {{1, 2, 0.19, 1.15, 1.91}, {1, 3, 0.19, 1.15, 1.91}, {1, 4, 0.19, 1.15, 1.91}};
  m.bends = {{2, 1, 3, 0.12, 107.0 * pi / 180.0}, {2, 1, 4, 0.12, 107.0 * pi / 180.0},
             {3, 1, 4, 0.12, 107.0 * pi / 180.0}};
  return m;
}

}  // namespace ov::opt::testing
