#include "abinitio/symmetry/symorb.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

using ov::symmetry::kMaxOps;
// A coupling below this does not join two functions into one set.
constexpr double kCoupling = 1e-7;
// Smallest norm^2 of a usable projection, Gram-Schmidt remainder or partner.
constexpr double kMinNorm2 = 1e-7;
// Elements below this are stored as exact zeros.
constexpr double kZero = 1e-8;

[[noreturn]] void fail(const std::string& line) {
  ov::out::write_line("");
  ov::out::write_line(line);
  ovexit_(1);
}

// One basis function of a pass: its shell, its component within the pass's
// angular part (1-based) and its basis-function number.
struct Fn {
  int32_t shell, comp, bf;
};

// A pass: the functions of one angular momentum l in the shells of one kind.
struct Pass {
  int32_t l;
  int32_t kind;    // 1 or 2, as printed in the failure line
  int32_t offset;  // position of the angular part within the shell
};

struct Context {
  int32_t nbf, nops, nirrep, nrows;
  const int32_t* map;
  const double *Rp, *Rd_cart, *Rd_pure, *table;
  const int32_t *first, *nfn;
  double* U;

  int32_t image(int32_t g, int32_t s) const { return map[static_cast<int64_t>(s - 1) * kMaxOps + (g - 1)]; }
  double T(int32_t row, int32_t g) const { return table[(row - 1) + static_cast<int64_t>(nrows) * (g - 1)]; }
  double& u(int32_t bf, int32_t j) const { return U[(bf - 1) + static_cast<int64_t>(nbf) * (j - 1)]; }
  // Coefficient of component m of the image function in the image of
  // component c, for a shell of the pass's angular momentum l.
  double element(int32_t l, int32_t s, int32_t c, int32_t m, int32_t g) const {
    if (l == 0) return 1.0;
    if (l == 1) return Rp[9 * static_cast<int64_t>(g - 1) + (c - 1) + 3 * (m - 1)];
    const double* d = nfn[s - 1] == 5 ? Rd_pure : Rd_cart;
    return d[36 * static_cast<int64_t>(g - 1) + (c - 1) + 6 * (m - 1)];
  }
};

// Shells of kind `kind` holding functions of angular momentum l, and where
// that angular part starts in the shell.
bool in_pass(const Pass& p, int32_t count) {
  switch (p.l) {
    case 2: return count == 5 || count == 6;
    case 1: return p.kind == 1 ? count == 3 : count == 4;
    default: return p.kind == 1 ? count == 1 : count == 4;
  }
}
int32_t components(int32_t l, int32_t count) { return l == 0 ? 1 : l == 1 ? 3 : count; }

