#include "abinitio/twoint/raffenetti.h"

#include <algorithm>
#include <vector>

#include "abinitio/twoint/supermatrix.h"

using ov::twoint::pair_of;
using ov::twoint::position;

namespace {

// Sum 1 + 2 + ... + n.
constexpr int64_t t2(int64_t n) { return n * (n + 1) / 2; }

// Every element of the store belongs to one index set i >= j >= k >= l, and
// its column pair is p(i, x) for that set's largest index i: the elements of
// the sets with largest index i are the column stripe p(i, 1) .. p(i, i),
// rows up to p(i, i).  Visiting the sets one by one meets a new row of the
// store, most often a new page, at nearly every visit; a page walk is dear
// (a virtual machine's nested paging makes it dearer).  So each stripe is
// copied into a dense buffer by a pass along the store's rows, transformed
// there where the visits fall on a few contiguous runs, and copied back.
//
// An element of row pair p(a, b) (a >= b) and stripe column c belongs to the
// set with indices {i, a, b, c}.  For a < i it is that set's
//   (ij|kl) when c >= a (j = c, k = a, l = b),
//   (ik|jl) when a >= c >= b (j = a, k = c, l = b),
//   (il|jk) when c <= b (j = a, k = b, l = c),
// and the rows p(i, b) (columns c >= b only) hold the sets with i = j.  The
// buffer keeps the elements with c >= b by columns (column c: row functions
// a in order, then b = 1 .. min(a, c)) and those with c <= b by rows (row
// p(a, b): c = 1 .. b).  Then, for a set with i > j, the runs over l of
// (ij|kl), (ik|jl) and (il|jk) are contiguous: column j at row function k,
// column k at row function j, row p(j, k).  Elements with c = b sit in both
// halves; the sets that meet such an element write it through both runs
// with equal values (they read equal values), so either copy serves.
//
// A large stripe is split into bands of the set's second index j: the band
// j0 .. j1 owns the elements with max(a, c) in it (rows with a in the band,
// columns up to j1; rows below it, columns in the band), which keeps the
// buffer bounded whatever the store's size.
//
// Op::first(x, y, z) is the new value of an element x whose set's other two
// values are y and z.  All three values are read before any is written, so
// runs that are one run (j = k, i = j) come out as the element's own set
// gives them.
template <class Op, class Real>
[[gnu::always_inline]] inline void combine_at(Real* f, Real* h, Real* m, int32_t l) {
  const double a = f[l], b = h[l], c = m[l];
  f[l] = static_cast<Real>(Op::first(a, b, c));
  h[l] = static_cast<Real>(Op::first(b, a, c));
  m[l] = static_cast<Real>(Op::first(c, a, b));
}

template <class Op, class Real>
void combine(Real* f, Real* h, Real* m, int32_t n) {
  for (int32_t l = 0; l < n; ++l) combine_at<Op>(f, h, m, l);
}

// Three runs that do not overlap: the loop goes to vector code.
template <class Op, class Real>
void combine_distinct(Real* __restrict f, Real* __restrict h, Real* __restrict m, int32_t n) {
  for (int32_t l = 0; l < n; ++l) combine_at<Op>(f, h, m, l);
}

// Elements of column c's layout before row function a: the sum of
// min(a', c) over a' < a.
constexpr int64_t column_before(int64_t c, int64_t a) { return a - 1 <= c ? t2(a - 1) : t2(c) + (a - 1 - c) * c; }

// Buffer elements that the second index j adds to a band of stripe i (the
// band's first j included).
constexpr int64_t band_step(int64_t i, int64_t j) { return (j < i ? t2(j) : 0) + t2(j - 1) + t2(j); }

// One band j0 .. j1 of stripe i, with its layout in buf.
template <class Real>
class Band {
 public:
  Band(int32_t i, int32_t j0, int32_t j1, Real* buf, std::vector<int64_t>& col, std::vector<int64_t>& row)
      : i_(i), j0_(j0), j1_(j1), buf_(buf), col_(col), row_(row) {
    // Rows with a in the band: p(a, b) holds b elements.
    int64_t at = 0;
    for (int32_t a = j0; a <= j1 && a < i; ++a) {
      row_[a] = at;
      at += t2(a);
    }
    // Columns: c in the band has row functions 1 .. j1, c < j0 the band's.
    for (int32_t c = 1; c <= j1; ++c) {
      const int64_t first = c >= j0 ? 1 : j0;
      col_[c] = at - column_before(c, first);
      at += column_before(c, j1 + 1) - column_before(c, first);
    }
  }

