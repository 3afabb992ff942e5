/*
 * Appends the 6-311G shells of each atom to the caller's basis arrays. Unlike a lookup by label,
 * the element's primitives are read in sequence by a cursor, so the shell sizes requested in each
 * branch must follow the table's order exactly. Diffuse shells then come from polbas, and
 * polarisation shells from the exponent table here.
 */
#include "abinitio/basis/builders.h"

#include "abinitio/basis/basis_data.h"
#include "abinitio/basis/builder_support.h"
#include "utils/format.h"

using namespace ov::basis::detail;

namespace {
// d (p for H and He) polarisation exponents of the 6-311G sets, Z 1-36; the
// engine's own single-precision values.
constexpr float kPolarization6311[36] = {
    0.75f,  0.75f,  0.2f,   0.255f, 0.401f, 0.626f, 0.913f, 1.292f, 1.75f,  2.304f,  // H-Ne
    0.175f, 0.175f, 0.325f, 0.45f,  0.55f,  0.65f,  0.75f,  0.85f,                   // Na-Ar
    0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,    // K-Ni
    0.0f,   0.0f,   0.169f, 0.228f, 0.264f, 0.305f, 0.415f, 0.395f};                 // Cu-Kr

// The element's records read one shell after another.
struct Records {
  const ov::basis::data::Primitive* rec;
  int32_t next = 0;

  // Reads n primitives and moves the cursor past them; one wrong n would shift every later shell
  // of the same atom onto the wrong records.
  ShellData take(int32_t n) {
    assert(next + n <= ov::basis::data::kRecords6311);
    ShellData d;
    d.n = n;
    for (int32_t k = 0; k < n; ++k, ++next) {
      d.e[k] = static_cast<double>(rec[next].e);
      d.cs[k] = static_cast<double>(rec[next].s);
      d.cp[k] = static_cast<double>(rec[next].p);
      d.cd[k] = static_cast<double>(rec[next].d);
    }
    return d;
  }
};

// Adds npol uncontracted shells whose exponents spread around t by factors of 4. Carbon (0.626)
// with npol 2 gets 0.313 and 1.252. An npol outside 1 to 3 adds nothing.
void polarization_sets(Appender& out, int32_t type, int32_t npol, double t) {
  double f[3];
  int m = 0;
  if (npol == 1) { f[0] = 1.0; m = 1; }
  if (npol == 2) { f[0] = 0.5; f[1] = 2.0; m = 2; }
  if (npol == 3) { f[0] = 0.25; f[1] = 1.0; f[2] = 4.0; m = 3; }
  for (int k = 0; k < m; ++k) {
    ShellData d;
    d.n = 1;
    d.e[0] = t * f[k];
    // Setting both coefficients lets one record serve as a p or a d shell; type decides which.
    d.cp[0] = d.cd[0] = 1.0;
    out.whole(type, 1, d);
  }
}
}  // namespace

void b6311_(int32_t npolD, int32_t npolH, int32_t diffuse, int32_t /*pure_d*/, int32_t /*sonly*/, int32_t natoms,
            const int32_t* z, int32_t& nshell, int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX) {
  Appender out{nshell, shell_info, nprim, EXX, CXX};
  for (int32_t a = 1; a <= natoms; ++a) {
    const int32_t Z = z[a - 1];
    if (Z < 1 || (Z >= 19 && Z <= 30) || Z > 36)
      not_available("  ***ERROR*** 6-311G basis set not available for atomic number " + ov::fmt::I(Z, 2));
    out.atom = a;
    // The cursor is made anew for each atom and captured by reference below, so consecutive calls
    // continue where the last one stopped. The pure mark 1 turns an sp shell into p only and makes
    // d shells five-function, whatever the caller's pure_d.
    Records r{ov::basis::data::b6311_records[Z - 1]};
    auto s = [&](int32_t n) { out.whole(kS, 0, r.take(n)); };
    auto sp = [&](int32_t n) { out.whole(kSP, 0, r.take(n)); };
    auto p = [&](int32_t n) { out.whole(kSP, 1, r.take(n)); };
    auto d = [&](int32_t n) { out.whole(kD, 1, r.take(n)); };

    if (Z <= 2) {
      s(3), s(1), s(1);
    } else if (Z <= 10) {
      s(6), sp(3), sp(1), sp(1);
    } else if (Z <= 18) {
      s(6), s(3), s(1), s(1), s(1), s(1);
      p(Z <= 16 ? 4 : 5), p(2), p(1), p(1), p(1);
    } else {
      // These calls use 15 s, 13 p and 5 d primitives, 33 in all, which is exactly the
      // kRecords6311 length of a row.
      s(6), s(3);
      for (int k = 0; k < 6; ++k) s(1);
      p(3), p(3), p(3);
      for (int k = 0; k < 4; ++k) p(1);
      d(4), d(1);
      ov::out::write_line(ov::fmt::FreeLine().text("DEBUG: not complete polarization").str());
    }

    // Helium takes hydrogen's diffuse shell.
    out.polbas(Z <= 2 ? 1 : Z, diffuse, 0, 0, 0);
    if (Z <= 2) polarization_sets(out, kSP, npolH, static_cast<double>(kPolarization6311[Z - 1]));
    else polarization_sets(out, kD, npolD, static_cast<double>(kPolarization6311[Z - 1]));
  }
}
