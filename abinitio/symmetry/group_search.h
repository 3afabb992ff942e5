// Point groups of molecules: the element search and standard orientation, the
// operation lists with their atom maps, and the driver that combines them.
//
// The symmetry result (every array owned and sized by the caller):
//   family  3 characters, left-justified and blank-padded: "C1 " "CS " "CI "
//           "CN " "S2N" "CNV" "CNH" "DN " "DND" "DNH" "TD " "TH " "O  " "OH "
//           "CIV" (linear) "DIH" (linear with inversion centre).
//   n       order of the main axis: 1 for C1, CS, CI, CIV, DIH; 3 for TD;
//           2 for TH (a twofold axis on z); 4 for O and OH; for S2N the order
//           of the proper axis (S6 is S2N with n = 3).
//   newxyz  3 x natoms doubles (x, y, z of atom 1 first), the standard
//           orientation.
//   Q       3 x 3 doubles, column order, orthogonal: newxyz = Q (x - c) with
//           c the unweighted centre of the input atoms (c = 0 and no turn when
//           the search is skipped).  Q is the identity when the caller's
//           orientation is kept; the coordinates are then the input ones
//           shifted to their centre.
//   nops    1 ... 48 operations, operation 1 the identity.
//   atmap   32-bit integers, leading dimension 48, one column per atom:
//           atmap[map_at(k, i)] = the atom onto which operation k carries
//           atom i (1-based numbers).  Every entry of every kept operation is
//           non-zero after the driver.
//   ops     48 slots of 9 doubles, slot k at ops + op_at(k).  The nine values
//           are R_k column by column; read row by row they form W_k = R_k^T,
//           the matrix applied to points: atom atmap(k, i) sits at W_k x_i,
//           W_k(a, b) = ops[op_at(k) + 3 (a - 1) + (b - 1)].
//
// Order of the operations per family (the character tables, symmetry-adapted
// orbitals, orbital labels, symmetrisation and unique-operation code rely on
// it), Rot(phi, u) the right-handed rotation of rotmat_, s_xy, s_xz, s_yz the
// mirror planes z = 0, y = 0, x = 0, angles accumulated by repeated addition:
//   CS   E, then the first of s_xz, s_yz, s_xy that maps every atom (s_xy
//        unconditionally).
//   CI   E, -I.
//   CN, CNV, CNH, DN, DND, DNH, S2N: E, Rot(2 pi k/n, z) for k = 1 ... n-1;
//   D*   then Rot(pi, (cos k pi/n, sin k pi/n, 0)) for k = 1 ... n;
//   CNV, DNH  then the planes through z at k pi/n from y = 0, k = 1 ... n;
//   DNH, CNH  then s_xy, s_xy Rot(2 pi k/n, z) for k = 1 ... n-1;
//   DND  then the planes x = 0 turned about z by phi1 + (k-1) pi/n, k = 1 ... n,
//        phi1 = pi/(2n) for even n, 0 for odd n;
//   S2N, DND  then s_xy Rot((k - 1/2) 2 pi/n, z), k = 1 ... n, each kept only
//        when its atom map differs from all earlier ones.
//   CIV  E, E, Rot(pi/2, z), s_yz, s_xz.
//   DIH  E, s_yz, -I, s_xy.
//   TD   E; C3, C3; sd, sd, sd; C3, C3; sd, sd; C3, C3; sd; C3, C3; C2, S4, S4;
//        C2, S4, S4; C2, S4, S4 (threefold axis on z, y = 0 a mirror plane).
//   TH   E, -I, then Rot(pi, e_k), s_k for k = 1, 2, 3, then the threefold
//        block: per axis (1,1,1), (1,1,-1), (1,-1,1), (1,-1,-1) in this
//        order Rot(pi/3, v) s_v, Rot(2 pi/3, v), Rot(4 pi/3, v),
//        Rot(5 pi/3, v) s_v (s_v the plane normal to v).
//   O, OH  E, (OH: -I), then for k = 1, 2, 3: for m = 1 ... n-1 Rot(2 pi m/n,
//        e_k) followed by s_k Rot(2 pi m/n, e_k) when its map is new (for OH
//        not for m = 2); (OH: s_k); the half turns about the two face
//        diagonals normal to e_k; (OH: the two planes through e_k at 45
//        degrees); then the threefold block (its s_v entries only for OH).
//        For O the improper entries match no atom and the driver removes them.
//
// The numerical routines keep the system's names and its by-reference
// argument lists; `find_symmetry` wraps the driver for tests and tools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The current symmetry tolerance, read by match_.  symaxs_ sets it from its
// tolerance argument and may double it during the orientation; eqatm_ sets it
// again before the operations are matched.
struct SymThreshold {
  double symthrsh = 1.0e-5;
};
extern SymThreshold symthrsh_;

