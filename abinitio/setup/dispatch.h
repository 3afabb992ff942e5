// The job as the set-up hands it to the run-type dispatch, and the dispatch
// with its stages.
//
// Coordinates are 3 doubles per atom.  CZ1 holds every input centre (natoms,
// dummies included) in the input orientation; CZ2 the real atoms (nreal) as
// read, later the printed copy; CZ3 the real atoms in the input
// orientation; CZ4 the working coordinates of the real atoms in the
// standard orientation (input units until the run converts them to bohr);
// CZ5 every centre in the standard frame.
#pragma once

#include <cstdint>
#include <string>

#include "abinitio/basis/basis_index.h"
#include "abinitio/frame/input.h"
#include "abinitio/frame/options.h"
#include "abinitio/symmetry/group_search.h"

// Memory models of the dispatch.
inline constexpr int32_t kModelDirect = 1;
inline constexpr int32_t kModelHybrid = 2;
inline constexpr int32_t kModelIncore = 3;

struct JobData {
  // From the main flow.
  int32_t maxat = 0;
  const char* banner = nullptr;  // 80 characters
  int32_t maxatoms = 0, maxbf = 0;

  // From the input.
  std::string title;
  OptionRecord* opt = nullptr;
  int32_t charge = 0, mult = 1;
  int32_t natoms = 0, nreal = 0;
  int32_t *IANZ = nullptr, *IAN = nullptr, *FRZA = nullptr, *MAPA = nullptr;
  double *CZ1 = nullptr, *CZ2 = nullptr, *CZ3 = nullptr, *CZ4 = nullptr, *CZ5 = nullptr;
  char (*labels)[kLabelWidth] = nullptr;  // natoms + 1 labels

  // Symmetry (layouts: symmetry/group_search.h): the group with its atom
  // map (48 per atom) and operations (48 of 9), whether the job uses it.
  ov::symmetry::PointGroup point_group{.use_sym = true};
  int32_t ndof = 0;
  double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double symthrsh = 1.0e-5;
  bool uhf = false;
  int32_t norbits = 0;
  int32_t* reps = nullptr;     // orbit representatives (maxat + 1 integers)
  int32_t* symwork = nullptr;  // maxat x maxat integers

  // Basis (layout: basis/basis.h), in the "OV2 INFO", "OV2 EXX " and
  // "OV2 CXX " blocks of the set-up.
  ov::basis::BasisView basis;

  // Job-wide work arrays.
  double* CGRD = nullptr;  // gradient, 3 per atom
  double* DXYZ = nullptr;  // derivative and one-electron scratch of the drivers
  int64_t dxyz_words = 0;

  // A blocked orthogonalisation failed in this job: its later SCF calls
  // orthogonalise over the whole basis.
  bool formsv_failed = false;

  int32_t status = 0;
};

// Runs the job: summary, memory model, geometry report, the run, the
// reports and the archive.  Sets job.status (0 success, a negative driver
// status on failure); returns early without a calculation for TESTMEMORY
// and CHECK.  Refusals and fatal conditions end the process.
void abinit3_(JobData& job);

namespace ov::setup {

// Input centres the FROZEN numbers count: every centre up to the last real
// atom, dummies included (a Cartesian block drops its dummies from natoms;
// MAPA keeps one entry per line).
int32_t input_centres(const JobData& job);

// Electron counts of the job summary: nel electrons, nocc doubly occupied
// (restricted) or alpha orbitals, nbeta beta orbitals (0 restricted).
// Ends the job (code 1) when the split of an unrestricted job does not add
// up or gives a negative beta count, and for any job with more occupied
// orbitals than basis functions.
void electron_counts(const JobData& job, int32_t& nel, int32_t& nocc, int32_t& nbeta);

// The summary lines and the integral tables; the refusals of the runs that
// are not available.
void job_summary(JobData& job);

// An MP2 run whose gradients must be analytic: an open shell ends with
// code 26, numerical gradients (a frozen core, DIRECT, OPT=NUMERICAL) with
// the refusal that keeps them to constrained optimisations (code 1).
void analytic_mp2_checks(const JobData& job);

// Once the memory model word is final: MP2 frequencies that are not
// computed end the job (code 1) before any SCF: under the direct model word
// and for open shells (with the frequency step's "not supported" line), and
// those that would need frozen-core or numerical MP2 gradients.
void mp2_frequency_checks(const JobData& job);

// Chooses the memory model (kModel...), printing its line; 0 after
// TESTMEMORY, which prints the limits and computes nothing.
int32_t memory_model(JobData& job);

// Point group, degrees of freedom and the distance check.  Returns false
// when CHECK asks for no calculation; atoms too close end the job (code 12).
bool geometry_report(JobData& job);

// The geometry of the previous archive (pre-optimisation by a force field
// or a semi-empirical method) into the working coordinates, with the
// symmetry found again.
void read_preoptimised_geometry(JobData& job);

// Energy lines (energies: E(HF), and E(MP2) when MP2 was asked for and the
// job has not failed), and
// the orbitals when PRINTMO asks for them.
void energy_report(const JobData& job, const double* energies);
void orbital_report(const JobData& job, const double* EIGA, const double* CMOA, const double* EIGB,
                    const double* CMOB);

// The job's orbital arrays (beta null for a restricted job).
struct OrbitalArrays {
  double *EIGA = nullptr, *CMOA = nullptr, *EIGB = nullptr, *CMOB = nullptr;
};

// Run type 3: the initial Hessian, the unconstrained optimisation and the
// final geometry report.  Leaves the geometry (bohr) in CZ4, E(HF) and
// E(MP2) in energies, the optimiser's status in job.status (an SCF failure
// as -22) and returns the last Hessian, 3 nreal square ("OV HESS ", the
// caller frees it).  LST and QST end the job with code 1.
double* optimisation_run(JobData& job, int32_t model, const OrbitalArrays& mo, const int32_t* free_atoms,
                         double* energies);

// The frequency step (FREQ, VIB, RESTART): the numerical Hessian at the
// geometry in CZ4 (bohr) into hess, which is the optimiser's "OV HESS "
// when given, else a new one; returns it (the caller frees it).  Skipped,
// returning hess, when a termination request is pending.  MP2
// displacements take analytic MP2 gradients (mp2_frequency_checks has
// refused the jobs that have none).
double* frequency_run(JobData& job, int32_t model, const OrbitalArrays& mo, const int32_t* free_atoms, double* hess);

}  // namespace ov::setup
