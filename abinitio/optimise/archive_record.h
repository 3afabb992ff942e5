// The archive record of an optimiser or frequency checkpoint: the molecule,
// basis, charge and multiplicity, orbitals and Hessian come straight from the
// step's argument record (OptimiserArgs, FreqArgs); the caller adds its own
// titles, run type, option words, status, energies and point group.
#pragma once

#include "abinitio/frame/archive.h"

template <class StepArgs>
ArchiveContent step_archive_record(const StepArgs& a) {
  ArchiveContent c;
  c.ncentres = a.natoms;
  c.ian = a.ian;
  c.xyz = a.coord;
  c.basis = a.basis_name;
  c.nbf = a.basis.nbf;
  c.nshell = a.basis.nshell;
  c.shells = a.basis.shell_info;
  c.nprim = a.basis.nprim;
  c.exx = a.basis.EXX;
  c.cxx = a.basis.CXX;
  c.charge = a.charge;
  c.mult = a.mult;
  c.nmo = a.basis.nbf;
  c.eva = a.EIGA;
  c.ca = a.CMOA;
  c.evb = a.EIGB;
  c.cb = a.CMOB;
  c.nhess = a.n;
  c.hess = a.hess;
  return c;
}