namespace ov::symmetry {

inline constexpr int32_t kMaxOps = 48;  // the order of Oh: size of the tables

// 0-based offset of atom map entry (k, i), both 1-based.
constexpr int64_t map_at(int64_t k, int64_t i) { return (k - 1) + kMaxOps * (i - 1); }
// 0-based offset of the nine values of operation k (1-based).
constexpr int64_t op_at(int64_t k) { return 9 * (k - 1); }

// The point group of a job as symtry_ leaves it, and whether the job uses
// it: the family label (3 characters), the order of the main axis, the
// operations (the identity first) with their atom maps (map_at) and
// matrices (op_at).  The arrays are the job's.
struct PointGroup {
  bool use_sym = false;
  char group[4] = "C1 ";
  int32_t axis_order = 1;
  int32_t nops = 1;
  int32_t* atom_map = nullptr;  // kMaxOps x natoms
  double* op_mat = nullptr;     // kMaxOps slots of 9
};

// Test hook: called with the family and main-axis order each time the element
// search names a group (a search may name one group, then a better one).
using NamingObserver = void (*)(const char* family, int32_t order);
void set_naming_observer(NamingObserver fn);

// The symmetry result of the driver in owned storage.
struct SymmetryResult {
  std::string family;          // 3 characters
  int32_t n = 1;
  int32_t nops = 1;
  double tol = 0.0;            // tolerance the operations were matched with
  std::vector<double> xyz;     // standard orientation, 3 per atom
  std::array<double, 9> q{};   // column order
  std::vector<int32_t> atmap;  // 48 x natoms
  std::vector<double> ops;     // 48 x 9

  int32_t image(int32_t k, int32_t atom) const { return atmap[map_at(k, atom)]; }
  // W_k(a, b), 1-based: the matrix applied to points.
  double w(int32_t k, int32_t a, int32_t b) const { return ops[op_at(k) + 3 * (a - 1) + (b - 1)]; }
  // Q(r, c), 1-based.
  double qrc(int32_t r, int32_t c) const { return q[(r - 1) + 3 * (c - 1)]; }
};

SymmetryResult find_symmetry(const std::vector<int32_t>& Z, const std::vector<double>& xyz,
                             double tol = 1.0e-5, int32_t usesym = 1, int32_t force = 0);

// Removes, one at a time, every operation with a zero atom map entry (later
// operations move down) and reports the count; the driver's clean-up step.
// Returns the number removed.
int32_t remove_incomplete_operations(const char* family, int32_t natoms, int32_t& nops,
                                     int32_t* atmap, double* ops);

}  // namespace ov::symmetry

// ---- driver ----

// Point group, standard orientation and operations of natoms atoms (atomic
// numbers Z, coordinates xyz, unchanged).  tol is copied, never changed.
// usesym non-zero runs the search; with usesym 0 and force 0 the search is
// skipped (family "C1 ", coordinates not centred).  Prints the fall-back
// messages; never ends the run except when a table would overflow.
void symtry_(const int32_t& natoms, const int32_t* Z, const double* xyz, char* family, int32_t& n,
             double* newxyz, double* Q, int32_t& nops, int32_t* atmap, double* ops,
             const double& tol, const int32_t& usesym, const int32_t& force, int family_len);

