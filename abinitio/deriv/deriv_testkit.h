// Test support of the s/sp derivative checks: random shells on a few atoms,
// the engine's primitive tables of them, and the density-weighted integrals
// of one quartet by the oracle, for finite differences.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "abinitio/deriv/eftgen.h"
#include "abinitio/deriv/spderiv.h"
#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/kernels/spkernels.h"

namespace ov::deriv::testkit {

// A random contracted shell: n primitives, exponents in [0.2, 2],
// coefficients of both signs in [0.3, 1] in magnitude.
inline oracle::Shell random_shell(std::mt19937_64& rng, int32_t type, int32_t n, int32_t atom) {
  std::uniform_real_distribution<double> ex(0.2, 2.0), mag(0.3, 1.0), sign(0.0, 1.0);
  auto c = [&] { return (sign(rng) < 0.5 ? -1.0 : 1.0) * mag(rng); };
  oracle::Shell s;
  s.type = type;
  s.atom = atom;
  for (int32_t p = 0; p < n; ++p) {
    s.exps.push_back(ex(rng));
    s.cs.push_back(c());
    s.cp.push_back(type == 1 ? c() : 0.0);
    s.cd.push_back(0.0);
  }
  return s;
}

// Shells on atoms, with the engine's tables of exgen_ at the current
// coordinates.
struct QuartetBench {
  std::vector<oracle::Atom> atoms;
  std::vector<oracle::Shell> shells;
  oracle::EngineArrays e;
  std::vector<double> ftab, exps, kpair, cwork;
  std::vector<int32_t> patoms, offsets, first_bf;
  int32_t nbf = 0;

  void build() {
    for (auto& s : shells) s.centre = atoms[s.atom - 1].xyz;
    e = oracle::engine_arrays(shells, atoms);
    exps.assign(e.nprim, 0.0);
    patoms.assign(e.nprim, 0);
    kpair.assign(static_cast<size_t>(e.nprim) * e.nprim, 0.0);
    offsets.assign(e.nshell, 0);
    cwork.assign(4 * static_cast<size_t>(e.nprim), 0.0);
    exgen_(e.nshell, e.shell_info.data(), e.nprim, e.EXX.data(), e.CXX.data(), e.natoms, e.coords.data(),
           exps.data(), patoms.data(), e.nprim, kpair.data(), offsets.data(), cwork.data());
    ftab.assign(kFtabSize, 0.0);
    eftgen_(ftab.data());
    first_bf.clear();
    nbf = 0;
    for (const auto& s : shells) {
      first_bf.push_back(nbf + 1);
      nbf += 3 * s.type + 1;
    }
  }

  // Kernel arguments of the quartet of shells q (0-based) in the engine's
  // tables; eq flags from shell identity.
  KernelArgs kernel_args(const std::array<int32_t, 4>& q, double* dgrad, const double* dfac, double dfmax) const {
    KernelArgs k;
    k.coords = e.coords.data();
    k.EXX = e.EXX.data();
    k.cwork = cwork.data();
    k.ftab = ftab.data();
    for (int32_t c = 0; c < 4; ++c) {
      k.first[c] = e.shell_info[5 * q[c] + 2];
      k.last[c] = k.first[c] + e.shell_info[5 * q[c] + 1] - 1;
      k.atoms[c] = shells[q[c]].atom;
    }
    k.eq_ij = q[0] == q[1] ? -1 : 0;
    k.eq_kl = q[2] == q[3] ? -1 : 0;
    k.eq_ijkl = q[0] == q[2] && q[1] == q[3] ? -1 : 0;
    k.dgrad = dgrad;
    k.dfac = dfac;
    k.dfmax = dfmax;
    k.kpair = kpair.data();
    k.nprim = e.nprim;
    return k;
  }

  // Sum over the quartet's components of dfac times the oracle's integral.
  double weighted(const std::array<int32_t, 4>& q, const double* dfac) const {
    std::vector<oracle::Shell> s;
    for (int32_t c = 0; c < 4; ++c) {
      s.push_back(shells[q[c]]);
      s.back().centre = atoms[s.back().atom - 1].xyz;
    }
    const auto blk = oracle::eri_block(s[0], s[1], s[2], s[3], oracle::Layout::d_fastest);
    int32_t n[4];
    for (int32_t c = 0; c < 4; ++c) n[c] = oracle::components(s[c]);
    double sum = 0.0;
    for (int32_t a = 0; a < n[0]; ++a)
      for (int32_t b = 0; b < n[1]; ++b)
        for (int32_t c = 0; c < n[2]; ++c)
          for (int32_t d = 0; d < n[3]; ++d)
            sum += dfac[64 * a + 16 * b + 4 * c + d] * blk[((a * n[1] + b) * n[2] + c) * n[3] + d];
    return sum;
  }

