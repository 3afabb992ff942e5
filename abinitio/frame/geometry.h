// Small routines on atomic coordinates: unit conversion, the too-close check,
// dummy-atom removal, centring and rotating, and 3-vector operations.
//
// Coordinates are 3 doubles per atom (x, y, z of atom 1, then atom 2, ...), a
// 3 x n matrix in column order; bohr inside the engine, Angstrom in the input
// and the printed tables.  3 x 3 matrices are column order too.
#pragma once

#include <cstdint>

inline constexpr double kBohrToAngstrom = 0.529177249;
inline constexpr double kAngstromToBohr = 1.8897259885789233;  // nearest double to 1/0.529177249

// v(1..m) *= 0.529177249; m counts values (3 x atoms).
void cvttoan_(int32_t m, double* v);
// xyz(3n) *= 1.8897259885789233; n counts atoms.
void cvttoau_(int32_t n, double* xyz);
// bad = 1 when some pair is closer than 0.4 (the caller's units); each such
// pair is reported.
void chkdist_(int32_t n, const double* xyz, int32_t& bad);
// Copies the atoms with Z != 0 into Zk, xyzk; map(i) = new number or -1,
// filled only when map(1) is 0 on entry.
void elimd_(int32_t n, const int32_t* Z, const double* xyz, int32_t& nk, int32_t* Zk, double* xyzk,
            int32_t* map);
// Centres xyz in place (unweighted mean) and writes xyzn(:, a) = U xyz(:, a).
void trnz_(int32_t n, const int32_t* Z, const double* U, double* xyz, double* xyzn);
// Moves the atoms to their unweighted centre; centre receives it.  The second
// argument is not read.
void center_(int32_t n, const int32_t* Z, double* xyz, double* centre);
double dtprod_(const double* a, const double* b);
// c = a x b; c must not alias a or b.
void vecmul_(const double* a, const double* b, double* c);
// v /= |v|, ok = 1; ok = -1 and v unchanged when |v| < 1e-14.
void nrmlze_(double* v, int32_t& ok);
// Rotation by theta about the unit axis a (right-handed), column order.
void rotmat_(double* R, double theta, const double* a);
// 32-bit integers per 8-byte word of a real work array.
int32_t iperf_();