// Relabels the axes by where the heavy atoms (Z > 1) lie, in two passes: the
// plane holding most of them becomes y = 0, the next x = 0, the heavier side
// of the xz plane negative x.  Turns xyz, Q (P Q) and every operation
// (P R_k P^T) alike; tol is an absolute coordinate bound.
void chkaxs_(const int32_t& natoms, const int32_t& nops, const int32_t* Z, double* xyz, double* Q,
             double* ops, const double& tol);

// 1 when |a - b| <= 0.5 tol (|a| + |b| + 1), else 0.
int32_t match3sym_(const double& a, const double& b, const double& tol);

// ---- element search and standard orientation ----

// Finds the family and n, and writes the atoms turned into the standard
// orientation (main axis on z, a distinguished perpendicular axis on x) into
// newxyz with Q.  usesym is a logical (bit 0).  On return tol holds the
// enlarged shared tolerance when the orientation had to enlarge it.
void symaxs_(const int32_t& natoms, const int32_t* Z, const double* xyz, double* newxyz, double* Q,
             char* family, int32_t& n, double& tol, const int32_t& usesym, const int32_t& force,
             int family_len);

// Principal axes (columns of axes, unit vectors) of the charge-weighted second
// moments sum Z x_i x_j of centred coordinates, and the top type: 2 spherical,
// 1 symmetric (unique axis first), 0 asymmetric, -1 linear, -2 planar.
void praxes_(const int32_t& natoms, const int32_t* Z, const double* xyz, double* axes, int32_t& type);

// c = (a x b) / |a x b|.  The length is not tested: a and b must not be
// parallel.  c must not alias a or b.
void normal_(double* c, const double* a, const double* b);

// Exchanges entries i and j (1-based) of iarr and columns i and j of the
// 3-row array cols.
void swap_(const int32_t& i, const int32_t& j, int32_t* iarr, double* cols);

// 1 when |a - b| <= 0.5 symthrsh (|a| + |b| + 1), else 0.
int32_t match_(const double& a, const double& b);

// Element tests: 1 when the operation carries every atom onto an atom of the
// same atomic number (coordinates compared with match_); 1 for no atoms.
// Rotation by 2 pi/n about the unit axis u.
int32_t ihcn_(const int32_t& n, const double* u, const int32_t& natoms, const int32_t* Z,
              const double* xyz);
// Inversion through the origin.
int32_t ihinv_(const int32_t& natoms, const int32_t* Z, const double* xyz);
// Rotation by pi/n about u followed by the reflection in the plane normal to u.
int32_t ihs2n_(const int32_t& n, const double* u, const int32_t& natoms, const int32_t* Z,
               const double* xyz);
// Reflection x - 2 (u.x) u in the plane with unit normal u.
int32_t ihsig_(const double* u, const int32_t& natoms, const int32_t* Z, const double* xyz);

// ---- operations and atom maps ----

// Writes the operations of the family (order n) for atoms in the standard
// orientation, with their atom maps; for "TD " it may flip z and x of xyz and
// rows 3 and 1 of Q.  Stores tol into the shared tolerance first.
void eqatm_(const char* family, const int32_t& n, const int32_t& natoms, const int32_t* Z, double* xyz,
            double* Q, int32_t& nops, int32_t* atmap, double* ops, const double& tol, int family_len);

// Appends M (column order) as operation nops + 1 and fills its atom map
// column (0 where an atom has no partner).  A 49th operation is refused with a
// message and exit code 1.
void chkatm_(int32_t& nops, const double* M, const int32_t& natoms, const int32_t* Z, const double* xyz,
             int32_t* atmap, double* ops);

// 1 when the atom map of operation k differs from that of every earlier
// operation (1 for k = 1).
int32_t chkop_(const int32_t& k, const int32_t& natoms, const int32_t* atmap);

// C = A B, 3 x 3 column order; C may alias A or B.
void mult_(const double* A, const double* B, double* C);

// The operations of Td after the identity, with the axis flips that put an
// atom on the threefold axis at +z and the in-plane atoms below at x < 0.
void tetra_(const int32_t& natoms, const int32_t* Z, double* xyz, double* Q, int32_t& nops,
            int32_t* atmap, double* ops, const double& tol);
