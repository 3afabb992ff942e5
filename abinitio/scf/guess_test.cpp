/*
 * Tests the starting-orbital routines through their C-style interfaces, each with small inputs
 * whose answer is known in closed form, from the parameter table or as an exact text. The core and
 * Hueckel cases choose an overlap and a matching orthogonaliser, run the guess, and compare
 * energies, coefficients or the matrix rebuilt from them. Signs and order of eigenvectors are not
 * compared directly, because the eigensolver may choose them freely. The refusal tests run the
 * call under an exit trap and check the exit code with the printed line. Matrices are stored in
 * column order and overlaps as packed lower triangles.
 */
#include "abinitio/scf/guess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/scfeig.h"
#include "abinitio/scf/test_helpers.h"
#include "utils/output.h"
#include "utils/test_support.h"

using scf_testing::exit_code_of;

namespace {

using Square = std::vector<double>;

// With a unit overlap this is a valid orthogonaliser, since X^T S X = 1 then holds for X = 1.
Square identity(int n) {
  Square m(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) m[i + n * i] = 1.0;
  return m;
}

std::vector<double> unit_overlap(int n) {
  std::vector<double> s(static_cast<size_t>(n) * (n + 1) / 2, 0.0);
  // The diagonal element of row i closes that row of the packed triangle: i = 1, 2, 3 gives the
  // offsets 0, 2, 5.
  for (int i = 1; i <= n; ++i) s[i * (i + 1) / 2 - 1] = 1.0;
  return s;
}

// Result of one Hueckel run: orbitals by column, their energies, and whatever was printed during
// the call.
struct Guess {
  Square C;
  std::vector<double> E;
  std::string text;
  // The matrix that was diagonalised, C diag(E) C^T: with S = 1 and X = 1
  // the orbitals are orthonormal and this is the guess matrix itself.
  double matrix(int i, int j) const {  // 1-based
    const int n = static_cast<int>(E.size());
    double s = 0.0;
    // Column k of C starts at offset n * k. The sum does not change when a column flips its sign
    // or when columns of equal energy are rotated among themselves, so elements can be compared
    // although the eigenvectors are not unique.
    for (int k = 0; k < n; ++k) s += C[(i - 1) + n * k] * E[k] * C[(j - 1) + n * k];
    return s;
  }
};

// Runs huckel_ with symmetry flag 0, hence one diagonalisation over the whole basis. The
// representation data still describe a consistent single block of 1 * n functions. S must be
// packed for n functions and X must orthogonalise it.
Guess huckel(const std::vector<int32_t>& ian, int32_t n, int32_t flag, const std::vector<double>& S,
             const Square& X, int32_t print = 0) {
  ov::testing::ExitTrap trap;  // an unexpected end fails the test instead of the run
  OVSetExitCB(AbInitioExit);
  ov::testing::CapturedOutput out;
  Guess g;
  g.C.assign(static_cast<size_t>(n) * n, 0.0);
  g.E.assign(n, 0.0);
  Square W(g.C.size()), W2(g.C.size());
  const int32_t one = 1, natoms = static_cast<int32_t>(ian.size());
  huckel_(natoms, ian.data(), n, flag, S.data(), X.data(), W.data(), g.C.data(), g.E.data(), 0, 1,
          &one, &n, W2.data(), print);
  g.text = out.text();
  return g;
}

// H2/STO-3G at 1.4 bohr, textbook overlap and core Hamiltonian (Szabo and
// Ostlund, section 3.5.2).
constexpr double kS12 = 0.6593, kH11 = -1.1204, kH12 = -0.9584;

// Symmetric orthogonaliser of [[1, s], [s, 1]]: (1 +- s)^(-1/2) on (1, +-1)/sqrt 2.
Square h2_x() {
  // With s = 0.6593, a = 0.7763 and b = 1.7132, so the diagonal is 1.2448 and the off-diagonal
  // -0.4685. The matrix is symmetric, so column order and row order give the same list.
  const double a = 1.0 / std::sqrt(1.0 + kS12), b = 1.0 / std::sqrt(1.0 - kS12);
  return {0.5 * (a + b), 0.5 * (a - b), 0.5 * (a - b), 0.5 * (a + b)};
}

}  // namespace