  // Copies the band from the store (in) or back to it.  The store is read
  // along its rows, kRows rows at a time: each buffer column then takes a
  // run of kRows elements from one visit, so that neither side meets a new
  // page at every element.  The rows' pieces are short and each lies on a
  // page of its own, so the walk waits on memory at every row unless the
  // next rows are asked for ahead: the pieces of the rows up to 2 kRows
  // ahead are prefetched while these are copied (one block ahead did less
  // well at 166 functions).
  template <bool In>
  void copy(Real* sm, const int64_t* off, std::vector<int64_t>& at) const {
    constexpr int32_t kRows = 8;
    constexpr int32_t kLine = 64 / sizeof(Real);
    const int64_t tri_i = t2(i_ - 1);
    // The band's rows are p(a, b) for a = 1 .. j1: pairs 1 .. p(j1, j1).
    const int64_t rows_end = t2(j1_);
    int32_t ahead_a = 1;
    int64_t ahead = 1;  // next row to prefetch
    const auto prefetch_to = [&](int64_t last) {
      for (; ahead <= std::min(last, rows_end); ++ahead) {
        if (ahead > t2(ahead_a)) ++ahead_a;
        const Real* s = sm + (off[ahead - 1] + tri_i);
        const int32_t c0 = ahead_a >= j0_ ? 0 : j0_ - 1;
        for (int32_t c = c0; c < j1_; c += kLine) __builtin_prefetch(s + c, In ? 0 : 1);
        __builtin_prefetch(s + (j1_ - 1), In ? 0 : 1);
      }
    };
    Real* s[kRows];
    for (int32_t a = 1; a <= j1_; ++a) {
      const bool own = a >= j0_;
      const int32_t c0 = own ? 1 : j0_;
      for (int32_t c = c0; c <= j1_; ++c) at[c] = col_[c] + column_before(c, a) - 1;
      for (int32_t b0 = 1; b0 <= a; b0 += kRows) {
        const int32_t rows = std::min(kRows, a - b0 + 1);
        prefetch_to(t2(a - 1) + b0 + rows - 1 + 2 * kRows);
        for (int32_t r = 0; r < rows; ++r) {
          const int32_t b = b0 + r;
          s[r] = sm + (off[t2(a - 1) + b - 1] + tri_i);  // s[r][c - 1]: stripe column c
          if (own && a < i_) {
            Real* row = buf_ + (row_[a] + t2(b - 1));  // row[c - 1], c = 1 .. b
            // Both halves hold c = b; the column half's copy goes back.
            if (In)
              std::copy(s[r], s[r] + b, row);
            else
              std::copy(row, row + b - 1, s[r]);
          }
        }
        // Column c holds rows b <= c.
        for (int32_t c = std::max(c0, b0); c <= j1_; ++c) {
          Real* t = buf_ + (at[c] + b0);
          const int32_t n = std::min(rows, c - b0 + 1);
          for (int32_t r = 0; r < n; ++r) {
            if (In)
              t[r] = s[r][c - 1];
            else
              s[r][c - 1] = t[r];
          }
        }
      }
    }
  }

  template <class Op>
  void transform() const {
    for (int32_t j = j0_; j <= j1_; ++j) {
      if (j < i_) {
        for (int32_t k = 1; k <= j; ++k) {
          Real* f = buf_ + (col_[j] + column_before(j, k));
          Real* h = buf_ + (col_[k] + column_before(k, j));
          Real* m = buf_ + (row_[j] + t2(k - 1));
          if (k < j)
            combine_distinct<Op>(f, h, m, k);
          else
            combine<Op>(f, h, m, k);
        }
      } else {
        // (ii|kl) in column i, (ik|il) in column k at row function i.
        for (int32_t k = 1; k <= i_; ++k) {
          Real* f = buf_ + (col_[i_] + column_before(i_, k));
          Real* h = buf_ + (col_[k] + column_before(k, i_));
          combine<Op>(f, h, h, k);
        }
      }
    }
  }

