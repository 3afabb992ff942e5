// Rows of equivalent atoms, the group average and the gradient's return to
// the input frame.
#include "abinitio/optimise/symhes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "abinitio/symmetry/group_search.h"

namespace {

using ov::symmetry::map_at;
using ov::symmetry::op_at;

// R(r, s) of operation k, 1-based: its nine values read column by column.
inline double rmat(const double* ops, int32_t k, int r, int s) { return ops[op_at(k) + (r - 1) + 3 * (s - 1)]; }

// 0-based position of coordinate (atom, component), both 1-based.
inline int64_t coord_at(int64_t atom, int64_t comp) { return 3 * (atom - 1) + (comp - 1); }

}  // namespace

// Compares exactly three characters, so the padding blank counts: "CN " does not match "CNV". The
// order is ignored for CS and CI and must be 2 for the others, so CNV of order 3 gives false.
bool simple_group(const char* family, int32_t order) {
  const auto is = [family](const char* name) { return std::strncmp(family, name, 3) == 0; };
  if (is("CS ") || is("CI ")) return true;
  return order == 2 && (is("CN ") || is("DN ") || is("CNV") || is("CNH") || is("DNH"));
}

// Reads only rows of a unique atom a and writes only rows of its other images b. The blocks are
// added to what is there, so the rows of non-unique atoms must be zero on entry, and a second call
// would add them again.
void symhes_(const int32_t& natoms, const int32_t& n, const int32_t& nunique, const int32_t* unique,
             const int32_t& nops, const int32_t* atom_map, const double* ops, double* /*work*/, double* H) {
  if (nunique == natoms) return;
  const int64_t ld = n;
  const auto h = [H, ld](int64_t i, int64_t j) -> double& { return H[i + ld * j]; };
  std::vector<int32_t> images;
  images.reserve(static_cast<size_t>(nops));
  for (int32_t u = 0; u < nunique; ++u) {
    const int32_t a = unique[u];
    // Starting the list with a skips operations that leave a in place. Later repeats are skipped
    // too: in C3v ammonia two of the six operations carry a hydrogen to the same neighbour, and
    // using both would double its rows.
    images.assign(1, a);
    for (int32_t op = 1; op <= nops; ++op) {
      const int32_t b = atom_map[map_at(op, a)];
      if (std::find(images.begin(), images.end(), b) != images.end()) continue;
      images.push_back(b);
      // The operation permutes the atoms, so running j over all of them fills every block of row b
      // exactly once.
      for (int32_t j = 1; j <= natoms; ++j) {
        const int32_t jb = atom_map[map_at(op, j)];
        // Holds R^T B for the block B = H(a, j); the second loop multiplies it by R from the
        // right.
        double RtB[3][3] = {};
        for (int r = 1; r <= 3; ++r)
          for (int s = 1; s <= 3; ++s)
            for (int t = 1; t <= 3; ++t) RtB[r - 1][s - 1] += rmat(ops, op, t, r) * h(coord_at(a, t), coord_at(j, s));
        for (int r = 1; r <= 3; ++r)
          for (int s = 1; s <= 3; ++s) {
            double v = 0.0;
            for (int t = 1; t <= 3; ++t) v += RtB[r - 1][t - 1] * rmat(ops, op, t, s);
            h(coord_at(b, r), coord_at(jb, s)) += v;
          }
      }
    }
  }
}

// Averages P A P^T over the operations. Averaging a result again leaves it unchanged up to
// rounding.
void symtrize_(const int32_t& natoms, const int32_t& n, const int32_t& nops, const int32_t* atom_map,
               const double* ops, const double* A, double* P, double* T, double* H) {
  const int64_t ld = n, nn = ld * ld;
  std::fill(H, H + nn, 0.0);
  for (int32_t op = 1; op <= nops; ++op) {
    // The nonzero blocks sit at other columns for each operation, so those of the previous one
    // must be cleared.
    std::fill(P, P + nn, 0.0);
    for (int32_t i = 1; i <= natoms; ++i) {
      const int32_t m = atom_map[map_at(op, i)];
      for (int r = 1; r <= 3; ++r)
        for (int s = 1; s <= 3; ++s) P[coord_at(i, r) + ld * coord_at(m, s)] = rmat(ops, op, r, s);
    }
    // T = P A, then H += T P^T; P has one 3 x 3 block per block row, so
    // only those blocks are multiplied.
    std::fill(T, T + nn, 0.0);
    // Block row i of P is nonzero only at the image m, so row i of T needs just the three rows of
    // A that belong to m.
    for (int32_t i = 1; i <= natoms; ++i) {
      const int32_t m = atom_map[map_at(op, i)];
      for (int64_t j = 0; j < ld; ++j)
        for (int r = 1; r <= 3; ++r) {
          double v = 0.0;
          for (int s = 1; s <= 3; ++s) v += P[coord_at(i, r) + ld * coord_at(m, s)] * A[coord_at(m, s) + ld * j];
          T[coord_at(i, r) + ld * j] = v;
        }
    }
    // The same sparsity on the right: column j of the product takes only the columns of T at the
    // image of j. H is added to, as it collects the sum over all operations.
    for (int32_t j = 1; j <= natoms; ++j) {
      const int32_t m = atom_map[map_at(op, j)];
      for (int s = 1; s <= 3; ++s)
        for (int64_t i = 0; i < ld; ++i) {
          double v = 0.0;
          for (int t = 1; t <= 3; ++t) v += T[i + ld * coord_at(m, t)] * P[coord_at(j, s) + ld * coord_at(m, t)];
          H[i + ld * coord_at(j, s)] += v;
        }
    }
  }
  // nops must be at least 1.
  const double scale = 1.0 / nops;
  for (int64_t k = 0; k < nn; ++k) H[k] *= scale;
}

// Each new component b is column b of Q times the old vector, which is Q^T g. All three old
// components are needed for each new one, so results go to scratch and replace g only at the end.
void rotg_(const int32_t& natoms, const double* Q, double* scratch, double* g) {
  const int64_t m = 3 * int64_t{natoms};
  std::fill(scratch, scratch + m, 0.0);
  for (int64_t j = 0; j < natoms; ++j)
    for (int b = 0; b < 3; ++b) {
      double v = 0.0;
      for (int i = 0; i < 3; ++i) v += Q[i + 3 * b] * g[3 * j + i];
      scratch[3 * j + b] = v;
    }
  std::copy(scratch, scratch + m, g);
}