// The expected energies are -2.0788 / 1.6593 = -1.2528 and -0.1620 / 0.3407 = -0.4755, already in
// ascending order. Print level 1 must stay silent and level 2 must give the header.
TEST(scf_guess, CoreGuessOfH2IsSigmaGAndSigmaU) {
  // The orbitals are fixed by symmetry; their energies are (H11 +- H12)/(1 +- S).
  const std::vector<double> H = {kH11, kH12, kH11};
  const Square X = h2_x();
  for (int32_t print : {1, 2}) {
    ov::testing::CapturedOutput out;
    Square C(4), W(4), W2(4);
    std::vector<double> E(2);
    const int32_t one = 1, two = 2;
    corguess_(2, H.data(), X.data(), C.data(), E.data(), W.data(), 0, 1, &one, &two, W2.data(), print);
    EXPECT_NEAR(E[0], (kH11 + kH12) / (1 + kS12), 1e-12);
    EXPECT_NEAR(E[1], (kH11 - kH12) / (1 - kS12), 1e-12);
    // Only the magnitude of the first coefficient is fixed, as an eigenvector may come out with
    // either sign. The second coefficient is then compared with the first: equal in the lower
    // orbital, opposite in the upper one.
    EXPECT_NEAR(std::fabs(C[0]), 1.0 / std::sqrt(2.0 * (1 + kS12)), 1e-12);
    EXPECT_NEAR(C[1], C[0], 1e-12);
    EXPECT_NEAR(std::fabs(C[2]), 1.0 / std::sqrt(2.0 * (1 - kS12)), 1e-12);
    EXPECT_NEAR(C[3], -C[2], 1e-12);
    EXPECT_EQ(out.text(), print > 1 ? "\n  Core Guess\n" : "");
  }
}

// Since C^T S C = 1, the equation M C = S C diag(E) turns into M = S C diag(E) C^T S, which holds
// for non-orthogonal functions as well. For LiH the element (2, 1) is 0.875 (-0.3 - 2.88) 0.02 =
// -0.05565.
TEST(scf_guess, HueckelMatrixWithOverlap) {
  // Off-diagonal 0.875 (e_i + e_j) S_ij: -0.945 S12 for H2.  With the
  // S-orthonormal orbitals of the guess, S C diag(E) C^T S gives back the
  // matrix that was diagonalised.
  struct Case {
    const char* what;
    std::vector<int32_t> ian;
    std::vector<double> e;  // table energies in function order
  };
  // The function order is atom by atom, and 1s, 2s, 2p within an atom: lithium fills functions 1
  // to 5 and hydrogen is function 6.
  const Case cases[] = {
      {"H2", {1, 1}, {-0.54, -0.54}},
      {"LiH", {3, 1}, {-2.88, -0.3, -0.1, -0.1, -0.1, -0.54}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.e.size());
    // An overlap-like matrix: unit diagonal, 0.6593 for H2, small couplings.
    std::vector<double> S(n * (n + 1) / 2);
    Square Sq(n * n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) {
        // The LiH couplings run through -0.08, -0.03, 0.02, 0.07 and 0.12, small enough beside the
        // unit diagonal to keep the matrix positive definite. The formula is not symmetric in i
        // and j, so it is evaluated for j <= i only and mirrored into Sq.
        const double v = i == j ? 1.0 : (n == 2 ? kS12 : 0.05 * ((i * 7 + j * 3) % 5) - 0.08);
        S[i * (i - 1) / 2 + j - 1] = v;
        Sq[(i - 1) + n * (j - 1)] = Sq[(j - 1) + n * (i - 1)] = v;
      }
    Square X(n * n), U(n * n);
    std::vector<double> ev(n);
    int32_t lindep = -1;
    formv_(n, S.data(), X.data(), U.data(), ev.data(), lindep);
    // lindep starts at -1, so a value that was never set fails here too. The test stops at once
    // because the comparison below needs a usable X.
    ASSERT_EQ(lindep, 0);
    const Guess g = huckel(c.ian, n, 0, S, X);
    // M = S C diag(E) C^T S.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        double m = 0.0;
        for (int a = 1; a <= n; ++a)
          for (int b = 1; b <= n; ++b) m += Sq[(i - 1) + n * (a - 1)] * g.matrix(a, b) * Sq[(b - 1) + n * (j - 1)];
        const double want = i == j ? c.e[i - 1] : 0.875 * (c.e[i - 1] + c.e[j - 1]) * Sq[(i - 1) + n * (j - 1)];
        EXPECT_NEAR(m, want, 1e-9) << c.what << " (" << i << ", " << j << ")";
      }
  }
  // H2 closed form: eigenvalues (h11 +- h12)/(1 +- S12) with h12 = -0.945 S12.
  const Guess g = huckel({1, 1}, 2, 0, {1.0, kS12, 1.0}, h2_x());
  // Here h12 = -0.945 * 0.6593 = -0.6230, which gives -1.1630 / 1.6593 = -0.7009 and 0.0830 /
  // 0.3407 = 0.2437.
  EXPECT_NEAR(g.E[0], (-0.54 - 0.945 * kS12) / (1 + kS12), 1e-12);
  EXPECT_NEAR(g.E[1], (-0.54 + 0.945 * kS12) / (1 - kS12), 1e-12);
}

