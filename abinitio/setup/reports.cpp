// Printed reports of the dispatch (geometry, energies, orbitals) and the
// geometry of a pre-optimisation.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/frame/input.h"
#include "abinitio/frame/options.h"
#include "abinitio/matrix/listings.h"
#include "abinitio/matrix/printing.h"
#include "abinitio/setup/dispatch.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/symlabel.h"
#include "abinitio/symmetry/symmetrise.h"
#include "utils/alloc.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;


// Prints CZ4 as it stands at the moment of the call, so geometry_report lists the starting
// geometry and read_preoptimised_geometry the one it has just read.
void coordinate_table(const JobData& job) {
  const int32_t* io = job.opt->iopt;
  proptl_(6, io[kOptUnits], job.nreal, job.IAN, job.CZ4, &job.labels[0][0], job.MAPA, job.FRZA,
          io[kOptPartial], print_fix);
}

// Free-format numbers of one record: words separated by blanks or commas,
// a D exponent read as E.
std::vector<double> free_format_numbers(std::string line) {
  // std::from_chars knows no D exponent. The swap runs over the whole record before it is split,
  // so 1.5D-3 becomes 1.5E-3 and is read as 0.0015.
  for (char& c : line)
    if (c == 'D' || c == 'd') c = 'E';
  std::vector<double> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == ',' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != ',' && line[j] != '\t') ++j;
    // The word is empty when trailing separators ran up to the end of the line; there is nothing
    // to convert then.
    if (j > i) {
      double v = 0.0;
      const char* b = line.data() + i;
      // from_chars rejects a leading plus sign, so it is stepped over: +0.5 is converted from the
      // 0.
      const auto r = std::from_chars(b + (*b == '+'), line.data() + j, v);
      // A word must convert in full and in range. The first one that does not ends the scan, and
      // the numbers before it are returned, so callers have to check the count: "1.0 2.0 x 3.0"
      // gives two values.
      if (r.ec != std::errc() || r.ptr != line.data() + j) return out;
      out.push_back(v);
    }
    i = j;
  }
  return out;
}

[[noreturn]] void no_preopt_archive() {
  ov::out::write_line(" Could not open archive for pre-optimization");
  ovexit_(20);
}

}  // namespace

