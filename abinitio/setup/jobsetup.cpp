/*
 * Turns the input lines of one job into a filled JobData and hands it to abinit3_ for the run.
 * abinit2_ works in a fixed order, because each step uses what the one before left: input and real
 * atoms, settled options, orientation and point group, basis, limits, work arrays. The helpers
 * above it act on the same JobData and its OptionRecord, and orient may change both the symmetry
 * flag and the option words. A job that breaks a limit prints its message and ends the process
 * with code 1, so later steps can rely on the sizes already checked.
 */
#include "abinitio/setup/jobsetup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/genbasis.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/frame/archive.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/frame/input.h"
#include "abinitio/frame/options.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/setup/dispatch.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/symmetrise.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;
using ov::symmetry::map_at;
using ov::symmetry::op_at;

// Option words the set-up reads or sets.

constexpr double kDefaultSymThreshold = 1.0e-5;

// The archive keeps each coordinate in bohr in an F14.7 field; a job whose
// atoms lie farther out would write asterisks that the next step cannot read.
constexpr double kArchiveCoordinateLimit = 99999.9999999;

// The size is in 8-byte words, so the block holds twice that many 32-bit integers.
int32_t* int_block(int64_t words, const char* label) {
  return reinterpret_cast<int32_t*>(memgrab_(words, label, 1));
}

// Does not return, so code after a call may take the limit as kept.
[[noreturn]] void limit_exceeded(const std::string& message) {
  ov::out::write_line("");
  ov::out::write_line(message);
  ov::out::write_line("");
  ovexit_(1);
}

// Expects the options as chkopts_ left them. The R or U letter follows the same test that sets
// job.uhf: a singlet is printed as U when the unrestricted option is set.
void print_run_type(const OptionRecord& opt, int32_t mult) {
  const int32_t* io = opt.iopt;
  std::string run;
  if (opt.runtype == kRunEnergy)
    run = "Run type: Single point energy";
  else if (opt.runtype == kRunGradient)
    run = io[kOptGradKind] == 0 ? "Run type: Molecular gradient" : "Run type: Molecular gradient (no SCF)";
  else
    run = io[kOptTsopt] == 1 ? "Run type: Transition state optimization" : "Run type: Geometry optimization";
  ov::out::write_line("");
  ov::out::write_line("  " + run);
  if (io[kOptFreq] > 0) ov::out::write_line(fmt::X(12) + "Numerical Frequency");
  const bool restricted = io[kOptUhf] == 0 && mult == 1;
  std::string model = restricted ? "R" : "U";
  if (io[kOptMp2] > 0)
    model += io[kOptMp2Window] == 0 ? "MP2(FC)/" : "MP2(FU)/";
  else
    model += "HF/";
  ov::out::write_line("  Model: " + model + fmt::A(opt.basis, kBasisNameWidth));
}

// The point-group label with the main-axis order written into it, as the
// archive keeps it, so that a stored label and a family name compare.
std::string generic_label(std::string g, int32_t order) {
  // These labels carry no order digit and are returned as they are. S2N takes twice the order, so
  // order 2 gives "S4 "; any other label has its second character replaced, so "DNH" with order 2
  // gives "D2H".
  static const char* const kKept[] = {"CS ", "CI ", "DIH", "CIV", "OH ", "KH ", "TD "};
  if (g == "S2N") return std::string("S") + static_cast<char>('0' + 2 * order) + " ";
  for (const char* k : kKept)
    if (g == k) return g;
  g[1] = static_cast<char>('0' + order);
  return g;
}

