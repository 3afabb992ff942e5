// Rys roots and weights of the attraction derivatives: Everett interpolation
// in tables built from the committed samples below Xmax(n), the Hermite
// large-argument forms at and above it.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "abinitio/basis/tables.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/frame/exit.h"
#include "abinitio/intbase/rysdata.h"
#include "utils/output.h"

namespace {

constexpr int32_t kXmax[6] = {0, 33, 40, 47, 53, 60};
constexpr int32_t kMaxEntries = 1206 - 4;
constexpr int32_t kBlock = 512;
constexpr double kQuarterPi = 0.785398163397448;

// Squared positive roots of H_2n and the Gauss-Hermite weights of roots 2..n
// over sqrt(pi)/2.
constexpr double kH[6][5] = {
    {},
    {0.5},
    {0.275255128608411, 2.72474487139158},
    {0.190163509193487, 1.78449274854325, 5.52534374226326},
    {0.145303521503316, 1.33909728812636, 3.92696350135829, 8.58863568901199},
    {0.117581320211778, 1.0745620124369, 3.08593744371754, 6.41472973366203, 11.8071894899717}};
constexpr double kOmega[6][5] = {
    {},
    {},
    {0.0, 0.0917517095361369},
    {0.0, 0.177231492083829, 0.00511156880411248},
    {0.0, 0.234479815323517, 0.0192704402415764, 0.000225229076750736},
    {0.0, 0.270967405960535, 0.0382231610015404, 0.00151614186862443, 8.62130526143657e-06}};

// Triple (A, B, C) of root vector i (kind 0) or weight vector i (kind 1) of n.
struct Triple {
  double a[kMaxEntries], b[kMaxEntries], c[kMaxEntries];
};
Triple g_tables[6][5][2];
bool g_built = false;
int32_t g_table_list[kBlock], g_asym_list[kBlock];

const double* samples(int32_t n) {
  static const double* const kData[6] = {nullptr, rysdata1, rysdata2, rysdata3, rysdata4, rysdata5};
  return kData[n];
}

}  // namespace

void vrysinitg_() {
  for (int32_t n = 1; n <= 5; ++n) {
    const int32_t len = kRysSamples[static_cast<size_t>(n)];
    for (int32_t i = 0; i < n; ++i)
      for (int32_t kind = 0; kind < 2; ++kind) {
        Triple& t = g_tables[n][i][kind];
        evtab_(len, t.a, t.b, t.c, samples(n) + static_cast<int64_t>(kind * n + i) * len);
      }
  }
  g_built = true;
}

void rysg_(int32_t npts, const double* x, double* roots, double* weights, int32_t nroots) {
  if (!g_built) {
    ov::out::write_line("");
    ov::out::write_line("  Rys tables of the one-electron derivatives used before they were built");
    ov::out::write_line("");
    ovexit_(1);
  }
  // Leaving the outputs untouched would give a silently wrong gradient.
  if (nroots < 1 || nroots > 5) {
    std::fprintf(stderr, "rysg_: %d roots outside 1-5\n", nroots);
    std::abort();
  }
  const double xmax = kXmax[nroots];
  for (int32_t start = 0; start < npts; start += kBlock) {
    const int32_t end = start + kBlock < npts ? start + kBlock : npts;
    int32_t ntab = 0, nasym = 0;
    for (int32_t k = start; k < end; ++k) {
      // Only a finite argument inside the table range becomes an index.
      if (x[k] >= 0.0 && x[k] < xmax)
        g_table_list[ntab++] = k;
      else
        g_asym_list[nasym++] = k;
    }
    for (int32_t t = 0; t < ntab; ++t) {
      const int32_t k = g_table_list[t];
      const double s = 20.0 * x[k];
      const int32_t m = static_cast<int32_t>(s);
      const double p = s - m, e = p * (p - 1.0) * (p - 2.0), f = (p + 1.0) * p * (p - 1.0);
      for (int32_t i = 0; i < nroots; ++i) {
        const Triple& r = g_tables[nroots][i][0];
        const Triple& w = g_tables[nroots][i][1];
        roots[5 * k + i] = r.a[m] + p * r.b[m] - e * r.c[m] + f * r.c[m + 1];
        weights[5 * k + i] = w.a[m] + p * w.b[m] - e * w.c[m] + f * w.c[m + 1];
      }
    }
    for (int32_t t = 0; t < nasym; ++t) {
      const int32_t k = g_asym_list[t];
      const double r = 1.0 / x[k];
      const double w = std::sqrt(r * kQuarterPi);
      double rest = 0.0;
      for (int32_t i = 0; i < nroots; ++i) roots[5 * k + i] = kH[nroots][i] * r;
      for (int32_t i = 1; i < nroots; ++i) {
        weights[5 * k + i] = kOmega[nroots][i] * w;
        rest += weights[5 * k + i];
      }
      weights[5 * k] = w - rest;
    }
  }
}