namespace ov::setup {

// Returns true when the job should go on and false when kOptCheck asks for a check. The distance
// test comes before that return, so a check job with coinciding atoms also ends with code 12.
bool geometry_report(JobData& job) {
  const int32_t* io = job.opt->iopt;
  const int32_t prt = io[kOptPrint];
  if (io[kOptPartial] != 0) ov::out::write_line("  Partial minimization performed");
  // An optimisation run gets this block at print level 1 or with kOptCheck set; at level 0 or 2
  // and above it is skipped, even if kOptPrintCoords is on.
  if (job.opt->runtype != kRunOptimise || prt == 1 || io[kOptCheck] != 0) {
    if (prt > 1 || io[kOptPrintCoords] != 0) coordinate_table(job);
    if (prt > 0) {
      ov::out::write_line("");
      ov::out::write_line("  Point Group = " + fmt::A(job.point_group.group, 3) + " Order = " +
                          fmt::I(job.point_group.axis_order, 2) + " Nsymop = " + fmt::I(job.point_group.nops, 2));
      // ABEL (and MP2) run the integrals and the SCF in the largest Abelian
      // subgroup: name it.
      if (abelian_subgroup_only(io) && job.point_group.use_sym) {
        const AbelianSubgroup g = abelian_subgroup(job.point_group.nops, job.point_group.op_mat);
        ov::out::write_line("  Abelian subgroup = " + fmt::A(g.family, 3) + " Order = " + fmt::I(g.order, 2) +
                            " Nsymop = " + fmt::I(g.nops, 2));
      }
      ov::out::write_line("  This system has " + fmt::I(job.ndof, 3) + " degrees of freedom");
    }
  }
  const int64_t nr3 = 3 * int64_t{job.nreal};
  // The distance test works on a copy in CZ2, so the unit conversion below leaves CZ4 in the job's
  // own units.
  std::copy_n(job.CZ4, nr3, job.CZ2);
  if (io[kOptUnits] == 1) cvttoan_(static_cast<int32_t>(nr3), job.CZ2);
  int32_t bad = 0;
  if (prt < 3) {
    chkdist_(job.nreal, job.CZ2, bad);
  } else {
    // Print level 3 and above lists the geometry as well as testing it, which takes nreal x nreal
    // scratch values; the lower levels avoid that allocation.
    std::vector<int32_t> list(static_cast<size_t>(job.nreal));
    std::vector<double> R(static_cast<size_t>(job.nreal) * static_cast<size_t>(job.nreal));
    prntgeom_(job.nreal, job.CZ2, list.data(), R.data(), bad);
  }
  // No integral of two atoms on top of each other means anything.
  if (bad != 0) ovexit_(12);
  return io[kOptCheck] == 0;
}

// Replaces CZ4 and, unless kOptNoMove is set, the point group, degrees of freedom and orbits
// derived from it. A missing file, a missing GEOMETRY record or a short atom record ends the job
// with code 20.
void read_preoptimised_geometry(JobData& job) {
  int32_t* io = job.opt->iopt;
  const std::string path = ov::cmdline::file_for("PREVARC");
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
  if (!f) no_preopt_archive();
  std::string line;
  bool found = false;
  while (read_text_line(f, line)) {
    if (line.compare(0, 8, "GEOMETRY") == 0) {
      found = true;
      break;
    }
  }
  if (!found) {
    std::fclose(f);
    no_preopt_archive();
  }
  // The text printed next is characters 9 to 20; padding to 21 keeps substr in range for a bare
  // GEOMETRY record.
  line.resize(std::max<size_t>(line.size(), 21), ' ');
  ov::out::write_line("  Coordinates read from pre-optimization: " + line.substr(9, 12));
  for (int32_t a = 0; a < job.nreal; ++a) {
    std::vector<double> v;
    if (read_text_line(f, line)) v = free_format_numbers(line);
    // An atom record needs four leading numbers: the first is passed over and the next three are
    // x, y, z. End of file leaves v empty and fails here too.
    if (v.size() < 4) {
      std::fclose(f);
      no_preopt_archive();
    }
    for (int c = 0; c < 3; ++c) job.CZ4[3 * a + c] = v[1 + c];
  }
  std::fclose(f);
  // geometry_report converts CZ4 values when the option is 1, while here the conversion applies at
  // 0: the archive holds the units of option 1.
  if (io[kOptUnits] == 0) cvttoan_(3 * job.nreal, job.CZ4);
  if (io[kOptPrint] > 1 || io[kOptPrintCoords] != 0) coordinate_table(job);
  if (io[kOptNoMove] != 0) return;

  // The new geometry's own symmetry and frame replace the old ones.
  const size_t nr = static_cast<size_t>(job.nreal);
  std::vector<double> xyz(3 * nr);
  char family[4] = "   ";
  int32_t order = 1, nops = 1;
  const int32_t usesym = io[kOptNoSym] == 0 ? 1 : 0;
  // Family, order and nops go to locals so that the old values survive for the comparison below.
  symtry_(job.nreal, job.IAN, job.CZ4, family, order, xyz.data(), job.Q, nops, job.point_group.atom_map,
          job.point_group.op_mat, job.symthrsh, usesym, io[kOptTidySym], 3);
  std::copy(xyz.begin(), xyz.end(), job.CZ4);
  if (std::string(family, 3) != std::string(job.point_group.group, 3) || order != job.point_group.axis_order ||
      nops != job.point_group.nops) {
    ov::out::write_line("  Preoptimization changed symmetry, point group: " + std::string(family, 3) +
                        "  order:" + fmt::I(order, 2) + "  nsymop: " + fmt::I(nops, 2));
    ov::out::write_line("");
  }
  std::copy_n(family, 4, job.point_group.group);
  job.point_group.axis_order = order;
  job.point_group.nops = nops;
  int32_t status = 0;
  // Runs after the group fields are updated because it takes them as input; tidysym_ then takes
  // its orbit count and representatives.
  mmnumdof_(job.nreal, job.point_group.nops, job.point_group.group, job.point_group.axis_order, job.ndof, job.norbits,
            job.reps, job.point_group.atom_map, job.point_group.op_mat, job.symwork, status, 3);
  if (job.point_group.use_sym)
    tidysym_(job.nreal, job.norbits, job.reps, job.point_group.nops, job.point_group.atom_map, job.point_group.op_mat,
             job.symwork, job.CZ4, job.symthrsh);
}

void energy_report(const JobData& job, const double* energies) {
  const int32_t prt = job.opt->iopt[kOptPrint];
  if (prt < 1) return;
  // A failed SCF runs no MP2: no E(MP2) figure that nothing computed.
  const bool mp2 = job.opt->iopt[kOptMp2] != 0 && job.status >= 0;
  // Both formats leave seven columns before the decimal point: 15 - 7 - 1 = 17 - 9 - 1 = 7.
  const int w = prt == 1 ? 15 : 17, d = prt == 1 ? 7 : 9;
  ov::out::write_line("");
  ov::out::write_line("  E(HF)  = " + fmt::F(energies[0], w, d) + " a.u.");
  if (mp2) ov::out::write_line("  E(MP2) = " + fmt::F(energies[1], w, d) + " a.u.");
  if (prt >= 2) ov::out::write_line("  ISTATUS = " + fmt::I(job.status, 4));
}

void orbital_report(const JobData& job, const double* EIGA, const double* CMOA, const double* EIGB,
                    const double* CMOB) {
  if (job.status < 0 || job.opt->iopt[kOptPrintMo] == 0) return;
  const int32_t nbf = job.basis.nbf;
  std::string aol(static_cast<size_t>(kAoLabelWidth) * nbf, ' ');
  getaol_(job.basis.nshell, job.basis.shell_info, job.IAN, aol.data());
  const int64_t char_words = int64_t{job.point_group.nops} * nbf;
  // Scratch for getsyml_, nops x nbf words, shared by both spin blocks and given back at the end
  // with the same count.
  int32_t* work = reinterpret_cast<int32_t*>(memgrab_(char_words, "OV CHAR ", 1));
  std::vector<int32_t> first_fn(static_cast<size_t>(job.nreal));
  std::string sym(static_cast<size_t>(kSymLabelWidth) * nbf, ' ');
  // Each call overwrites sym, so the labels must be printed before the next block starts.
  auto block = [&](const char* title, const double* E, const double* C) {
    ov::out::write_line("");
    ov::out::write_line("  " + std::string(title));
    getsyml_(job.nreal, nbf, job.basis.nshell, job.basis.shell_info, job.point_group.nops, job.point_group.group,
             job.point_group.axis_order, job.point_group.atom_map, job.point_group.op_mat, first_fn.data(), work, C,
             sym.data(), 3, 3);
    eigout_(nbf, E, C, aol.data(), sym.data());
  };
  // A job with mult above 1 takes this branch even without uhf, so EIGB and CMOB must be filled
  // then.
  if (job.uhf || job.mult > 1) {
    block("Alpha Spin Molecular Orbital Coefficients", EIGA, CMOA);
    block("Beta Spin Molecular Orbital Coefficients", EIGB, CMOB);
  } else {
    block("Closed-Shell Molecular Orbital Coefficients", EIGA, CMOA);
  }
  memjunk_(work, char_words);
}

}  // namespace ov::setup