TEST(scf_guess, HueckelHeaderOnlyAbovePrintLevelOne) {
  for (int32_t print : {0, 1, 2})
    EXPECT_EQ(huckel({1, 1}, 2, 0, {1.0, kS12, 1.0}, h2_x(), print).text, print > 1 ? "\n  Huckel Guess\n" : "");
}

// The energies in E are sorted, which loses the link to the functions. The diagonal is therefore
// read from the rebuilt matrix, where element (f, f) still belongs to function f.
TEST(scf_guess, HueckelDiagonalByPeriod) {
  // Atom by atom with S = 1: the guess matrix is diagonal and holds the
  // table energies in basis-function order.
  struct Case {
    const char* what;
    int32_t Z, flag, n;
    std::vector<std::pair<int, double>> diagonal;  // (function, energy)
  };
  // The listed functions sit at shell boundaries, where a wrong shell order or count would show.
  // Scandium has 1s to 3p in functions 1 to 9, 3d in 10 to 14, 4s in 15 and 4p in 16 to 18;
  // calcium has no 3d, so its 4s is already function 10.
  const Case cases[] = {
      {"Ca: no 3d", 20, 0, 13, {{1, -149.36}, {10, -0.2}, {11, 0.0}, {13, 0.0}}},
      {"Sc: 3d before 4s", 21, 0, 18, {{9, -1.57}, {10, -0.34}, {14, -0.34}, {15, -0.21}, {16, 0.0}}},
      {"Sr", 38, 0, 22, {{19, -0.178}, {20, 0.0}, {22, 0.0}}},
      {"Y: 4d before 5s", 39, 0, 27, {{19, -0.25}, {23, -0.25}, {24, -0.196}, {25, 0.0}}},
      {"Si with STO-3G*", 14, 1, 14, {{9, -0.7}, {10, 14.0}, {14, 14.0}}},
      {"Si without", 14, 0, 9, {{6, -1.3}, {7, -0.7}, {9, -0.7}}},
      {"O", 8, 0, 5, {{1, -20.48}, {2, -2.5}, {3, -0.46}, {5, -0.46}}},
      {"Xe, last of the table", 54, 0, 27, {{1, -1224.4}, {24, -0.944}, {27, -0.457}}},
  };
  for (const auto& c : cases) {
    const Guess g = huckel({c.Z}, c.n, c.flag, unit_overlap(c.n), identity(c.n));
    for (auto [f, e] : c.diagonal) EXPECT_NEAR(g.matrix(f, f), e, 1e-9) << c.what << " function " << f;
    // One corner element stands for the off-diagonal part, which must vanish because it is
    // proportional to S_ij = 0.
    EXPECT_NEAR(g.matrix(c.n, 1), 0.0, 1e-9) << c.what;
  }
}

