// The numerical basis file DFT99.ovp of the installation directory: one
// record per element (label, Z, free-atom energy, radial grid, free-atom
// potential table and radial functions in blocks), each followed by a
// 24-byte trailer (Z, begin, end as reals) through which the records are
// found from the end of the file backwards.  Integers are 32-bit and reals
// IEEE 64-bit, most significant byte first.
#pragma once

#include <string>

namespace ov::graphics::grid {

inline constexpr int kTrailerBytes = 24;

// The installation directory followed by "/DFT99.ovp".
std::string basis_file_path();

// Loads the record of every element of dft_tables().B: name, energy,
// diadl, the reserved real, npts, radial points and reciprocal spacings,
// the free-atom potential table and n, L, occ, e, u of every radial
// function, with the statuses and occupations of the first block; ndim
// becomes the number read.  Failures end the run (dft_fatal); warnings
// are printed and reading goes on.
void read_basis();

namespace testing {
// Reads this file instead of the installation's (empty: the installation's).
void set_basis_file(const std::string& path);
}  // namespace testing

}  // namespace ov::graphics::grid
