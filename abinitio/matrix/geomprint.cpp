// The geometry printout: distance matrix, bond angles and dihedral angles.
#include <algorithm>
#include <cmath>
#include <string>

#include "abinitio/frame/geometry.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/printing.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;
using ov::mat::Sq;

// Two atoms count as bonded strictly below this distance, whatever their elements; a pair exactly
// 2.0 apart is not bonded.
constexpr double kBondCutoff = 2.0;
// Held in single precision by the engine: exactly 0.4 apart is too close.
constexpr double kTooClose = static_cast<double>(0.4f);
constexpr double kDegrees = 57.295779513264755;
constexpr int kColumnsPerBlock = 6;

// Rounding can push the cosine for atoms in a line just past 1, where acos would return NaN. A NaN
// argument fails the comparison and passes through, so angle_field can still show it as asterisks.
double clamp_cos(double c) {
  if (std::fabs(c) > 1.0) return c > 0.0 ? 1.0 : -1.0;
  return c;
}

// F8.3 of an angle; a non-finite one (coincident atoms) as the field's
// asterisks rather than "NaN".
std::string angle_field(double deg) { return std::isfinite(deg) ? fmt::F(deg, 8, 3) : std::string(8, '*'); }

// Atoms are numbered from 1 with three consecutive coordinates each, so atom 3 starts at xyz[6].
const double* atom(const double* xyz, int32_t a) { return xyz + 3 * static_cast<int64_t>(a - 1); }

}  // namespace

// Fills the whole of R before printing anything, because prntgeom_ takes its bond tests and angles
// from it afterwards. The previous contents of list are replaced by 1..n.
void prntdist_(const int32_t& n, const double* xyz, int32_t* list, double* R, int32_t& bad) {
  const Sq r{R, n};
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) {
      const double* a = atom(xyz, i);
      const double* b = atom(xyz, j);
      r(j, i) = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                          (b[2] - a[2]) * (b[2] - a[2]));
    }
  ov::out::write_line("");
  ov::out::write_line("  Interatomic distances (Angstroms)");
  for (int32_t i = 1; i <= n; ++i) list[i - 1] = i;

  for (int32_t first = 1; first <= n; first += kColumnsPerBlock) {
    // The last block may be narrower: n = 8 prints columns 1 to 6, then 7 and 8.
    const int32_t last = std::min(first + kColumnsPerBlock - 1, n);
    std::string line = fmt::X(5);
    // Each heading takes 5 + 2 + 5 = 12 characters, the width of the F12.6 values below it; the 5
    // blanks in front match the row label.
    for (int32_t c = first; c <= last; ++c) line += fmt::X(5) + fmt::I(list[c - 1], 2) + fmt::X(5);
    ov::out::write_line("");
    ov::out::write_line(line);
    for (int32_t i = 1; i <= n; ++i) {
      line = " " + fmt::I(list[i - 1], 2) + fmt::X(2);
      for (int32_t c = first; c <= last; ++c) line += fmt::F(r(i, c), 12, 6);
      ov::out::write_line(line);
    }
  }

  // Each pair is tested once and gets its own message. Nothing stops here: bad only tells the
  // caller that at least one pair was too close.
  bad = 0;
  for (int32_t i = 2; i <= n; ++i)
    for (int32_t j = 1; j < i; ++j)
      if (r(i, j) < kTooClose) {
        bad = 1;
        ov::out::write_line("");
        ov::out::write_line("  ***ERROR***  Atoms " + fmt::I(i, 3) + " and " + fmt::I(j, 3) + " are" +
                            " too close");
        ov::out::write_line("");
      }
}

// Prints the angle at the middle atom j, found from the three distances alone by the law of
// cosines. With r(i,j) = r(j,k) = 1 and r(i,k)^2 = 2 the cosine is 0 and the angle 90 degrees.
void prntang_(const int32_t& n, const int32_t& i, const int32_t& j, const int32_t& k, const double* R) {
  const Sq r{R, n};
  const double c = clamp_cos((r(j, k) * r(j, k) + r(i, j) * r(i, j) - r(i, k) * r(i, k)) /
                             (2.0 * r(i, j) * r(j, k)));
  const double deg = std::acos(c) * kDegrees;
  ov::out::write_line(" " + std::string(" Angle          ") + fmt::I(i, 3) + fmt::I(j, 3) + fmt::I(k, 3) +
                      "    is " + angle_field(deg) + " degrees");
}