// Water needs 5 + 1 + 1 = 7 minimal-basis functions, so both 13 and 6 are refused. An atom outside
// the table gives its own line, with code 74 above Z = 54 and code 1 below Z = 1.
TEST(scf_guess, HueckelRefusals) {
  struct Case {
    const char* what;
    std::vector<int32_t> ian;
    int32_t n, code;
    const char* line;
  };
  const Case cases[] = {
      {"water in a 3-21G size", {8, 1, 1}, 13, 1,
       "  ***ERROR*** Huckel guess only available with minimal basis"},
      {"one function too few", {8, 1, 1}, 6, 1,
       "  ***ERROR*** Huckel guess only available with minimal basis"},
      {"Cs", {1, 55}, 2, 74, "  ***ERROR*** Huckel guess cannot be made with Z > 54"},
      {"Z = 0", {0}, 1, 1, "  ***ERROR*** Huckel guess cannot be made with Z < 1"},
  };
  for (const auto& c : cases) {
    std::string text;
    const int32_t code = exit_code_of(
        [&] {
          std::vector<double> S = unit_overlap(c.n);
          Square X = identity(c.n), W(X.size()), C(X.size(), 7.0), W2(X.size());
          std::vector<double> E(c.n, 7.0);
          const int32_t one = 1;
          huckel_(static_cast<int32_t>(c.ian.size()), c.ian.data(), c.n, 0, S.data(), X.data(),
                  W.data(), C.data(), E.data(), 0, 1, &one, &c.n, W2.data(), 1);
        },
        &text);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << c.what << ":\n" << text;
    // The search is case-sensitive: the refusal lines say "guess" with a small g, so they do not
    // match the header text.
    EXPECT_EQ(text.find("Huckel Guess"), std::string::npos) << c.what;
  }
}

// Each element names its own origin, for example 21 for row 1 of alpha column 2 and -21 for the
// same place in beta. A column taken from the wrong place or the wrong spin is thus visible.
TEST(scf_guess, AlterationModes) {
  const int32_t n = 3;
  // Column j of each matrix holds (10j + 1, 10j + 2, 10j + 3), alpha and beta
  // told apart by sign.
  auto matrix = [&](double sign) {
    Square m(9);
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) m[(i - 1) + 3 * (j - 1)] = sign * (10 * j + i);
    return m;
  };
  auto column = [&](const Square& m, int j) { return Square(m.begin() + 3 * (j - 1), m.begin() + 3 * j); };
  const Square A0 = matrix(1.0), B0 = matrix(-1.0);
  // These nine digits must match the factor used by altmos_. The full value of 1/sqrt(2) differs
  // by about 3e-10 relative, far more than EXPECT_DOUBLE_EQ accepts.
  constexpr double h = 0.707106781;

  struct Case {
    const char* what;
    int32_t uhf, mode, a, b;
    const char* text;
    std::vector<int> alpha_cols, beta_cols;  // where each column comes from; 0: mixed
  };
  const Case cases[] = {
      {"restricted swap", 0, 1, 1, 1, "  Swapping alpha HOMO and LUMO\n", {2, 1, 3}, {1, 2, 3}},
      {"swap beta", 1, 2, 1, 2, "  Swapping beta  HOMO and LUMO\n", {1, 2, 3}, {1, 3, 2}},
      {"swap both", 1, 3, 2, 1, "  Swapping alpha HOMO and LUMO\n  Swapping beta  HOMO and LUMO\n",
       {1, 3, 2}, {2, 1, 3}},
      {"mix", 1, 4, 1, 2, "  Mixing HOMO and LUMO\n", {0, 2, 3}, {1, 0, 3}},
      {"mode 5", 1, 5, 1, 1, "", {1, 2, 3}, {1, 2, 3}},
  };
  for (const auto& c : cases)
    for (int32_t print : {0, 1}) {
      // altmos_ works in place, so every run starts from fresh copies and the originals serve as
      // reference.
      Square A = A0, B = B0;
      ov::testing::CapturedOutput out;
      altmos_(c.uhf, c.mode, c.a, c.b, n, print, A.data(), B.data());
      EXPECT_EQ(out.text(), print > 0 ? c.text : "") << c.what;
      for (int j = 1; j <= 3; ++j) {
        const int fa = c.alpha_cols[j - 1], fb = c.beta_cols[j - 1];
        if (fa) {
          EXPECT_EQ(column(A, j), column(A0, fa)) << c.what << " alpha " << j;
        }
        if (fb) {
          EXPECT_EQ(column(B, j), column(B0, fb)) << c.what << " beta " << j;
        }
        for (int i = 1; i <= 3; ++i) {
          if (!fa) {  // alpha a := (a+1 + a) h
            // Offset 3 * j is the column after j, which exists because the mixed columns are alpha
            // 1 and beta 2. Row 1 of alpha gives (21 + 11) h = 22.627416992.
            EXPECT_DOUBLE_EQ(A[(i - 1) + 3 * (j - 1)], (A0[(i - 1) + 3 * j] + A0[(i - 1) + 3 * (j - 1)]) * h);
          }
          if (!fb) {  // beta b := (b - (b+1)) h
            // Row 1 of beta column 2 gives (-21 + 31) h = 7.07106781. The order of the difference
            // matters, as the reverse would flip the sign.
            EXPECT_DOUBLE_EQ(B[(i - 1) + 3 * (j - 1)], (B0[(i - 1) + 3 * (j - 1)] - B0[(i - 1) + 3 * j]) * h);
          }
        }
      }
    }
}

