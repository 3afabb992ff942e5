/*
 * Checks the shell records and builds the index tables that lead from shells to basis functions,
 * from function pairs to packed positions and from atoms to shells. chkshl_ belongs before the
 * rest, because the table builders use record fields as indices with fewer checks. basis_index
 * then carves storage from the work array and fills it through setdim_, get1a_ and shlat_, while
 * working_coefficients prepares a separate copy of the coefficients.
 */
#include "abinitio/basis/basis_index.h"

#include <cassert>
#include <cmath>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/kernels.h"
#include "utils/output.h"

using ov::basis::shell;
using ov::mat::Sq;

namespace {

// Exit code whose reason text is "This shell type is not supported by the
// selected basis set".
constexpr int32_t kUnsupportedShellType = 3;

constexpr int32_t kFunctions[4] = {1, 4, 6, 10};
// Functions lost to the pure mark: an sp shell drops its s, a d shell goes from 6 to 5 and type 3
// from 10 to 7.
constexpr int32_t kPureLess[4] = {0, 1, 1, 3};
constexpr int32_t kCartesian[3] = {1, 4, 6};

}  // namespace

void get1a_(const int32_t& n, const int32_t& npair, int32_t* IA, int32_t* lists) {
  const Sq ia{IA, n};
  int32_t k = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      // Pairs are numbered row by row through the lower triangle, so k equals i(i-1)/2 + j; pair
      // (3, 2) is number 5. npair must be n(n+1)/2, or the columns would overlap the rows in lists
      // or leave a gap.
      ++k;
      ia(i, j) = k;
      ia(j, i) = k;
      lists[k - 1] = i;
      lists[npair + k - 1] = j;
    }
}

void getg1a_(const int32_t& n, int32_t* table) {
  const Sq t{table, n};
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= j; ++i) {
      const int32_t k = static_cast<int32_t>(ov::mat::packed_pos(j, i));
      t(i, j) = k;
      t(j, i) = k;
    }
}

void setdim_(const int32_t& nshell, const int32_t* shell_info, int32_t& maxtype, int32_t* first,
             int32_t* count) {
  maxtype = 0;
  for (int32_t s = 1; s <= nshell; ++s) {
    const auto sh = shell(shell_info, s);
    const int32_t t = sh.type();
    // The type indexes four-entry tables next, so it is checked first.
    if (t < 0 || t > 3) ovexit_(kUnsupportedShellType);
    count[s - 1] = kFunctions[t] - (sh.pure() ? kPureLess[t] : 0);
    // Running sum: s, sp, d, pure d and p-only shells count 1, 4, 6, 5, 3 and start at 1, 2, 6,
    // 12, 17.
    first[s - 1] = s == 1 ? 1 : first[s - 2] + count[s - 2];
    if (t > maxtype) maxtype = t;
  }
}

void gadd_(const int32_t& nshell, const int32_t* shell_info, int32_t& ncart, int32_t* firstcart) {
  ncart = 0;
  for (int32_t s = 1; s <= nshell; ++s) {
    const int32_t t = shell(shell_info, s).type();
    if (t < 0 || t > 2) ovexit_(kUnsupportedShellType);
    // Here the pure mark is ignored, so after a pure d shell starting at 12 the next starts at 18,
    // not 17 as in setdim_.
    firstcart[s - 1] = ncart + 1;
    ncart += kCartesian[t];
  }
}

