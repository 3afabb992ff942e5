/*
 * Grows a basis by appending shells to arrays the caller owns, with two running counts marking the
 * next free shell and primitive. Diffuse and polarisation functions are built from the exponent
 * tables as one-primitive shells and pass through the same append routine, so capacity checks and
 * record layout sit in one place. The limits are read from the global maxorbs, which must be set
 * before the first append. Shells are stored in call order, an atom's diffuse shell ahead of its
 * polarisation shells.
 */
#include "abinitio/basis/shells.h"

#include <string>

#include "abinitio/frame/exit.h"
#include "utils/format.h"
#include "utils/output.h"

#include "abinitio/basis/basis.h"

namespace ov::basis {

namespace {
// Diffuse exponents of H-Ar (index Z-1); He, Ne and Ar have none.  The
// engine's own single-precision values.
constexpr float kDiffuse[18] = {0.036f,  0.0f,    0.0074f, 0.0207f, 0.0315f, 0.0438f,
                                0.0639f, 0.0845f, 0.1076f, 0.0f,    0.0076f, 0.0146f,
                                0.0318f, 0.0331f, 0.0348f, 0.0405f, 0.0483f, 0.0f};

// Polarisation exponents t of H-Xe (index Z-1); the transition metals Sc-Zn
// and Y-Cd have none.
constexpr float kPolarization[54] = {
    1.1f,   1.1f,   0.2f,   0.4f,   0.6f,   0.8f,   0.8f,   0.8f,   0.8f,   0.8f,   // H-Ne
    0.175f, 0.175f, 0.325f, 0.45f,  0.55f,  0.65f,  0.75f,  0.85f,                  // Na-Ar
    0.1f,   0.1f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   // K-Ni
    0.0f,   0.0f,   0.207f, 0.246f, 0.293f, 0.338f, 0.389f, 0.443f,                 // Cu-Kr
    0.11f,  0.11f,  0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   // Rb-Pd
    0.0f,   0.0f,   0.16f,  0.183f, 0.211f, 0.237f, 0.266f, 0.297f};                // Ag-Xe

void blank() { ov::out::write_line(""); }

// Exponent multipliers of 1, 2 or 3 polarisation sets: t; t/2, 2t; t/4, t, 4t.
int split_factors(int32_t npol, double* f) {
  switch (npol) {
    case 1: f[0] = 1.0; return 1;
    case 2: f[0] = 0.5; f[1] = 2.0; return 2;
    case 3: f[0] = 0.25; f[1] = 1.0; f[2] = 4.0; return 3;
    // f stays unset here; the zero count keeps the callers' loops from reading it.
    default: return 0;
  }
}
}  // namespace

double diffuse_exponent(int32_t z) { return z >= 1 && z <= 18 ? static_cast<double>(kDiffuse[z - 1]) : 0.0; }

double polarization_exponent(int32_t z) {
  return z >= 1 && z <= 54 ? static_cast<double>(kPolarization[z - 1]) : 0.0;
}

void stop_shell_overflow(int64_t stored, int64_t limit) {
  blank();
  ov::out::write_line("  Maximum number of shells exceeded.  Want " + ov::fmt::I(stored, 5) + " but found " +
                      ov::fmt::I(limit, 5));
  blank();
  ovexit_(86);
}

void stop_primitive_overflow(int64_t asked) {
  blank();
  ov::out::write_line("  Maximum number of gaussians exceeded -" + ov::fmt::I(asked, 5));
  blank();
  ovexit_(87);
}

}  // namespace ov::basis

void setinf_(int32_t type, int32_t atom, int32_t pure, double scale, int32_t n, const double* e,
             const double* cs, const double* cp, const double* cd, const double* /*cf*/, int32_t& nshell,
             int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX) {
  // Checked before anything is stored, so the arrays never grow past the limits.
  if (nshell >= maxorbs.at(1)) ov::basis::stop_shell_overflow(nshell, maxorbs.at(1));
  // Summed in 64 bits, so a large n cannot wrap past the test; filling the arrays exactly is
  // allowed.
  if (static_cast<int64_t>(nprim) + n > maxorbs.at(2)) ov::basis::stop_primitive_overflow(static_cast<int64_t>(nprim) + n);

  for (int32_t k = 0; k < n; ++k) {
    double* c = CXX + 4 * (static_cast<int64_t>(nprim) + k);
    // Clears all four slots first, since the switch sets only those the type uses.
    c[0] = c[1] = c[2] = c[3] = 0.0;
    EXX[nprim + k] = scale * e[k] * scale;
    switch (type) {
      case 0: c[0] = cs[k]; break;
      case 1:
        // A p-only shell leaves the s slot at zero and never reads cs.
        if (pure == 0) c[0] = cs[k];
        c[1] = cp[k];
        break;
      case 2: c[2] = cd[k]; break;
      default: break;
    }
  }
  int32_t* rec = shell_info + 5 * static_cast<int64_t>(nshell);
  rec[0] = type;
  rec[1] = n;
  // The first primitive is recorded 1-based: with nprim = 6 and n = 3 this stores 7, and nprim
  // then becomes 9. The counts must therefore advance last.
  rec[2] = nprim + 1;
  rec[3] = atom;
  rec[4] = pure;
  nshell += 1;
  nprim += n;
}

void polbas_(int32_t z, int32_t atom, int32_t diffuse, int32_t npolH, int32_t npolD, int32_t pure,
             int32_t& nshell, int32_t* shell_info, int32_t& nprim, double* EXX, double* CXX) {
  const double one = 1.0;
  const double zero = 0.0;
  if (diffuse != 0 && z >= 1 && z <= 18 && z != 2 && z != 10 && z != 18) {
    const double a = ov::basis::diffuse_exponent(z);
    if (z == 1) {
      // Hydrogen gets its diffuse s shell at level 2 only, while the heavier atoms below get an sp
      // shell at any nonzero level.
      if (diffuse == 2) setinf_(0, atom, 0, 1.0, 1, &a, &one, nullptr, nullptr, nullptr, nshell, shell_info, nprim, EXX, CXX);
    } else {
      setinf_(1, atom, 0, 1.0, 1, &a, &one, &one, nullptr, nullptr, nshell, shell_info, nprim, EXX, CXX);
    }
  }
  double f[3];
  if (z >= 1 && z <= 2) {
    const int m = ov::basis::split_factors(npolH, f);
    const double t = ov::basis::polarization_exponent(z);
    for (int k = 0; k < m; ++k) {
      const double a = t * f[k];
      // The pure mark 1 makes this shell p only, whatever pure the caller gave for the d shells.
      setinf_(1, atom, 1, 1.0, 1, &a, &zero, &one, nullptr, nullptr, nshell, shell_info, nprim, EXX, CXX);
    }
  }
  if (z >= 3) {
    const int m = ov::basis::split_factors(npolD, f);
    const double t = ov::basis::polarization_exponent(z);
    // Oxygen with npolD = 2 has t = 0.8, giving two d shells with exponents of about 0.4 and 1.6.
    for (int k = 0; k < m; ++k) {
      const double a = t * f[k];
      setinf_(2, atom, pure, 1.0, 1, &a, nullptr, nullptr, &one, nullptr, nshell, shell_info, nprim, EXX, CXX);
    }
  }
}