// Refuses a molecule whose coordinates in the job's frame (input units,
// iopt[kOptUnits]) do not fit the archive's field, naming the first such atom.
void check_archive_extent(const JobData& job, int32_t units) {
  // A units word of 0 means Angstrom; CZ4 is still in input units here, since the conversion to
  // bohr comes with the run.
  const double to_bohr = units == 0 ? kAngstromToBohr : 1.0;
  for (int32_t a = 1; a <= job.nreal; ++a)
    for (int c = 0; c < 3; ++c) {
      const double v = job.CZ4[3 * (a - 1) + c] * to_bohr;
      // Written as "within the limit, go on" so that a NaN, which fails every comparison, is
      // refused as well.
      if (std::fabs(v) <= kArchiveCoordinateLimit) continue;
      // The wide field leaves leading blanks, which are cut so that the number sits inside the
      // sentence.
      std::string value = fmt::F(v, 24, 4);
      value.erase(0, value.find_first_not_of(' '));
      ov::out::write_line("");
      ov::out::write_line("  Atom " + fmt::I(a, 3) + " has a coordinate of " + value +
                          " bohr in the orientation of the job,");
      ov::out::write_line("  beyond the 99999.9999999 bohr (52917.7 Angstrom) that the archive can hold");
      ov::out::write_line("");
      ovexit_(1);
    }
}

// Changes the label, the order and the operation count, but not the atom map, the operations, Q or
// the coordinates. The copy of 4 takes the terminating null along with the three characters.
void set_c1(JobData& job) {
  std::copy_n("C1 ", 4, job.point_group.group);
  job.point_group.axis_order = 1;
  job.point_group.nops = 1;
}

// The identity as the only operation, for jobs that keep the input frame.
void identity_operation(JobData& job) {
  for (int32_t i = 1; i <= job.nreal; ++i) job.point_group.atom_map[map_at(1, i)] = i;
  double* R = job.point_group.op_mat + op_at(1);
  std::fill(R, R + 9, 0.0);
  R[0] = R[4] = R[8] = 1.0;
  // With Q as the identity, turning the gradient back to the input orientation leaves it
  // unchanged.
  std::fill(job.Q, job.Q + 9, 0.0);
  job.Q[0] = job.Q[4] = job.Q[8] = 1.0;
}

// Needs the group, its operations and the atom map in place, so orient calls it after they are
// set. The orbit count and representatives it leaves are what tidysym_ works from.
void count_degrees_of_freedom(JobData& job) {
  int32_t status = 0;
  mmnumdof_(job.nreal, job.point_group.nops, job.point_group.group, job.point_group.axis_order, job.ndof, job.norbits,
            job.reps, job.point_group.atom_map, job.point_group.op_mat, job.symwork, status, 3);
}

