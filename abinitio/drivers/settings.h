// The settings an SCF driver takes from the option record, decoded once at
// its start.  The record itself stays read-only below the set-up: what the
// driver decides for itself (its convergence threshold, the core guess
// after a failed archive guess) lives here, not in the words.
#pragma once

#include <algorithm>
#include <cstdint>

#include "abinitio/frame/options.h"

struct ScfSettings {
  int32_t print = 0;          // print level
  bool uhf_asked = false;     // an unrestricted SCF asked for (the multiplicity may also ask)
  bool abelian = false;       // the largest Abelian subgroup only
  bool skip_guess = false;    // the caller hands in the starting orbitals
  int32_t guess = 0;          // a GuessKind
  int32_t sto_star = 0;       // the STO-3G* basis, for the Hueckel guess
  int32_t alter = 0;          // orbital exchange before the SCF (altmos_)
  int32_t store_layout = 0;   // the in-core store's layout word
  int32_t no_damp = 0;        // no damping (1)
  double damping = 0.0;       // damping factor
  int32_t conv_test = 1;      // the SCF's convergence test: always the energy-and-density test
  double convergence = 0.0;   // its threshold: 5e-6 for an energy (1e-8 with MP2), 1e-7 for a gradient
                              // (an MP2 one down to the record's threshold)
  int32_t max_cycles = 0;     // maximum SCF cycles (0 the SCF's default)
  int32_t no_diis = 0;        // no DIIS (1)
  double diis_start = 1.0;    // error below which DIIS starts
};

// The settings of a driver call of job kind 1 (energy) or 2 (gradient).
inline ScfSettings scf_settings(const int32_t* iopt, const double* ropt, int32_t job_kind) {
  ScfSettings s;
  s.print = iopt[kOptPrint];
  s.uhf_asked = iopt[kOptUhf] != 0;
  s.abelian = abelian_subgroup_only(iopt);
  s.skip_guess = iopt[kOptSkipGuess] == 1;
  s.guess = iopt[kOptGuess];
  s.sto_star = iopt[kOptStoStar];
  s.alter = iopt[kOptAlter];
  s.store_layout = iopt[kOptSmallMem];
  s.no_damp = iopt[kOptNoDamp];
  s.damping = ropt[kRoptDamp];
  s.conv_test = 1;
  // E2 is not variational in the orbitals: an MP2 energy (with or without
  // its density) keeps the tighter threshold the option check set for it.
  const bool mp2_energy = iopt[kOptMp2] == 1 || iopt[kOptMp2] == 2;
  s.convergence = job_kind == 1 ? (mp2_energy ? 1.0e-8 : 5.0e-6) : 1.0e-7;
  // An MP2 gradient converges as far as a threshold set in the record asks
  // when that is tighter: the optimiser and the frequency step set 1e-8,
  // so the gradients they follow and difference are as converged as an
  // MP2 energy.
  if (job_kind != 1 && iopt[kOptMp2] > 0 && iopt[kOptConvSet] != 0 && ropt[kRoptConv] > 0.0)
    s.convergence = std::min(s.convergence, ropt[kRoptConv]);
  s.max_cycles = iopt[kOptMaxCycles];
  s.no_diis = iopt[kOptNoDiis];
  s.diis_start = iopt[kOptDiisStart] == 1 ? ropt[kRoptDiisStart] : 1.0;
  return s;
}