void chkshl_(const int32_t& natoms, const int32_t& nshell, const int32_t* shell_info, const int32_t& nprim,
             const int32_t& nbf) {
  auto refuse = [](const std::string& text, int32_t code) {
    ov::out::write_line("");
    ov::out::write_line("  ***ERROR*** " + text);
    ov::out::write_line("");
    ovexit_(code);
  };
  if (nshell < 0 || nprim < 0 || nbf < 0) refuse("Negative count of shells, primitives or basis functions", 1);
  int64_t functions = 0;
  for (int32_t s = 1; s <= nshell; ++s) {
    const auto sh = shell(shell_info, s);
    const std::string name = "Shell " + std::to_string(s) + " of " + std::to_string(nshell);
    if (sh.type() < 0 || sh.type() > 2)
      refuse(name + " has type " + std::to_string(sh.type()) + "; only s, sp and d shells are supported",
             kUnsupportedShellType);
    // In 64 bits, so that a huge first primitive or count cannot wrap round and slip past the
    // range test.
    const int64_t first = sh.first_prim(), last = first + int64_t{sh.nprim()} - 1;
    if (sh.nprim() < 1 || first < 1 || last > nprim)
      refuse(name + " names primitives " + std::to_string(first) + " to " + std::to_string(last) + " of " +
                 std::to_string(nprim),
             1);
    if (sh.atom() < 1 || sh.atom() > natoms)
      refuse(name + " sits on atom " + std::to_string(sh.atom()) + " of " + std::to_string(natoms), 1);
    // The type was checked above, so the lookup stays in range; the total is 64-bit for the
    // comparison with nbf.
    functions += kFunctions[sh.type()] - (sh.pure() ? kPureLess[sh.type()] : 0);
  }
  if (functions != nbf)
    refuse("The shells hold " + std::to_string(functions) + " basis functions, not " + std::to_string(nbf), 1);
}

void shlat_(const int32_t& natoms, const int32_t& nshell, const int32_t* shell_info, int32_t* table) {
  const Sq tab{table, 2};
  for (int32_t a = 1; a <= natoms; ++a) tab(2, a) = 0;
  for (int32_t s = 1; s <= nshell; ++s) {
    const int32_t a = shell(shell_info, s).atom();
    assert(a >= 1 && a <= natoms && "shell record names an atom outside the molecule");
    // The first shell met for an atom is recorded as its first, so the table describes a
    // contiguous run only if each atom's shells are stored together. Shells 1-2 on atom 1 and 3-4
    // on atom 3 give (1, 1) and (3, 1).
    if (++tab(2, a) == 1) tab(1, a) = s;
  }
  for (int32_t a = 1; a <= natoms; ++a) tab(2, a) -= 1;
}

namespace ov::basis {

bool BasisView::pure_d() const {
  // Only d shells count here, since the same mark on an sp shell means p only.
  for (int32_t s = 1; s <= nshell; ++s)
    if (shell(s).type() == 2 && shell(s).pure()) return true;
  return false;
}

int32_t BasisView::shell_primitives() const {
  int32_t n = 0;
  for (int32_t s = 1; s <= nshell; ++s) n += shell(s).nprim();
  return n;
}

BasisIndex basis_index(const BasisView& b, int32_t natoms, ov::frame::WorkArray& w) {
  BasisIndex x;
  x.first = w.ints(b.nshell);
  x.count = w.ints(b.nshell);
  setdim_(b.nshell, b.shell_info, x.maxtype, x.first, x.count);
  // Widened before multiplying, because nbf squared passes 32 bits long before nbf does.
  x.ia = w.ints(int64_t{b.nbf} * b.nbf);
  x.lists = w.ints(2 * b.npair());
  get1a_(b.nbf, static_cast<int32_t>(b.npair()), x.ia, x.lists);
  x.atom_shells = w.ints(2 * int64_t{natoms});
  shlat_(natoms, b.nshell, b.shell_info, x.atom_shells);
  return x;
}

void working_coefficients(int32_t nprim, const double* CXX, double* coef) {
  // The copy leaves CXX as it was, so the changes below do not reach other readers of the basis
  // arrays.
  for (int64_t k = 0; k < 4 * static_cast<int64_t>(nprim); ++k) coef[k] = CXX[k];
  for (int64_t k = 0; k < nprim; ++k) {
    double* c = coef + 4 * k;
    // Slot 4 is taken from the updated slot 1, so this sum comes first: s 0.5, p -2.0, d 0.25 give
    // slot 1 = 0.75 and slot 4 = 2.0.
    c[0] += c[2];
    c[3] = std::fabs(c[1]) <= std::fabs(c[0]) ? std::fabs(c[0]) : std::fabs(c[1]);
  }
}

}  // namespace ov::basis