 private:
  int32_t i_, j0_, j1_;
  Real* buf_;
  std::vector<int64_t>& col_;
  std::vector<int64_t>& row_;
};

template <class Op, class Real>
void stripes(int32_t nbf, int64_t npair, Real* sm, int64_t* off, int64_t limit) {
  ov::twoint::set_pair_offsets(npair, off);
  std::vector<Real> buf;
  std::vector<int64_t> col(nbf + 1), row(nbf + 1), at(nbf + 1);
  for (int32_t i = 1; i <= nbf; ++i)
    for (int32_t j0 = 1; j0 <= i;) {
      int64_t size = band_step(i, j0);
      int32_t j1 = j0;
      while (j1 < i && size + band_step(i, j1 + 1) <= limit) size += band_step(i, ++j1);
      if (static_cast<int64_t>(buf.size()) < size) buf.resize(size);
      const Band<Real> b(i, j0, j1, buf.data(), col, row);
      b.template copy<true>(sm, off, at);
      b.template transform<Op>();
      b.template copy<false>(sm, off, at);
      j0 = j1 + 1;
    }
}

struct ToRaffenetti {
  static double first(double x, double y, double z) { return x - 0.25 * (y + z); }
};

struct FromRaffenetti {
  static double first(double x, double y, double z) { return 1.2 * x + 0.4 * (y + z); }
};

// The buffer's default bound: 3 MiB, a few times a core's own cache and
// about its share of the shared one.  Larger buffers lose much of the gain
// (at 5.6 MB a third of it, at 24 MB all; bench/raffenetti).  Past some 200
// functions the bands would hold few second indices each, every band
// revisiting the rows below it for a short piece, so there the bound grows
// with nbf^2.
template <class Real>
int64_t default_buffer(int32_t nbf) {
  return std::max<int64_t>((int64_t{3} << 20) / sizeof(Real), int64_t{10} * nbf * nbf);
}

}  // namespace

namespace ov::twoint {

void raffenetti_form(int32_t nbf, int64_t npair, double* sm, int64_t* off, int64_t buffer) {
  stripes<ToRaffenetti>(nbf, npair, sm, off, buffer);
}

void raffenetti_form(int32_t nbf, int64_t npair, float* sm, int64_t* off, int64_t buffer) {
  stripes<ToRaffenetti>(nbf, npair, sm, off, buffer);
}

void plain_form(int32_t nbf, int64_t npair, double* sm, int64_t* off, int64_t buffer) {
  stripes<FromRaffenetti>(nbf, npair, sm, off, buffer);
}

}  // namespace ov::twoint

// The pair lists and table are part of the interface; the walk computes the
// pairs it needs.
void raffs_(int32_t nbf, int64_t npair, double* sm, const int32_t* /*lists*/, const int32_t* /*ia*/, int64_t* off) {
  ov::twoint::raffenetti_form(nbf, npair, sm, off, default_buffer<double>(nbf));
}

void raffsp_(int32_t nbf, int64_t npair, float* sm, const int32_t* /*lists*/, const int32_t* /*ia*/, int64_t* off) {
  ov::twoint::raffenetti_form(nbf, npair, sm, off, default_buffer<float>(nbf));
}

void unraffs_(int32_t nbf, int64_t npair, double* sm, const int32_t* /*lists*/, const int32_t* /*ia*/, int64_t* off) {
  ov::twoint::plain_form(nbf, npair, sm, off, default_buffer<double>(nbf));
}

void getexs_(int32_t nbf, int64_t npair, const double* sm, double* K, const int32_t* ia, const int32_t* lists,
             int64_t* off) {
  ov::twoint::set_pair_offsets(npair, off);
  for (int64_t P = 1; P <= npair; ++P) {
    const int32_t i = lists[P - 1], j = lists[npair + P - 1];
    for (int64_t Q = 1; Q <= P; ++Q) {
      const int32_t k = lists[Q - 1], l = lists[npair + Q - 1];
      const double iljk = sm[position(pair_of(ia, nbf, i, l), pair_of(ia, nbf, j, k), off) - 1];
      const double ikjl = sm[position(pair_of(ia, nbf, i, k), pair_of(ia, nbf, j, l), off) - 1];
      K[off[Q - 1] + P - 1] = 0.5 * (iljk + ikjl);
    }
  }
}

void getex_(int32_t nbf, int64_t npair, const double* X, double* K, const int32_t* ia, const int32_t* lists) {
  // Square-form element of pairs u and v, read in the triangle row >= column.
  const auto x = [X, npair](int64_t u, int64_t v) {
    return u >= v ? X[(v - 1) * npair + u - 1] : X[(u - 1) * npair + v - 1];
  };
  for (int64_t P = 1; P <= npair; ++P) {
    const int32_t i = lists[P - 1], j = lists[npair + P - 1];
    for (int64_t Q = 1; Q <= npair; ++Q) {
      const int32_t k = lists[Q - 1], l = lists[npair + Q - 1];
      K[(P - 1) * npair + Q - 1] =
          0.5 * (x(pair_of(ia, nbf, i, l), pair_of(ia, nbf, j, k)) + x(pair_of(ia, nbf, i, k), pair_of(ia, nbf, j, l)));
    }
  }
}
