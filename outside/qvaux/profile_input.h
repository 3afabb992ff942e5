// The job input of an energy profile as the profile library reads it, and
// the job inputs it writes for the points of the profile.
//
// The DYNCON block (lines "DYNCON" ... "ENDDYNCON", possibly holding one
// "GROUP" ... "ENDGROUP" whose records are then the ones read) holds records
// of four atom numbers, three values and an integer, the layout the
// conformer search reads and writes:
//   a b c d  start  force  end  points
// c = d = 0: the distance a-b (Angstrom); d = 0: the angle a-b-c at b
// (degrees); else the dihedral a-b-c-d about b-c (degrees).  The coordinate
// is stepped from start to end in `points` evenly spaced values, both ends
// included; a record with 0 points is held at its start value at every
// point.  `force`, when not 0, is the penalty force constant the engine's
// CONSTRAINT line may carry.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace ov::qvaux {

struct CartesianLine {
  std::string word;  // the atom as the input names it (number or symbol)
  int z = 0;         // its atomic number, 0 for a dummy centre
  std::array<double, 3> xyz{};
};

struct DynconRecord {
  std::array<int, 4> atoms{};
  double start = 0, force = 0, end = 0;
  int points = 0;
  // 2 a distance, 3 an angle, 4 a dihedral.
  int kind() const { return atoms[2] == 0 ? 2 : atoms[3] == 0 ? 3 : 4; }
};

// "distance", "angle" or "dihedral", the unit its values are in, and its
// atoms written a-b(-c(-d)).
const char* kindName(int kind);
const char* unitName(int kind);
std::string atomsOf(const DynconRecord& r);

// printf into a string (up to 1023 characters).
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct ProfileJob {
  std::vector<std::string> keywordLines;  // the keyword block, line ends dropped
  std::string title, charge;
  std::vector<CartesianLine> atoms;
  std::string endLine;                     // the line that ends the Cartesian block
  std::vector<std::string> rest;           // the lines after it, without the DYNCON and CONSTRAINT blocks
  std::vector<std::string> constraintLines;  // the job's own CONSTRAINT block
  bool hasDyncon = false;
  std::vector<DynconRecord> dyncon;
  bool bohr = false;  // UNITS=AU: coordinates in bohr (targets stay Angstrom)
};

// Reads the job input at `path`; false with the reason in `error`.  The
// records are checked against the molecule: atoms within it, real and
// different, distances above 0, angles above 0 and at most 180, points 0 or
// more, and every stepped record stepping the same number of points.
bool readProfileJob(const std::string& path, ProfileJob& job, std::string& error);

// The number of points of the profile (that of its stepped records; 0 when
// none steps) and the value of a record at point n (1-based).
int profilePoints(const ProfileJob& job);
double recordValue(const DynconRecord& r, int n);

// The keyword words of the job that name a force field (SYBYL, MERCK,
// MMF*), or empty: the engine computes no force-field profile.
std::string forceFieldWord(const ProfileJob& job);

// The job input of point n: the keyword block less its task words (DYNCON,
// SOPT, TSOPT, OPT) after a line "C OPT CONSTRAIN" (either word left out
// when the block keeps one of its own, OPT=... or CONSTRAIN=...), the title
// and charge lines, the geometry given, the end line, a CONSTRAINT block of
// the job's own constraints (when its keywords hold CONSTRAIN) and the
// records at their values of point n, then the rest of the job's lines.
std::string pointInput(const ProfileJob& job, const std::vector<std::array<double, 3>>& geometry, int n);

// Puts the coordinate of `r` at `value` by moving the atoms on the side of
// its last atom (those bonded to it, bonds from covalent radii, without
// crossing the bond or vertex it turns about); false, and nothing moved,
// when that side holds the other atoms too (a ring).  `unit` is the length
// of an Angstrom in the geometry's units.
bool setCoordinate(std::vector<std::array<double, 3>>& geometry, const std::vector<int>& z, const DynconRecord& r,
                   double value, double unit);

// The distance (in the geometry's units), angle or dihedral (degrees; the
// dihedral positive when, seen along b -> c, the bond c-d is turned
// clockwise from the bond b-a) of a record's atoms.
double coordinateValue(const std::vector<std::array<double, 3>>& geometry, const DynconRecord& r);

}  // namespace ov::qvaux