// Step 9: point group, standard orientation and symmetrised geometry.
void orient(JobData& job, const std::string& archive_group) {
  OptionRecord& opt = *job.opt;
  int32_t* io = opt.iopt;
  const int64_t nc3 = 3 * int64_t{job.natoms}, nr3 = 3 * int64_t{job.nreal};
  // The input frame is kept: no group is searched for, and the job runs as C1 with the identity as
  // its one operation.
  if (io[kOptNoMove] != 0) {
    std::copy_n(job.CZ1, nc3, job.CZ5);
    std::copy_n(job.CZ2, nr3, job.CZ4);
    set_c1(job);
    identity_operation(job);
    count_degrees_of_freedom(job);
    return;
  }
  const int32_t usesym = io[kOptNoSym] == 0 ? 1 : 0;
  const int32_t force = io[kOptTidySym];
  symtry_(job.nreal, job.IAN, job.CZ2, job.point_group.group, job.point_group.axis_order, job.CZ4, job.Q,
          job.point_group.nops, job.point_group.atom_map, job.point_group.op_mat, job.symthrsh, usesym, force, 3);
  count_degrees_of_freedom(job);
  // Copied before set_c1 can overwrite the label, so the branches below still test the group that
  // was found.
  const std::string family(job.point_group.group, 3);

  if (archive_group != "NO " && archive_group != "C1 ") {
    const std::string mine = generic_label(family, job.point_group.axis_order),
                      theirs = generic_label(archive_group, job.point_group.axis_order);
    // A mismatch is reported but does not stop the job; a basis name containing '+' skips the
    // report.
    if (mine != theirs && opt.basis.find('+') == std::string::npos) {
      ov::out::write_line("");
      ov::out::write_line("  Molecule (" + mine + ") and archive (" + theirs + ") have different symmetry");
      ov::out::write_line("  Calculation proceeding");
      ov::out::write_line("");
    }
  }

  if (family == "C1 ") {
    // No symmetry: the job runs in its input orientation, and so does its
    // gradient.
    std::copy_n(job.CZ3, nr3, job.CZ4);
    std::copy_n(job.CZ1, nc3, job.CZ5);
    std::fill(job.Q, job.Q + 9, 0.0);
    job.Q[0] = job.Q[4] = job.Q[8] = 1.0;
    // opt is the record the drivers receive later, so these words carry the decision beyond this
    // function.
    io[kOptNoSym] = 1;
    io[kOptNoMove] = 1;
    job.point_group.use_sym = false;
  } else if (!job.point_group.use_sym && io[kOptTidySym] == 0) {
    // Symmetry is switched off and no tidying was asked for: the job is labelled C1 but keeps the
    // orientation symtry_ gave it.
    set_c1(job);
  } else {
    // Works on CZ4 in place with the operations of the group found, so the reset to C1 below has
    // to wait until it is done.
    tidysym_(job.nreal, job.norbits, job.reps, job.point_group.nops, job.point_group.atom_map, job.point_group.op_mat,
             job.symwork, job.CZ4, job.symthrsh);
    // Applies the same turn Q to all input centres, so that dummies share the frame of the real
    // atoms.
    trnz_(job.natoms, job.IANZ, job.Q, job.CZ1, job.CZ5);
    if (!job.point_group.use_sym) set_c1(job);
  }
}

}  // namespace