void prntdih_(const int32_t& n, const int32_t& i, const int32_t& j, const int32_t& k, const int32_t& l,
              const double* xyz, const double* R) {
  const Sq r{R, n};
  double b1[3], b2[3], b3[3];
  for (int c = 0; c < 3; ++c) {
    b1[c] = atom(xyz, j)[c] - atom(xyz, i)[c];
    b2[c] = atom(xyz, k)[c] - atom(xyz, j)[c];
    b3[c] = atom(xyz, l)[c] - atom(xyz, k)[c];
  }
  double n1[3], n2[3];
  vecmul_(b2, b1, n1);
  vecmul_(b3, b2, n2);

  // Cosines of the bond angles at j and k, needed only for the sines that give the lengths of the
  // two plane normals.
  const double c1 = clamp_cos((r(i, j) * r(i, j) + r(j, k) * r(j, k) - r(i, k) * r(i, k)) /
                              (2.0 * r(i, j) * r(j, k)));
  const double c2 = clamp_cos((r(k, l) * r(k, l) + r(j, k) * r(j, k) - r(j, l) * r(j, l)) /
                              (2.0 * r(j, k) * r(k, l)));
  const double s1 = std::sqrt(1.0 - c1 * c1);
  const double s2 = std::sqrt(1.0 - c2 * c2);

  // A sine below 1e-6 leaves a plane undefined and the quotient below close to 0/0, so the angle
  // stays 0. The test is written negated so that a NaN sine, which compares false, enters the
  // branch and is printed as asterisks.
  double tau = 0.0;  // three atoms in a line
  if (!(s1 < 1e-6 || s2 < 1e-6)) {
    // The normals have lengths r(i,j) r(j,k) s1 and r(j,k) r(k,l) s2, which is why r(j,k) appears
    // twice in the divisor.
    const double c = clamp_cos(dtprod_(n1, n2) /
                               (r(j, k) * r(i, j) * r(j, k) * r(k, l) * s1 * s2));
    tau = std::acos(c) * kDegrees;
    double m[3];
    vecmul_(n1, n2, m);
    // acos gives only 0 to 180 degrees; the direction of the normals' product along the central
    // bond j-k supplies the sign.
    if (dtprod_(m, b2) < 0.0) tau = -tau;
  }
  ov::out::write_line(" " + std::string(" Dihedral angle ") + fmt::I(i, 3) + fmt::I(j, 3) + fmt::I(k, 3) +
                      fmt::I(l, 3) + " is " + angle_field(tau) + " degrees");
}

// prntdist_ must run first, since it fills R. Angles need three atoms and dihedrals four, hence
// the two early returns; a set bad flag does not suppress either list.
void prntgeom_(const int32_t& n, const double* xyz, int32_t* list, double* R, int32_t& bad) {
  prntdist_(n, xyz, list, R, bad);
  if (n < 3) return;
  const Sq r{R, n};
  auto bonded = [&](int32_t a, int32_t b) { return r(a, b) < kBondCutoff; };

  ov::out::write_line("");
  ov::out::write_line("");
  // Each triple i > j > k is visited once, and the three tests put j, k and i in turn at the
  // vertex. Three mutually bonded atoms therefore print three angles.
  for (int32_t i = 3; i <= n; ++i)
    for (int32_t j = 2; j < i; ++j)
      for (int32_t k = 1; k < j; ++k) {
        if (bonded(i, j) && bonded(j, k)) prntang_(n, i, j, k, R);
        if (bonded(i, k) && bonded(k, j)) prntang_(n, i, k, j, R);
        if (bonded(i, k) && bonded(j, i)) prntang_(n, j, i, k, R);
      }
  if (n < 4) return;

  ov::out::write_line("");
  ov::out::write_line("");
  // A path a-b-c-d is printed when its three bonds are all below the cut-off.
  auto path = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
    if (bonded(a, b) && bonded(b, c) && bonded(c, d)) prntdih_(n, a, b, c, d, xyz, R);
  };
  // Four atoms can be chained in 4!/2 = 12 ways, as a path and its reverse have the same dihedral.
  // The 12 calls below list each way once for i > j > k > l. Every path in a group contains the
  // bond its guard tests, so the guards only save work; path still checks all three bonds.
  for (int32_t i = 4; i <= n; ++i)
    for (int32_t j = 3; j < i; ++j)
      for (int32_t k = 2; k < j; ++k)
        for (int32_t l = 1; l < k; ++l) {
          if (bonded(i, j)) {
            path(k, i, j, l);
            path(k, j, i, l);
            path(j, i, k, l);
            path(j, i, l, k);
            path(i, j, k, l);
            path(i, j, l, k);
          }
          if (bonded(j, k)) {
            path(j, k, i, l);
            path(i, k, j, l);
            path(i, l, j, k);
            path(i, l, k, j);
          }
          if (bonded(i, k)) {
            path(j, l, i, k);
            path(i, k, l, j);
          }
        }
}
