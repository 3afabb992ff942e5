// The density file of the gradient probes: line 1 "RHF n" or "UHF n", then
// one line "i j P W" (RHF) or "i j Pa Pb W" (UHF) for every pair i >= j,
// 1-based over the basis's Cartesian numbering.  The packed form of
// tools/psi4_onederiv_ref.py is read too: line 1 "nbf n open k" (k 1 for an
// open shell), then the sections "alpha" (the total density when k is 0),
// "beta" (open shell only) and "energy-weighted", each a title line and the
// lower triangle by rows, one number a line.  CRLF line ends are accepted;
// numbers are read in the "C" form whatever the locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov::tools {

struct DensityFile {
  bool open_shell = false;
  int32_t n = 0;
  // n x n by columns, symmetric: the total density (RHF) or the alpha and
  // beta densities (UHF; beta empty for RHF), and the energy-weighted one.
  std::vector<double> P, Pb, W;
};

// Reads path; bad input throws std::runtime_error naming the file and the
// line (or the first missing pair).
DensityFile read_density_file(const std::string& path);

// One block of a reference file of tools/psi4_deriv_ref.py: after the line
// that equals title, the "atom x y z" lines, 3 numbers per atom (empty when
// the block or the file is missing).
std::vector<double> reference_block(const std::string& path, const std::string& title);

}  // namespace ov::tools