// The coordinate, atom and symmetry arrays belong to the caller and are only lent to job through
// pointers. opt and job live on this stack frame, so nothing may keep a pointer to them once
// abinit3_ has returned.
void abinit2_(JobStart& start, int32_t& status) {
  int32_t& maxat = start.maxat;
  const int32_t maxatoms = start.maxatoms, maxbf = start.maxbf;
  char(*lines)[kInputLineWidth] = start.lines;
  int32_t& nlines = start.nlines;
  int32_t *IANZ = start.IANZ, *IAN = start.IAN, *FRZA = start.FRZA, *MAPA = start.MAPA;
  double *CZ1 = start.CZ1, *CZ2 = start.CZ2, *CZ3 = start.CZ3, *CZ4 = start.CZ4, *CZ5 = start.CZ5;
  OptionRecord opt;
  JobData job;
  job.maxat = maxat;
  job.banner = start.banner;
  job.maxatoms = maxatoms;
  job.maxbf = maxbf;
  job.opt = &opt;
  job.IANZ = IANZ;
  job.IAN = IAN;
  job.FRZA = FRZA;
  job.MAPA = MAPA;
  job.CZ1 = CZ1;
  job.CZ2 = CZ2;
  job.CZ3 = CZ3;
  job.CZ4 = CZ4;
  job.CZ5 = CZ5;
  job.point_group.atom_map = start.NEQA;
  job.point_group.op_mat = start.PTRN;
  job.reps = start.unique1;
  job.symwork = reinterpret_cast<int32_t*>(start.unique2);

  // 1. The input.
  std::string archive_group;
  int32_t q = 1, prevflag = 0;
  ovinput_(lines, nlines, q, job.title, opt, job.charge, job.mult, maxat, job.natoms, IANZ, CZ1, archive_group,
           prevflag, MAPA);
  int32_t* io = opt.iopt;

  // 2. Atom labels.
  job.labels = reinterpret_cast<char(*)[kLabelWidth]>(
      memgrab_(2 * (static_cast<int64_t>(job.natoms) + 1), "OV LABELS", 1));
  readlabs_(job.natoms, job.labels);

  // 3, 4. Real atoms and the atom limit.
  elimd_(job.natoms, IANZ, CZ1, job.nreal, IAN, CZ2, MAPA);
  // Tested after elimd_ has separated the real atoms, so dummies do not count towards the limit.
  if (job.nreal > maxatoms)
    limit_exceeded("  Number of atoms " + fmt::I(job.nreal, 4) + " exceeds" + " maximum allowed " +
                   fmt::I(maxatoms, 4));

  // 5. Frozen atoms and the settled options.
  const int32_t centres = ov::setup::input_centres(job);
  std::fill(FRZA, FRZA + centres, 1);
  load_selected_(centres, FRZA, MAPA);
  chkopts_(opt, job.charge, job.mult, job.nreal, IAN);
  io[kOptSmallMem] = 1;

  // 6, 7. Run type and model; the symmetry and unrestricted flags.
  if (io[kOptPrint] > 0) print_run_type(opt, job.mult);
  // Read only after chkopts_, which may still change the option words.
  job.point_group.use_sym = io[kOptNoSym] == 0;
  job.uhf = !(job.mult == 1 && io[kOptUhf] == 0);

  // 8, 9, 10. Input orientation kept in CZ3; point group and orientation.
  std::copy_n(CZ2, 3 * int64_t{job.nreal}, CZ3);
  // Zero or a negative threshold falls back to the default. It must be set before orient, which
  // passes it to the group search and to the tidying.
  job.symthrsh = opt.ropt[kRoptSymThresh] > 0.0 ? opt.ropt[kRoptSymThresh] : kDefaultSymThreshold;
  orient(job, archive_group);
  // Checked after orient, because turning the molecule changes the size of its single coordinates.
  check_archive_extent(job, io[kOptUnits]);
  // A lone operation leaves no symmetry to use, so the flag goes off; CIV is exempt and keeps it.
  if (job.point_group.nops == 1 && std::string(job.point_group.group, 3) != "CIV") job.point_group.use_sym = false;

  // 11. Room for the basis from the atoms.
  maxorbs = ov::basis::estimate_basis_limits(job.nreal, IAN, io[kOptMemOverride] != 0);
  // Kept apart because maxorbs is replaced in step 14, while the limit check and
  // final_basis_limits still need the estimate.
  const int64_t function_estimate = maxorbs.at(3);
  // Shells and primitives get room beyond the estimate: 40 estimated shells give a limit of 90.
  // The function estimate has no such margin.
  const int64_t shell_limit = maxorbs.at(1) + 50, prim_limit = maxorbs.at(2) + 500;
  // Five words per shell, which is ten integers each.
  int32_t* shell_info = int_block(5 * shell_limit, "OV2 INFO");
  double* EXX = memgrab_(prim_limit, "OV2 EXX ", 1);
  double* CXX = memgrab_(4 * prim_limit, "OV2 CXX ", 1);
  job.basis.shell_info = shell_info;
  job.basis.EXX = EXX;
  job.basis.CXX = CXX;

  // 12. The basis.
  const int32_t flags[2] = {io[kOptPureD], io[kOptSOnly]};
  job.basis.nshell = job.basis.nprim = job.basis.nbf = 0;
  // The basis name's prefix picks the source: ABASIS takes the basis from the previous archive,
  // XBASIS goes through fndgbas_, and any other name is looked up by getbas_.
  if (opt.basis.rfind("ABASIS", 0) == 0)
    readprevarc_(opt.basis, job.basis.nshell, job.basis.nbf, job.basis.nprim, shell_info, EXX, CXX,
                 static_cast<int32_t>(shell_limit), static_cast<int32_t>(prim_limit), job.nreal);
  else if (opt.basis.rfind("XBASIS", 0) == 0)
    fndgbas_(job.nreal, IAN, flags, shell_limit, job.basis.nshell, shell_info, job.basis.nbf, prim_limit,
             job.basis.nprim, EXX, CXX);
  else
    getbas_(opt.basis, flags, job.nreal, IAN, job.basis.nshell, shell_info, job.basis.nprim, EXX, CXX, job.basis.nbf);

  // 13. Limits.
  if (io[kOptFdFreq] != 1) {
    if (job.basis.nshell > shell_limit)
      limit_exceeded("  ***ERROR*** Number of shells " + fmt::I(job.basis.nshell, 4) + " Exceeds maximum allowed " +
                     fmt::I(shell_limit, 4));
    if (job.basis.nprim > prim_limit)
      limit_exceeded("  ***ERROR*** Number of Gaussians " + fmt::I(job.basis.nprim, 4) + " Exceeds" +
                     " maximum allowed " + fmt::I(prim_limit, 4));
    if (job.basis.nbf > function_estimate)
      limit_exceeded("  ***ERROR*** Number of basis functions " + fmt::I(job.basis.nbf, 4) +
                     " Exceeds maximum allowed " + fmt::I(function_estimate, 4));
  }
  // Applies even when the finite-difference option skips the three checks above, since maxbf is
  // the caller's bound rather than an estimate.
  if (job.basis.nbf > maxbf)
    limit_exceeded("  ***ERROR*** Number of basis functions (" + fmt::I(job.basis.nbf, 4) +
                   ") exceeds maximum allowed (" + fmt::I(maxbf, 4) + ").");

  // 14. The limits block from the basis itself.
  maxorbs = ov::basis::final_basis_limits(job.nreal, job.basis.nshell, job.basis.nprim, function_estimate);

  // 15. Job-wide work arrays.
  const int64_t nreal = job.nreal, mx = maxat, nbf = job.basis.nbf;
  // Words for nreal + 6 integers, two to a word, rounded up: 3 atoms need 9 integers and get 5
  // words, room for 10.
  const int64_t nint2 = (nreal + 6) / 2 + 1;
  memgrab_(nint2, "OV2 ICTYP", 1);
  memgrab_(nreal + 6, "OV2 RCON", 1);
  memgrab_(nreal + 6, "OV2 SIGMA", 1);
  for (const char* label : {"OV2 IC1 ", "OV2 IC2 ", "OV2 IC3 ", "OV2 IC4 "}) memgrab_(nint2, label, 1);
  memgrab_(mx, "OV2 WORKA", 1);
  if (io[kOptMp2] > 0) {
    // One packed triangle per spin: 10 functions take 55 words.
    memgrab_(nbf * (nbf + 1) / 2, "OV2 P2A ", 1);
    memgrab_(nbf * (nbf + 1) / 2, "OV2 P2B ", 1);
  }
  for (const char* label : {"OV2 IC  ", "OV2 IZ  ", "OV2 IG  "}) memgrab_(3 * mx, label, 1);
  memgrab_(3 * mx, "OV2 GEO ", 1);
  // Sized by maxat rather than by the atoms of this job.
  job.CGRD = memgrab_(3 * mx, "OV2 CGRD", 1);
  for (int k = 0; k < 3; ++k) memgrab_(nbf, "OV2 IC  ", 1);
  job.dxyz_words = 18 * mx;
  job.DXYZ = memgrab_(job.dxyz_words, "OV2 DXYZ", 1);

  // 16. Scratch of the eigen solver and of the one-electron derivatives.
  ssqeig_ab0_(std::max<int64_t>(job.basis.nprim, nbf) + 10);
  // Made once for the largest job of the run: a later job reuses it.
  if (onedrv_scratch.n < maxat) onedrv_0_(maxat);

  // 17. The run.
  job.status = 0;
  abinit3_(job);
  // Reached also when abinit3_ returns early for TESTMEMORY or CHECK, with status 0; fatal
  // conditions end the process and never get here.
  status = job.status;
}
