// rysgen: writes the Rys root and weight samples rysdata1.cpp .. rysdata5.cpp
// that abinitio/intbase/ compiles in.
//
//     rysgen OUTPUT_DIR
//
// For n = 1..5 roots and T_i = -0.1 + 0.05 (i - 1) = (i - 3)/20, i = 1..M_n
// (M_n = 666, 806, 946, 1066, 1206), the n-point Gauss rule of the weight
// exp(-T t^2) on 0 <= t <= 1 in the variable x = t^2: roots x_k and weights
// w_k with sum_k w_k x_k^m = F_m(T) for m < 2n.  Everything is computed in
// __float128:
//   1. moments F_m(T), m < 2n, by the series
//      F_m(T) = exp(-T) sum_i (2T)^i / ((2m+1)(2m+3)...(2m+2i+1));
//   2. the three-term recurrence of the monic orthogonal polynomials from the
//      moments by the Chebyshev algorithm (Gautschi, Orthogonal Polynomials:
//      Computation and Approximation, 2004, sec. 2.1);
//   3. the eigenvalues of the Jacobi matrix by Sturm-sequence bisection and
//      Newton polishing, the weights as Christoffel numbers
//      w_k = 1 / sum_j p_j(x_k)^2 / (beta_0 ... beta_j).
// Each value is written with 13 significant digits.  Before a file is written
// every sample is checked: the roots ascend inside (0, 1), the weights are
// positive, the rule reproduces every moment within 1e-24 relative, and the
// written values do so within what their rounding allows.  Each written x and
// w is off by at most 5e-13 relative, so with positive terms sum w x^m is off
// by at most (m + 1) 5e-13; past m = 1 that bound is above 1e-12, and rounding
// alone does reach 1.02e-12 (n = 2, T = 16.55, m = 3).  Any failure stops the
// program before that file is opened.
//
// Not run by the build; a CTest test checks that a fresh run reproduces the
// committed files byte for byte.
#include <quadmath.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using quad = __float128;

constexpr int kMaxRoots = 5;
constexpr int kPoints[kMaxRoots + 1] = {0, 666, 806, 946, 1066, 1206};
// Moments of the rule before rounding.
constexpr double kRuleTolerance = 1e-24;
// Relative rounding error of a value written with 13 significant digits.
constexpr double kRounding = 5e-13;

// Boys function F_m(T) by its series; all terms are positive for T > 0, and
// for the two negative grid points |2T| <= 0.2 makes them shrink at once.
quad boys_series(int m, quad T) {
  quad term = 1.0Q / (2 * m + 1);
  quad sum = term;
  for (int i = 1; i < 100000; ++i) {
    term *= 2 * T / (2 * m + 2 * i + 1);
    sum += term;
    if (fabsq(term) < 1e-40Q * fabsq(sum)) break;
  }
  return expq(-T) * sum;
}

struct Rule {
  quad x[kMaxRoots];
  quad w[kMaxRoots];
};

// Monic recurrence p_{k+1} = (x - alpha_k) p_k - beta_k p_{k-1} from the
// ordinary moments mu[0 .. 2n-1]; beta_0 = mu_0.
void chebyshev(int n, const quad* mu, quad* alpha, quad* beta) {
  std::vector<quad> prev(2 * n, 0), cur(mu, mu + 2 * n), next(2 * n, 0);
  alpha[0] = mu[1] / mu[0];
  beta[0] = mu[0];
  for (int k = 1; k < n; ++k) {
    for (int l = k; l <= 2 * n - k - 1; ++l) next[l] = cur[l + 1] - alpha[k - 1] * cur[l] - beta[k - 1] * prev[l];
    alpha[k] = next[k + 1] / next[k] - cur[k] / cur[k - 1];
    beta[k] = next[k] / cur[k - 1];
    prev = cur;
    cur = next;
  }
}

// Number of eigenvalues of the Jacobi matrix below x (Sturm count).
int eigenvalues_below(int n, const quad* alpha, const quad* beta, quad x) {
  int count = 0;
  quad q = 1;
  for (int k = 0; k < n; ++k) {
    q = (alpha[k] - x) - (k > 0 ? beta[k] / q : 0);
    if (q == 0) q = 1e-60Q;
    if (q < 0) ++count;
  }
  return count;
}

// p_0 .. p_n at x and the derivative of p_n.
void polynomials(int n, const quad* alpha, const quad* beta, quad x, quad* p, quad& dpn) {
  quad dprev = 0, d = 0;
  p[0] = 1;
  quad pm1 = 0;
  for (int k = 0; k < n; ++k) {
    const quad pk1 = (x - alpha[k]) * p[k] - (k > 0 ? beta[k] * pm1 : 0);
    const quad dk1 = p[k] + (x - alpha[k]) * d - (k > 0 ? beta[k] * dprev : 0);
    pm1 = p[k];
    dprev = d;
    d = dk1;
    p[k + 1] = pk1;
  }
  dpn = d;
}

