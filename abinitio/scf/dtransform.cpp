#include "abinitio/scf/dtransform.h"

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/cntrct.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/scf/bookkeeping.h"

using ov::mat::Sq;
using ov::basis::shell;

namespace {
constexpr int32_t kUnsupportedShellType = 3;
// The system's 14-digit value of sqrt(3)/2, not the full double.
constexpr double kHalfSqrt3 = 0.86602540378444;
}  // namespace

void getpt_(const int32_t& nshell, const int32_t& nbf, const int32_t& ncart,
            const int32_t* shell_info, const int32_t* first, const int32_t* firstcart, double* T) {
  for (int64_t w = 0; w < static_cast<int64_t>(nbf) * ncart; ++w) T[w] = 0.0;
  const Sq t{T, nbf};
  for (int32_t s = 1; s <= nshell; ++s) {
    const auto sh = shell(shell_info, s);
    const int32_t type = sh.type();
    if (type < 0 || type > 2) ovexit_(kUnsupportedShellType);
    const int32_t r = first[s - 1] - 1;      // rows r+1 ..
    const int32_t c = firstcart[s - 1] - 1;  // columns c+1 ..
    if (!sh.pure() || type == 0) {
      const int32_t m = type == 0 ? 1 : type == 1 ? 4 : 6;
      for (int32_t i = 1; i <= m; ++i) t(r + i, c + i) = 1.0;
    } else if (type == 1) {
      for (int32_t i = 1; i <= 3; ++i) t(r + i, c + 1 + i) = 1.0;  // x, y, z; s dropped
    } else {
      t(r + 1, c + 1) = -0.5;
      t(r + 1, c + 2) = -0.5;
      t(r + 1, c + 3) = 1.0;
      t(r + 2, c + 1) = kHalfSqrt3;
      t(r + 2, c + 2) = -kHalfSqrt3;
      t(r + 3, c + 4) = 1.0;
      t(r + 4, c + 5) = 1.0;
      t(r + 5, c + 6) = 1.0;
    }
  }
}

void ptocm_(const int32_t& nbf, const int32_t& ncart, const double* T, double* W, double* S,
            double* R, double* M) {
  expand_(nbf, M, S);
  const Sq t{T, nbf};
  const Sq s{S, nbf};
  const Sq w{W, nbf};
  // W = S T, column by column: column f of W gathers the columns h of S.
  for (int32_t f = 1; f <= ncart; ++f) {
    for (int32_t i = 1; i <= nbf; ++i) w(i, f) = 0.0;
    for (int32_t h = 1; h <= nbf; ++h) {
      const double th = t(h, f);
      for (int32_t i = 1; i <= nbf; ++i) w(i, f) += th * s(i, h);
    }
  }
  // R = T^T W; S is no longer read, so R may share its storage.
  const Sq r{R, ncart};
  for (int32_t o = 1; o <= ncart; ++o)
    for (int32_t l = 1; l <= ncart; ++l) {
      double sum = 0.0;
      for (int32_t i = 1; i <= nbf; ++i) sum += t(i, l) * w(i, o);
      r(l, o) = sum;
    }
  cntrct_(ncart, R, M);
}

void ctopm_(const int32_t& nbf, const int32_t& ncart, const double* T, double* W, double* R,
            double* S, double* M) {
  expand_(ncart, M, S);
  const Sq t{T, nbf};
  const Sq s{S, ncart};
  const Sq w{W, nbf};
  // W = T S.
  for (int32_t m = 1; m <= ncart; ++m) {
    for (int32_t i = 1; i <= nbf; ++i) w(i, m) = 0.0;
    for (int32_t c = 1; c <= ncart; ++c) {
      const double scm = s(c, m);
      for (int32_t i = 1; i <= nbf; ++i) w(i, m) += t(i, c) * scm;
    }
  }
  // R = W T^T; S is no longer read, so R may share its storage.
  const Sq r{R, nbf};
  for (int32_t h = 1; h <= nbf; ++h)
    for (int32_t i = 1; i <= nbf; ++i) {
      double sum = 0.0;
      for (int32_t m = 1; m <= ncart; ++m) sum += w(i, m) * t(h, m);
      r(i, h) = sum;
    }
  cntrct_(nbf, R, M);
}
