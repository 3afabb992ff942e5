#include "abinitio/scf/guess.h"

#include <algorithm>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/scfeig.h"
#include "abinitio/scf/guess_table.h"
#include "utils/format.h"
#include "utils/output.h"

using ov::mat::Sq;
namespace tab = ov::scf::huckel_table;

namespace {

// Orbitals from the square matrix already in C, diagonalised in the basis X.
void solve(const int32_t& n, const double* X, double* C, double* E, double* work,
           const int32_t& symflag, const int32_t& nrep, const int32_t* cnt1, const int32_t* cnt2,
           double* work2) {
  if (symflag % 2 != 0)
    fsymeig_(n, C, X, E, work, work2, nrep, cnt1, cnt2);
  else
    fnsyeig_(n, C, X, E, work);
}

void header(const int32_t& print, const char* title) {
  if (print <= 1) return;
  ov::out::write_line("");
  ov::out::write_line(std::string("  ") + title);
}

// Appends the minimal-basis diagonal energies of element Z (1..54) at e,
// unless e is null; returns their number.  The shells come in the order of
// the basis: core first, a p set as three equal values, a d set as five,
// the 3d of the transition rows before their 4s.
int32_t element_energies(int32_t Z, bool sto3g_star, double* e) {
  int32_t count = 0;
  auto put = [&](double v, int times) {
    for (int t = 0; t < times; ++t) {
      if (e) e[count] = v;
      ++count;
    }
  };
  put(tab::k1s[Z - tab::kFirst1s], 1);
  if (Z < 3) return count;
  put(tab::k2s[Z - tab::kFirst2], 1);
  put(tab::k2p[Z - tab::kFirst2], 3);
  if (Z <= 10) return count;
  put(tab::k3s[Z - tab::kFirst3sp], 1);
  put(tab::k3p[Z - tab::kFirst3sp], 3);
  if (Z <= 18) {
    // The STO-3G* polarisation set: a positive energy keeps it empty.
    if (sto3g_star) put(static_cast<double>(Z), 5);
    return count;
  }
  if (Z >= 21) put(tab::k3d[Z - tab::kFirst3d], 5);
  put(tab::k4s[Z - tab::kFirst4sp], 1);
  put(tab::k4p[Z - tab::kFirst4sp], 3);
  if (Z <= 36) return count;
  if (Z >= 39) put(tab::k4d[Z - tab::kFirst4d], 5);
  put(tab::k5s[Z - tab::kFirst5sp], 1);
  put(tab::k5p[Z - tab::kFirst5sp], 3);
  return count;
}

[[noreturn]] void fail(int32_t code, const std::string& text) {
  ov::out::write_line(text);
  ovexit_(code);
}

// Writes the framed message of altmos_ and ends the job with code 1.
[[noreturn]] void fail_framed(const char* text) {
  ov::out::write_line("");
  ov::out::write_line(text);
  ov::out::write_line("");
  ovexit_(1);
}

void swap_columns(const int32_t& n, double* C, int32_t a) {
  const Sq c{C, n};
  for (int32_t i = 1; i <= n; ++i) std::swap(c(i, a), c(i, a + 1));
}

}  // namespace

void corguess_(const int32_t& n, const double* H, const double* X, double* C, double* E,
               double* work, const int32_t& symflag, const int32_t& nrep, const int32_t* cnt1,
               const int32_t* cnt2, double* work2, const int32_t& print) {
  header(print, "Core Guess");
  expand_(n, H, C);
  solve(n, X, C, E, work, symflag, nrep, cnt1, cnt2, work2);
}

void huckel_(const int32_t& natoms, const int32_t* ian, const int32_t& n, const int32_t& minimal_flag,
             const double* S, const double* X, double* work, double* C, double* E,
             const int32_t& symflag, const int32_t& nrep, const int32_t* cnt1, const int32_t* cnt2,
             double* work2, const int32_t& print) {
  header(print, "Huckel Guess");
  // Every atom is checked against the table, and the energies counted,
  // before anything is read from the table or written to E.
  const bool star = minimal_flag == 1;
  int64_t count = 0;
  for (int32_t a = 0; a < natoms; ++a) {
    const int32_t Z = ian[a];
    if (Z > tab::kLastZ) fail(74, "  ***ERROR*** Huckel guess cannot be made with Z > 54");
    if (Z < 1) fail(1, "  ***ERROR*** Huckel guess cannot be made with Z < 1");
  }
  for (int32_t a = 0; a < natoms; ++a) count += element_energies(ian[a], star, nullptr);
  if (count != n) {
    ov::out::write_line("");
    fail(1, "  ***ERROR*** Huckel guess only available with minimal basis");
  }
  int32_t at = 0;
  for (int32_t a = 0; a < natoms; ++a) at += element_energies(ian[a], star, E + at);

  // Wolfsberg-Helmholz: H_ij = (K/2)(e_i + e_j) S_ij with K = 1.75.
  const Sq h{work, n};
  int64_t p = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j, ++p) {
      if (i == j)
        h(i, i) = E[i - 1];
      else
        h(i, j) = h(j, i) = 0.875 * (E[i - 1] + E[j - 1]) * S[p];
    }
  std::copy(work, work + int64_t{n} * n, C);
  solve(n, X, C, E, work, symflag, nrep, cnt1, cnt2, work2);
}

void altmos_(const int32_t& uhf_flag, const int32_t& mode, const int32_t& a, const int32_t& b,
             const int32_t& n, const int32_t& print, double* Ca, double* Cb) {
  if (uhf_flag == 0 && mode != 1) fail_framed("  No beta MOs are present - calculation terminated");
  if (mode < 1 || mode > 4) return;
  // The columns an action reads and writes must all lie in 1..n.
  const bool uses_alpha = mode != 2;
  const bool uses_beta = mode != 1;
  if (uses_alpha && (a < 1 || a >= n))
    fail_framed("  ***ERROR*** The alpha HOMO has no LUMO to swap or mix with - calculation terminated");
  if (uses_beta && b < 1) fail_framed("  ***ERROR*** No beta electrons to swap or mix - calculation terminated");
  if (uses_beta && b >= n)
    fail_framed("  ***ERROR*** The beta HOMO has no LUMO to swap or mix with - calculation terminated");

  const bool talk = print > 0;
  if (mode == 1 || mode == 3) {
    if (talk) ov::out::write_line("  Swapping alpha HOMO and LUMO");
    swap_columns(n, Ca, a);
  }
  if (mode == 2 || mode == 3) {
    if (talk) ov::out::write_line("  Swapping beta  HOMO and LUMO");
    swap_columns(n, Cb, b);
  }
  if (mode == 4) {
    if (talk) ov::out::write_line("  Mixing HOMO and LUMO");
    // The system's nine-digit constant, not 1/sqrt(2) in full.
    constexpr double kHalfRoot2 = 0.707106781;
    const Sq ca{Ca, n};
    const Sq cb{Cb, n};
    for (int32_t i = 1; i <= n; ++i) {
      ca(i, a) = (ca(i, a + 1) + ca(i, a)) * kHalfRoot2;
      cb(i, b) = (cb(i, b) - cb(i, b + 1)) * kHalfRoot2;
    }
  }
}

void seguess_(const int32_t& /*n*/, const double* /*S*/, double* /*C*/, double* /*E*/) {
  ov::out::write_line(ov::fmt::FreeLine().text("FATAL ERROR: SEGUESS no longer used").str());
}
