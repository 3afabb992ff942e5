// Parameter table of the extended-Hueckel guess (guess_table.cpp): one array
// per minimal-basis orbital, element kFirst<orbital> first.
#pragma once

namespace ov::scf::huckel_table {

inline constexpr int kLastZ = 54;
inline constexpr int kFirst1s = 1, kFirst2 = 3, kFirst3sp = 11, kFirst3d = 21, kFirst4sp = 19,
                     kFirst5sp = 37, kFirst4d = 39;

extern const double k1s[54];
extern const double k2s[52];
extern const double k2p[52];
extern const double k3s[44];
extern const double k3p[44];
extern const double k3d[34];
extern const double k4s[36];
extern const double k4p[36];
extern const double k5s[18];
extern const double k5p[18];
extern const double k4d[16];

}  // namespace ov::scf::huckel_table