  // weighted() with the engine's own s/sp class kernels (sx0000_ to
  // sx1111_), which take the lower type first: (ij|kl) = (kl|ji) for class
  // 2, (kl|ij) for class 3, (ji|lk) for class 4 and (lk|ij) for class 5.
  double weighted_engine(const std::array<int32_t, 4>& q, const double* dfac) const {
    static const bool boys_ready = (sfsmalli_(), true);
    (void)boys_ready;
    const int32_t ti = shells[q[0]].type, tj = shells[q[1]].type, tk = shells[q[2]].type, tl = shells[q[3]].type;
    const int32_t cls = tk == 0 ? ti + tj + 1 : tj == 0 ? 4 : tl == 0 ? 5 : 6;
    std::array<int32_t, 4> order = q;
    if (cls == 2) order = {q[2], q[3], q[1], q[0]};
    if (cls == 3) order = {q[2], q[3], q[0], q[1]};
    if (cls == 4) order = {q[1], q[0], q[3], q[2]};
    if (cls == 5) order = {q[3], q[2], q[0], q[1]};
    std::vector<oracle::Shell> basis;
    std::vector<oracle::Atom> where;
    for (int32_t c = 0; c < 4; ++c) {
      oracle::Shell sh = shells[order[c]];
      where.push_back(atoms[sh.atom - 1]);
      sh.atom = c + 1;
      basis.push_back(sh);
    }
    const oracle::EngineArrays ea = oracle::engine_arrays(basis, where);
    std::vector<double> ex(ea.nprim), K(static_cast<size_t>(ea.nprim) * ea.nprim), cf(4 * static_cast<size_t>(ea.nprim));
    std::vector<int32_t> at(ea.nprim), off(4);
    exgen_(4, ea.shell_info.data(), ea.nprim, ea.EXX.data(), ea.CXX.data(), 4, ea.coords.data(), ex.data(), at.data(),
           ea.nprim, K.data(), off.data(), cf.data());
    kernels::AxisFrame f;
    frmps_(&ea.coords[0], &ea.coords[3], &ea.coords[6], &ea.coords[9], f.rab, f.rab2, f.rcd, f.rcd2, f.cosg, f.sing,
           f.G, f.xc, f.yc, f.zc);
    kernels::QuartetArgs qa;
    kernels::ShellArg* sh[4] = {&qa.A, &qa.B, &qa.C, &qa.D};
    for (int32_t c = 0; c < 4; ++c) *sh[c] = {ea.shell_info[5 * c + 1], ex.data() + off[c], cf.data() + 4 * off[c], off[c]};
    qa.RA = &ea.coords[0];
    qa.RB = &ea.coords[3];
    qa.RC = &ea.coords[6];
    qa.RD = &ea.coords[9];
    qa.frame = &f;
    qa.ld = ea.nprim;
    qa.pairs = K.data();
    kernels::Workspace work;
    double blk[256];
    double sum = 0.0;
    if (cls == 1) {
      sx0000_(blk, qa, work);
      sum = dfac[0] * blk[0];
    } else if (cls == 2) {
      sx0001_(blk, qa, work);
      for (int32_t a = 0; a < 4; ++a) sum += dfac[64 * a] * blk[a];
    } else if (cls == 3) {
      sx0011_(blk, qa, work);
      for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = 0; b < 4; ++b) sum += dfac[64 * a + 16 * b] * blk[4 * a + b];
    } else if (cls == 4) {
      sx0101_(blk, qa, work);
      for (int32_t a = 0; a < 4; ++a)
        for (int32_t c = 0; c < 4; ++c) sum += dfac[64 * a + 4 * c] * blk[4 * a + c];
    } else if (cls == 5) {
      sx0111_(blk, qa, work);
      for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = 0; b < 4; ++b)
          for (int32_t c = 0; c < 4; ++c) sum += dfac[64 * a + 16 * b + 4 * c] * blk[16 * c + 4 * a + b];
    } else {
      sx1111_(blk, qa, work);
      for (int32_t n = 0; n < 256; ++n) sum += dfac[n] * blk[n];
    }
    return sum;
  }

  // Central differences (step h) of weighted() per atom: 3 per atom, or of
  // weighted_engine() when engine is true.
  std::vector<double> central_difference(const std::array<int32_t, 4>& q, const double* dfac, double h,
                                         bool engine = false) {
    std::vector<double> g(3 * atoms.size(), 0.0);
    for (size_t at = 0; at < atoms.size(); ++at)
      for (int32_t x = 0; x < 3; ++x) {
        const double keep = atoms[at].xyz[x];
        atoms[at].xyz[x] = keep + h;
        const double up = engine ? weighted_engine(q, dfac) : weighted(q, dfac);
        atoms[at].xyz[x] = keep - h;
        const double down = engine ? weighted_engine(q, dfac) : weighted(q, dfac);
        atoms[at].xyz[x] = keep;
        g[3 * at + x] = (up - down) / (2.0 * h);
      }
    return g;
  }
};

// A kernel's dgrad spread over the atoms, the atom of l taking minus the sum.
inline std::vector<double> per_atom(const double* dgrad, const int32_t* atoms, size_t natoms) {
  std::vector<double> g(3 * natoms, 0.0);
  for (int32_t q = 0; q < 3; ++q) {
    for (int32_t c = 0; c < 3; ++c) g[3 * (atoms[c] - 1) + q] += dgrad[3 * q + c];
    g[3 * (atoms[3] - 1) + q] -= dgrad[3 * q] + dgrad[3 * q + 1] + dgrad[3 * q + 2];
  }
  return g;
}

}  // namespace ov::deriv::testkit
