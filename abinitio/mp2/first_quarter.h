// The first quarter of the in-core transformations as matrix products over a
// batch of orbitals, and the batch store it fills.
//
// For nb orbital columns c(:, k) the first quarter is
//   T(r, n, k) = sum over m of (r|mn) c(m, k)
// for every pair r of the packed store and every function n.  Element (r|mn)
// of row r is the (m, n) element of a symmetric nbf x nbf matrix, so the
// rows of a band of the store, unpacked to such matrices and stacked, times
// the coefficient columns are one matrix product per band: each band is read
// from the store once for the whole batch.  Only the order of the additions
// differs from summing m one coefficient at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace ov::mp2 {

// The batch store of the first quarters: up to `want` orbitals of `slab`
// (npair x nbf) words each, at most kBatchWords words in all, the orbitals
// shared out evenly over the passes; from memgrab_ when a block of two or
// more orbitals can be had, else the caller's one-orbital block `one`.
class QuarterBatch {
 public:
  static constexpr int64_t kBatchWords = int64_t{1} << 26;  // 512 MiB

  QuarterBatch(int32_t want, int64_t slab, double* one);
  ~QuarterBatch();
  QuarterBatch(const QuarterBatch&) = delete;
  QuarterBatch& operator=(const QuarterBatch&) = delete;

  double* slab(int32_t k) const { return T_ + slab_ * k; }  // orbital k of the pass, 0-based
  int32_t size() const { return nb_; }

 private:
  double* T_ = nullptr;
  int64_t slab_ = 0, words_ = 0;
  int32_t nb_ = 1;
  bool owned_ = false;
};

// The nb coefficient columns of C (leading dimension ldc) from column first
// (1-based), nbf rows each, into out (nbf x nb): with screen set, magnitudes
// of 1e-8 or less become 0, which drops their terms exactly as skipping them.
void coefficient_columns(int32_t nbf, const double* C, int64_t ldc, int32_t first, int32_t nb, bool screen,
                         std::vector<double>& out);

// T (npair x nbf x nb by columns) from the packed store G with its row
// offsets off (supermatrix.h) and the pair index table ia, for the nb
// columns of Cb (nbf x nb, leading dimension nbf).
void first_quarter_batch(int32_t nbf, int64_t npair, const double* G, const int64_t* off, const int32_t* ia,
                         const double* Cb, int32_t nb, double* T);

}  // namespace ov::mp2
