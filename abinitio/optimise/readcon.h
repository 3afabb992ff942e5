// The constraint block of the job input (CONSTRAINT ... ENDCON) read into
// the constraint tables that the two constrained optimisers share.
//
// Tables (maxcon entries each, entry j for constraint j):
//   ICTYP  kind: kConDistance, kConAngle, kConDihedral;
//   IC1..IC4  engine atom numbers (1-based, dummy atoms removed); IC2 is the
//          vertex of an angle, IC2-IC3 the axis of a dihedral; IC3 is 0 for
//          a distance and IC4 0 for a distance or an angle;
//   RCON   target: bohr for a distance, radians for an angle or dihedral;
//   SIGMA  penalty force constant.
#pragma once

#include <cstdint>
#include <span>

inline constexpr int32_t kConDistance = 1;
inline constexpr int32_t kConAngle = 2;
inline constexpr int32_t kConDihedral = 3;

// The stored degree factor of the constraint code, slightly below pi/180.
inline constexpr double kConDegree = 0.017453292519887722;
inline constexpr double kConAngstromToBohr = 1.8897259885789233;

// The most constraints a job of natoms real atoms may give (the tables'
// room): natoms + 6.
inline constexpr int32_t max_constraints(int32_t natoms) { return natoms + 6; }

// Characters of a constraint line that are read; the rest is ignored.
inline constexpr int kConLineWidth = 100;

// Reads the first block of the job input file (job_input_path(): INPUT, or
// TMPGIN in gradient-file mode) from the file's start.  natoms is the number
// of real atoms; map holds, for each input centre k (1-based), its engine
// atom number or -1 for a dummy centre (elimd_'s map), so its size bounds the
// input atom numbers.
//
// Each line holds, in list-directed form ("C" locale, blanks or commas
// between fields, D exponents accepted), four input atom numbers, the target
// (Angstrom or degrees) and optionally a force constant (default 10.0, times
// 0.1 for angles and dihedrals).  The block is listed in a box of stars; the
// targets are converted to atomic units, a dihedral first brought towards
// -180..180.  iflag becomes 0, or -1 when an angle above 175 degrees or a
// dihedral within 16 degrees of 0 or 180 is asked for (the penalty method
// then suits it better); with -1 force constants that are not positive take
// their kind's default.  A file without a start line, or an empty block,
// prints "No constraints found" and leaves ncon 0 and iflag alone.
//
// Failures end the run after their message: too many lines (more than
// maxcon), no end line, a negative atom number, an atom outside the molecule
// or a dummy centre, the same atom twice, a negative distance or angle, all
// with code 1; a line whose first five fields are not four integers and a
// number with code 16 ("Error reading constraints").
void readcon_(const int32_t& natoms, const int32_t& maxcon, int32_t& ncon, int32_t* ICTYP, double* RCON,
              double* SIGMA, int32_t* IC1, int32_t* IC2, int32_t* IC3, int32_t* IC4, int32_t& iflag,
              std::span<const int32_t> map);