int32_t find_root(std::vector<int32_t>& parent, int32_t x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

// Orbits of the pass's functions: two functions share an orbit when an
// operation carries one onto a combination holding the other.  Orbits in the
// order of their first function, functions in shell and component order.
std::vector<std::vector<Fn>> orbits(const Context& cx, const Pass& p, int32_t nshell) {
  std::vector<Fn> fns;
  std::vector<int32_t> base(static_cast<size_t>(nshell) + 1, -1);
  for (int32_t s = 1; s <= nshell; ++s) {
    if (!in_pass(p, cx.nfn[s - 1])) continue;
    base[s] = static_cast<int32_t>(fns.size());
    const int32_t k = components(p.l, cx.nfn[s - 1]);
    for (int32_t c = 1; c <= k; ++c) fns.push_back({s, c, cx.first[s - 1] + p.offset + c - 1});
  }
  std::vector<int32_t> parent(fns.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (size_t f = 0; f < fns.size(); ++f) {
    const Fn& fn = fns[f];
    const int32_t k = components(p.l, cx.nfn[fn.shell - 1]);
    for (int32_t g = 1; g <= cx.nops; ++g) {
      const int32_t img = cx.image(g, fn.shell);
      for (int32_t m = 1; m <= k; ++m)
        if (std::fabs(cx.element(p.l, fn.shell, fn.comp, m, g)) >= kCoupling) {
          const int32_t a = find_root(parent, static_cast<int32_t>(f)), b = find_root(parent, base[img] + m - 1);
          if (a != b) parent[a > b ? a : b] = a > b ? b : a;  // the root stays the earliest function
        }
    }
  }
  std::vector<std::vector<Fn>> out;
  std::vector<int32_t> label(fns.size(), -1);
  for (size_t f = 0; f < fns.size(); ++f) {
    const int32_t r = find_root(parent, static_cast<int32_t>(f));
    if (label[r] < 0) {
      label[r] = static_cast<int32_t>(out.size());
      out.emplace_back();
    }
    out[label[r]].push_back(fns[f]);
  }
  return out;
}

// Adds w times the images of function fn under every operation, weighted by
// row `row` of the table, into column j.
void add_images(const Context& cx, int32_t l, int32_t offset, const Fn& fn, double w, int32_t row, int32_t j) {
  const int32_t k = components(l, cx.nfn[fn.shell - 1]);
  for (int32_t g = 1; g <= cx.nops; ++g) {
    const int32_t img = cx.image(g, fn.shell);
    const double t = w * cx.T(row, g);
    for (int32_t m = 1; m <= k; ++m)
      cx.u(cx.first[img - 1] + offset + m - 1, j) += t * cx.element(l, fn.shell, fn.comp, m, g);
  }
}

double norm2(const Context& cx, const std::vector<Fn>& orbit, int32_t j) {
  double s = 0.0;
  for (const Fn& f : orbit) s += cx.u(f.bf, j) * cx.u(f.bf, j);
  return s;
}

void normalise(const Context& cx, const std::vector<Fn>& orbit, int32_t j, double n2) {
  const double scale = 1.0 / std::sqrt(n2);
  for (const Fn& f : orbit) {
    double& x = cx.u(f.bf, j);
    x *= scale;
    if (std::fabs(x) < kZero) x = 0.0;
  }
}

}  // namespace

void symorb_(const SymorbInput& in, SymorbBlocks& out) {
  const int32_t &nshell = in.nshell, &nbf = in.nbf, &lmax = in.lmax, &nops = in.nops;
  const int32_t* map = in.map;
  const double *Rp = in.Rp, *Rd_cart = in.Rd_cart, *Rd_pure = in.Rd_pure;
  const int32_t *first = in.first, *nfn = in.nfn;
  const double* table = in.table.values;
  const int32_t &nirrep = in.table.nirrep, &nrows = in.table.nrows;
  const char* labels = in.table.labels;
  const int labels_len = in.table.labels_len;
  int32_t& nblock = out.nblock;
  int32_t* blkcnt = out.cnt;
  int32_t* blkdeg = out.deg;
  char* blklab = out.labels;
  double* U = out.U;
  int32_t& status = out.status;
  const int blklab_len = out.labels_len;
  using ov::fmt::I;
  status = 0;
  nblock = 0;

  // ---- the inputs are checked before anything is written ----
  if (nops < 1 || nops > kMaxOps)
    fail("  ***ERROR*** SYMORB: " + I(nops, 4) + " symmetry operations (1 to" + I(kMaxOps, 3) + " allowed)");
  if (nirrep < 1 || nrows < nirrep)
    fail("  ***ERROR*** SYMORB: character table of" + I(nirrep, 4) + " representations in" + I(nrows, 4) + " rows");
  // Dimension and component row of every representation: r itself, or the
  // first of its extra rows, which follow the characters in label order.
  std::vector<int32_t> dim(static_cast<size_t>(nirrep) + 1), comp_row(static_cast<size_t>(nirrep) + 1);
  int32_t next_row = nirrep + 1;
  const Context cx{nbf, nops, nirrep, nrows, map, Rp, Rd_cart, Rd_pure, table, first, nfn, U};
  for (int32_t r = 1; r <= nirrep; ++r) {
    const double d = cx.T(r, 1);
    dim[r] = std::isfinite(d) && d >= 0.5 && d < 100.0 ? static_cast<int32_t>(std::lround(d)) : 0;
    if (dim[r] < 1)
      fail("  ***ERROR*** SYMORB: representation" + I(r, 3) + " has no dimension under the identity");
    comp_row[r] = dim[r] == 1 ? r : next_row;
    if (dim[r] > 1) next_row += dim[r];
  }
  if (next_row - 1 > nrows)
    fail("  ***ERROR*** SYMORB: the character table needs" + I(next_row - 1, 4) + " rows, it has" + I(nrows, 4));
  if (lmax < 0 || lmax > 2) fail("  ***ERROR*** SYMORB: largest angular momentum" + I(lmax, 3) + " (0 to 2 allowed)");
  bool cartesian_d = false;
  for (int32_t s = 1; s <= nshell; ++s) {
    const int32_t k = nfn[s - 1];
    const int32_t l = k == 1 ? 0 : k == 3 || k == 4 ? 1 : k == 5 || k == 6 ? 2 : -1;
    if (l < 0 || l > lmax || first[s - 1] < 1 || static_cast<int64_t>(first[s - 1]) + k - 1 > nbf)
      fail("  ***ERROR*** SYMORB: shell" + I(s, 5) + " of" + I(k, 3) + " functions from" + I(first[s - 1], 6) +
           " does not fit the basis");
    cartesian_d = cartesian_d || k == 6;
    for (int32_t g = 1; g <= nops; ++g) {
      const int32_t img = cx.image(g, s);
      if (img < 1 || img > nshell || nfn[img - 1] != k)
        fail("  ***ERROR*** SYMORB: symmetry operation" + I(g, 3) + " maps shell" + I(s, 5) + " onto shell" +
             I(img, 5) + ", which does not match it");
    }
  }

  const int64_t nn = static_cast<int64_t>(nbf) * nbf;
  for (int64_t k = 0; k < nn; ++k) U[k] = 0.0;
  std::vector<int32_t> made(static_cast<size_t>(nirrep) + 1, 0);  // n_r
  // Per generated column: representation, function number within it, component.
  std::vector<int32_t> col_rep, col_fn, col_comp;
  int32_t ncol = 0;
  auto new_column = [&](int32_t r, int32_t fn, int32_t e) {
    if (ncol >= nbf)
      fail("  ***ERROR*** SYMORB: more symmetry-adapted functions than the" + I(nbf, 6) + " basis functions");
    ++ncol;
    col_rep.push_back(r);
    col_fn.push_back(fn);
    col_comp.push_back(e);
    return ncol;
  };

  for (int32_t l = lmax; l >= 0; --l)
    for (int32_t kind = 1; kind <= (l == 2 ? 1 : 2); ++kind) {
      const Pass pass{l, kind, l == 1 && kind == 2 ? 1 : 0};
      const std::vector<std::vector<Fn>> sets = orbits(cx, pass, nshell);
      for (size_t o = 0; o < sets.size(); ++o) {
        const std::vector<Fn>& orbit = sets[o];
        // Orbit characters over the functions each operation leaves on their shell.
        std::vector<double> chi(static_cast<size_t>(nops) + 1, 0.0);
        for (int32_t g = 1; g <= nops; ++g)
          for (const Fn& f : orbit)
            if (cx.image(g, f.shell) == f.shell) chi[g] += cx.element(l, f.shell, f.comp, f.comp, g);

        int32_t previous = 0, generator = 0, count = 0;
        for (int32_t r = 1; r <= nirrep; ++r) {
          double sum = 0.0;
          for (int32_t g = 1; g <= nops; ++g) sum += chi[g] * cx.T(r, g);
          // INT(sum + 0.5) / nops, the count held in range before the
          // conversion (the column check refuses anything above nbf).
          const double whole = std::trunc(sum + 0.5);
          const int64_t capped = whole > 0.0 ? static_cast<int64_t>(std::min(whole, (nbf + 1.0) * nops)) : 0;
          const int32_t wanted = static_cast<int32_t>(capped / nops);
          for (int32_t q = 0; q < wanted; ++q) {
            if (r != previous) {
              generator = 0;
              count = 0;
              previous = r;
            }
            ++count;
            const int32_t j = new_column(r, ++made[r], 1);
            auto failure = [&](double n2) {
              ov::out::write_line("");
              ov::out::write_line("  ***ERROR*** No orthogonal set for ITYPE=" + I(l, 3) + ov::fmt::X(5) + "IPASS=" +
                                  I(kind, 3) + ov::fmt::X(5) + "IGROUP=" + I(static_cast<int64_t>(o) + 1, 3) +
                                  ov::fmt::X(5) + "IRRED=" + I(r, 3) + ov::fmt::X(5) + "NREPIR=" + I(count, 3) +
                                  ov::fmt::X(5) + "SNORM=" + ov::fmt::E(n2, 9, 3));
              status = 1;
              nblock = 0;
            };

            // Projection of the next generator, then classical Gram-Schmidt
            // against the earlier functions of r from this orbit.  A generator
            // whose projection vanishes, or lies in the span of those earlier
            // functions, leaves its remainder in the column and the next
            // generator is added to it; the failure comes only when the
            // generators run out.  (Giving up at the first dependent
            // generator would refuse orbits that do hold the functions: in
            // C3v, the mirror image of a generator under the plane whose
            // matrix is diagonal projects onto the same E function.)
            double n2 = 0.0;
            while (true) {
              if (generator >= static_cast<int32_t>(orbit.size())) return failure(n2);
              add_images(cx, l, pass.offset, orbit[generator++], 1.0, comp_row[r], j);
              n2 = norm2(cx, orbit, j);
              if (n2 <= kMinNorm2) continue;
              if (count > 1) {
                std::vector<double> overlap(static_cast<size_t>(count));
                for (int32_t k = 1; k < count; ++k) {
                  double s = 0.0;
                  for (const Fn& f : orbit) s += cx.u(f.bf, j - k * dim[r]) * cx.u(f.bf, j);
                  overlap[k] = s;
                }
                for (int32_t k = 1; k < count; ++k)
                  for (const Fn& f : orbit) cx.u(f.bf, j) -= overlap[k] * cx.u(f.bf, j - k * dim[r]);
                n2 = norm2(cx, orbit, j);
                if (n2 < kMinNorm2) continue;
              }
              break;
            }
            normalise(cx, orbit, j, n2);

            for (int32_t e = 2; e <= dim[r]; ++e) {
              const int32_t je = new_column(r, made[r], e);
              for (const Fn& f : orbit)
                if (std::fabs(cx.u(f.bf, j)) >= kZero)
                  add_images(cx, l, pass.offset, f, cx.u(f.bf, j), comp_row[r] + e - 1, je);
              const double p2 = norm2(cx, orbit, je);
              if (p2 < kMinNorm2) return failure(p2);
              normalise(cx, orbit, je, p2);
            }
          }
        }
      }
    }

  // ---- blocks, and the columns moved into block order ----
  auto add_block = [&](int32_t cnt, int32_t deg, int32_t r) {
    if (nblock >= kMaxSymBlocks)
      fail("  ***ERROR*** SYMORB: more than" + I(kMaxSymBlocks, 3) + " symmetry blocks");
    blkcnt[nblock] = cnt;
    blkdeg[nblock] = deg;
    for (int c = 0; c < blklab_len; ++c)
      blklab[static_cast<int64_t>(nblock) * blklab_len + c] =
          c < labels_len ? labels[static_cast<int64_t>(r - 1) * labels_len + c] : ' ';
    ++nblock;
  };
  std::vector<int32_t> start(static_cast<size_t>(nirrep) + 1, 0);
  int32_t offset = 0;
  for (int32_t r = 1; r <= nirrep; ++r) {
    start[r] = offset;
    offset += made[r] * dim[r];
    if (made[r] == 0) continue;
    if (cartesian_d && dim[r] > 1)
      for (int32_t e = 1; e <= dim[r]; ++e) add_block(made[r], 1, r);
    else
      add_block(made[r], dim[r], r);
  }
  std::vector<int32_t> target(static_cast<size_t>(ncol) + 1);
  for (int32_t j = 1; j <= ncol; ++j) {
    const int32_t r = col_rep[j - 1];
    target[j] = start[r] + col_fn[j - 1] + (col_comp[j - 1] - 1) * made[r];
  }
  for (int32_t j = 1; j <= ncol; ++j)
    while (target[j] != j) {
      const int32_t k = target[j];
      for (int32_t i = 1; i <= nbf; ++i) std::swap(cx.u(i, j), cx.u(i, k));
      std::swap(target[j], target[k]);
    }
  for (int64_t k = 0; k < nn; ++k)
    if (std::fabs(U[k]) < kZero) U[k] = 0.0;
}