// Covers a HOMO in the last column (3 of 3), a HOMO number of 0, and the modes that need beta
// orbitals in a restricted job. The line must appear at print level 0 as well.
TEST(scf_guess, AlterationRefusals) {
  struct Case {
    const char* what;
    int32_t uhf, mode, a, b;
    const char* line;
  };
  const char* no_beta = "  No beta MOs are present - calculation terminated";
  const Case cases[] = {
      {"restricted swap beta", 0, 2, 1, 1, no_beta},
      {"restricted swap both", 0, 3, 1, 1, no_beta},
      {"restricted mix", 0, 4, 1, 1, no_beta},
      {"alpha HOMO is the last orbital", 1, 1, 3, 1,
       "  ***ERROR*** The alpha HOMO has no LUMO to swap or mix with - calculation terminated"},
      {"mix with a = n", 1, 4, 3, 1,
       "  ***ERROR*** The alpha HOMO has no LUMO to swap or mix with - calculation terminated"},
      {"beta HOMO is the last orbital", 1, 2, 1, 3,
       "  ***ERROR*** The beta HOMO has no LUMO to swap or mix with - calculation terminated"},
      {"no beta electron", 1, 2, 1, 0,
       "  ***ERROR*** No beta electrons to swap or mix - calculation terminated"},
      {"no alpha electron", 1, 1, 0, 0,
       "  ***ERROR*** The alpha HOMO has no LUMO to swap or mix with - calculation terminated"},
  };
  for (const auto& c : cases)
    for (int32_t print : {0, 1}) {
      // One guard column on each side shows that nothing outside 1..n moves.
      std::vector<double> A(15, 1.5), B(15, -1.5);
      std::string text;
      // Adding 3 skips the first guard column, so columns 0 and 4 as altmos_ would address them
      // still lie inside the vectors.
      EXPECT_EQ(exit_code_of([&] { altmos_(c.uhf, c.mode, c.a, c.b, 3, print, A.data() + 3, B.data() + 3); },
                             &text),
                1)
          << c.what;
      // Only the part before the exit report is compared, and it must match exactly, including the
      // blank lines around the message.
      EXPECT_EQ(text.substr(0, text.find("  Reason for exit")), std::string("\n") + c.line + "\n\n") << c.what;
      EXPECT_EQ(A, std::vector<double>(15, 1.5)) << c.what;
      EXPECT_EQ(B, std::vector<double>(15, -1.5)) << c.what;
    }
}

TEST(scf_guess, RetiredGuessOnlyPrints) {
  const std::vector<double> S = {1.0, 0.5, 0.25, 1.0};
  // NaN and -0.0 call for a bytewise comparison: NaN is unequal even to itself, and -0.0 equals
  // +0.0, so == would fail on untouched data and overlook a lost sign.
  std::vector<double> C = {std::nan(""), -0.0, 1e-300, 3.0}, E = {-1.0, 2.0};
  const auto S0 = S, C0 = C, E0 = E;
  ov::testing::CapturedOutput out;
  seguess_(2, S.data(), C.data(), E.data());
  EXPECT_EQ(out.text(), " FATAL ERROR: SEGUESS no longer used\n");
  EXPECT_EQ(std::memcmp(C.data(), C0.data(), C.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(E.data(), E0.data(), E.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(S.data(), S0.data(), S.size() * sizeof(double)), 0);
}