Rule gauss_rule(int n, quad T) {
  quad mu[2 * kMaxRoots], alpha[kMaxRoots], beta[kMaxRoots];
  for (int m = 0; m < 2 * n; ++m) mu[m] = boys_series(m, T);
  chebyshev(n, mu, alpha, beta);

  Rule r{};
  for (int k = 0; k < n; ++k) {
    // The k-th eigenvalue lies in (0, 1), the support of the weight.
    quad lo = 0, hi = 1;
    for (int it = 0; it < 200 && hi - lo > 1e-34Q * hi; ++it) {
      const quad mid = 0.5Q * (lo + hi);
      if (eigenvalues_below(n, alpha, beta, mid) > k)
        hi = mid;
      else
        lo = mid;
    }
    quad x = 0.5Q * (lo + hi);
    quad p[kMaxRoots + 1], dpn;
    for (int it = 0; it < 3; ++it) {
      polynomials(n, alpha, beta, x, p, dpn);
      if (dpn != 0) x -= p[n] / dpn;
    }
    polynomials(n, alpha, beta, x, p, dpn);
    quad norm = beta[0], sum = 0;
    for (int j = 0; j < n; ++j) {
      if (j > 0) norm *= beta[j];
      sum += p[j] * p[j] / norm;
    }
    r.x[k] = x;
    r.w[k] = 1 / sum;
  }
  return r;
}

std::string thirteen_digits(quad v) {
  char buf[64];
  quadmath_snprintf(buf, sizeof buf, "%.12Qe", v);
  return buf;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "rysgen: %s\n", what.c_str());
  std::exit(1);
}

std::string where(int n, int i, int m) {
  return "n = " + std::to_string(n) + ", point " + std::to_string(i) + (m >= 0 ? ", m = " + std::to_string(m) : "");
}

// Relative miss of sum_k w_k x_k^m against F_m(T).
quad moment_error(int n, const quad* x, const quad* w, int m, quad T) {
  quad sum = 0;
  for (int k = 0; k < n; ++k) sum += w[k] * powq(x[k], m);
  const quad f = boys_series(m, T);
  return fabsq(sum - f) / fabsq(f);
}

// The rule and its written values must be a Gauss rule of F_0 .. F_{2n-1}.
void check_sample(int n, int i, quad T, const Rule& r, const std::vector<std::string>& xs,
                  const std::vector<std::string>& ws) {
  for (int m = 0; m < 2 * n; ++m) {
    const quad e = moment_error(n, r.x, r.w, m, T);
    if (!(e <= kRuleTolerance)) fail(where(n, i, m) + ": the rule misses F_m by " + thirteen_digits(e));
  }
  quad x[kMaxRoots], w[kMaxRoots];
  for (int k = 0; k < n; ++k) {
    x[k] = strtoflt128(xs[k].c_str(), nullptr);
    w[k] = strtoflt128(ws[k].c_str(), nullptr);
    if (!(x[k] > 0 && x[k] < 1) || (k > 0 && !(x[k] > x[k - 1])) || !(w[k] > 0))
      fail(where(n, i, -1) + ": roots or weights out of order");
  }
  for (int m = 0; m < 2 * n; ++m) {
    const quad e = moment_error(n, x, w, m, T);
    if (!(e <= (m + 1) * kRounding)) fail(where(n, i, m) + ": the written values miss F_m by " + thirteen_digits(e));
  }
}

void write_block(const std::string& dir, int n) {
  const int M = kPoints[n];
  // series[s][i]: s < n roots, s >= n weights.
  std::vector<std::vector<std::string>> series(2 * n, std::vector<std::string>(M));
  for (int i = 1; i <= M; ++i) {
    const quad T = static_cast<quad>(i - 3) / 20;
    const Rule r = gauss_rule(n, T);
    std::vector<std::string> xs(n), ws(n);
    for (int k = 0; k < n; ++k) {
      xs[k] = thirteen_digits(r.x[k]);
      ws[k] = thirteen_digits(r.w[k]);
      series[k][i - 1] = xs[k];
      series[n + k][i - 1] = ws[k];
    }
    check_sample(n, i, T, r, xs, ws);
  }

  const std::string name = "rysdata" + std::to_string(n);
  const std::string path = dir + "/" + name + ".cpp";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) fail("cannot write " + path);
  std::fprintf(f, "// Generated by tools/rysgen (no input: Gauss rules from the Boys series in __float128).\n");
  std::fprintf(f, "// Generated, do not edit.\n//\n");
  std::fprintf(f, "// %s: %d root series (root 1 first) then %d weight series, %d values each,\n", name.c_str(), n, n,
               M);
  std::fprintf(f, "// at T = -0.1 + 0.05 (i - 1), i = 1..%d; 13 significant digits.\n", M);
  std::fprintf(f, "#include \"abinitio/intbase/rysdata.h\"\n\n");
  std::fprintf(f, "const double %s[%d] = {\n", name.c_str(), 2 * n * M);
  for (int s = 0; s < 2 * n; ++s) {
    std::fprintf(f, "    // %s %d\n", s < n ? "root" : "weight", s < n ? s + 1 : s - n + 1);
    for (int i = 0; i < M; ++i) {
      std::fprintf(f, "%s%s,", i % 4 == 0 ? "    " : " ", series[s][i].c_str());
      if (i % 4 == 3 || i == M - 1) std::fprintf(f, "\n");
    }
  }
  std::fprintf(f, "};\n");
  if (std::fclose(f) != 0) fail("error writing " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rysgen OUTPUT_DIR\n");
    return 2;
  }
  for (int n = 1; n <= kMaxRoots; ++n) write_block(argv[1], n);
  return 0;
}
