// The integer and real point-group tables, spread over the operations in the
// order eqatm_ writes them.
#include "abinitio/symmetry/chartab.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "abinitio/symmetry/chartab_data.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/opcheck.h"
#include "utils/format.h"

namespace {

using ov::symmetry::kCharRows;
using ov::symmetry::kMaxOps;
using ov::symmetry::detail::ClassTable;
using ov::symmetry::detail::kClassTableCount;
using ov::symmetry::detail::kClassTables;

// The first three characters of a blank-padded name (blanks past its length).
std::string name3(const char* s, int len) {
  std::string r(3, ' ');
  for (int i = 0; i < 3 && i < len; ++i) r[i] = s[i];
  return r;
}

void put_label(char* dst, const char* label) {
  const size_t l = std::strlen(label);
  for (size_t i = 0; i < 3; ++i) dst[i] = i < l ? label[i] : ' ';
}

// Families whose tables do not depend on n.
bool order_free(const std::string& f) { return f == "CS " || f == "CI " || f == "TD " || f == "DIH" || f == "CIV"; }

const ClassTable* find_table(const std::string& family, int32_t n) {
  const bool any_n = order_free(family);
  for (int32_t t = 0; t < kClassTableCount; ++t) {
    const ClassTable& c = kClassTables[t];
    if (family == c.family && (any_n || c.n == n)) return &c;
  }
  return nullptr;
}

// Classes of the operations of a group with a main axis of order n (see
// chartab_data.cpp for the class order).
struct AxisClasses {
  int32_t n;
  int32_t half;  // (n - 1) / 2 pairs C(+-m)
  int32_t nrot;  // E, the pairs and C2 for even n

  explicit AxisClasses(int32_t order) : n(order), half((order - 1) / 2), nrot(1 + half + (order % 2 == 0)) {}

  // Rotation by 2 pi k / n, k = 1 ... n-1.
  int32_t rotation(int32_t k) const { return 2 * k == n ? 2 + half : 1 + std::min(k, n - k); }
  // The k-th twofold axis or vertical plane, k = 1 ... n, counted from base.
  int32_t axis_or_plane(int32_t k, int32_t base) const { return base + (n % 2 == 0 && k % 2 == 0 ? 2 : 1); }
  int32_t axis_or_plane_classes() const { return n % 2 == 0 ? 2 : 1; }
  // s_h Rot(2 pi k/n), k = 1 ... n-1, after s_h at base + 1; k = n/2 is i.
  int32_t improper(int32_t k, int32_t base) const {
    return 2 * k == n ? base + 2 + half : base + 1 + std::min(k, n - k);
  }
  // s_h Rot((2k - 1) pi/n), k = 1 ... n, after base; for odd n the half turn is i.
  int32_t alternating(int32_t k, int32_t base) const {
    const int32_t m = 2 * k - 1;
    if (m == n) return base + half + 1;
    return base + (std::min(m, 2 * n - m) + 1) / 2;
  }
};

}  // namespace

namespace ov::symmetry {

int32_t operation_classes(const char* family, int32_t n, int32_t* cls) {
  const std::string f = name3(family, 3);
  if (!find_table(f, n)) return 0;
  int32_t h = 0;
  auto put = [&](int32_t c) { cls[h++] = c; };
  if (f == "CS " || f == "CI ") {
    put(1);
    put(2);
    return h;
  }
  if (f == "DIH" || f == "CIV") {
    const int32_t count = f == "DIH" ? 4 : 5;
    for (int32_t k = 1; k <= count; ++k) put(k);
    return h;
  }
  if (f == "TD ") {
    // E; C3 C3; sd sd sd; C3 C3; sd sd; C3 C3; sd; C3 C3; then three times C2 S4 S4.
    static const int32_t td[24] = {1, 2, 2, 5, 5, 5, 2, 2, 5, 5, 2, 2, 5, 2, 2, 3, 4, 4, 3, 4, 4, 3, 4, 4};
    for (int32_t c : td) put(c);
    return h;
  }
  const AxisClasses a(n);
  put(1);
  for (int32_t k = 1; k < n; ++k) put(a.rotation(k));
  if (f == "CN ") return h;
  if (f == "DN " || f == "CNV") {
    for (int32_t k = 1; k <= n; ++k) put(a.axis_or_plane(k, a.nrot));
  } else if (f == "CNH") {
    put(a.nrot + 1);
    for (int32_t k = 1; k < n; ++k) put(a.improper(k, a.nrot));
  } else if (f == "DNH") {
    const int32_t nu = a.axis_or_plane_classes();
    for (int32_t k = 1; k <= n; ++k) put(a.axis_or_plane(k, a.nrot));
    for (int32_t k = 1; k <= n; ++k) put(a.axis_or_plane(k, a.nrot + nu));
    const int32_t base = a.nrot + 2 * nu;
    put(base + 1);
    for (int32_t k = 1; k < n; ++k) put(a.improper(k, base));
  } else if (f == "DND") {
    for (int32_t k = 1; k <= n; ++k) put(a.nrot + 1);
    for (int32_t k = 1; k <= n; ++k) put(a.nrot + 2);
    for (int32_t k = 1; k <= n; ++k) put(a.alternating(k, a.nrot + 2));
  } else if (f == "S2N") {
    for (int32_t k = 1; k <= n; ++k) put(a.alternating(k, a.nrot));
  }
  return h;
}

}  // namespace ov::symmetry

void fillchar_(const char* group, const int32_t& n, const int32_t& nops, int32_t& ok, int32_t& nirrep,
               char* labels, int32_t* table, int group_len, int /*labels_len*/) {
  ov::symmetry::require_op_capacity(nops);
  const std::string f = name3(group, group_len);
  const ClassTable* t = find_table(f, n);
  int32_t cls[kMaxOps];
  const int32_t h = t ? ov::symmetry::operation_classes(f.c_str(), n, cls) : 0;
  if (!t || h == 0) {
    ok = 0;
    return;
  }
  if (nops > h)
    ov::symmetry::refuse_symmetry_input(("Number of symmetry operations" + ov::fmt::I(nops, 4) +
                                         " exceeds the order" + ov::fmt::I(h, 4) + " of group " + f)
                                            .c_str());
  ok = 1;
  nirrep = t->nirrep;
  for (int32_t i = 1; i <= nirrep; ++i) {
    put_label(labels + 3 * (i - 1), t->labels[i - 1]);
    for (int32_t k = 1; k <= nops; ++k) table[(i - 1) + kCharRows * (k - 1)] = t->chars[i - 1][cls[k - 1] - 1];
  }
}

namespace {

// The real tables of the groups whose irreducible representations are all
// one-dimensional: the integer characters as doubles, with these labels.
struct OneDimTable {
  const char* family;
  int32_t n;
  const char* labels[8];
};
const OneDimTable kOneDim[] = {
    {"CS ", 1, {"A'", "A\""}},
    {"CI ", 1, {"AG", "AU"}},
    {"CN ", 2, {"A", "B"}},
    {"CNV", 2, {"A1", "A2", "B1", "B2"}},
    {"CNH", 2, {"AG", "BG", "AU", "BU"}},
    {"DN ", 2, {"A", "B1", "B2", "B3"}},
    {"DNH", 2, {"AG", "B1G", "B2G", "B3G", "AU", "B1U", "B2U", "B3U"}},
};

// C3v and D3: the characters of A1, A2, E, then element (1,1) and (1,2) of
// the E matrices, over E, C(+1), C(-1) and the three planes or axes j = 1, 2, 3.
constexpr double kC = 0.86602540378444;
const double kC3v[5][6] = {{1, 1, 1, 1, 1, 1},
                           {1, 1, 1, -1, -1, -1},
                           {2, -1, -1, 0, 0, 0},
                           {1, -0.5, -0.5, 0.5, 0.5, -1},
                           {0, -kC, kC, -kC, kC, 0}};
const double kD3[5][6] = {{1, 1, 1, 1, 1, 1},
                          {1, 1, 1, -1, -1, -1},
                          {2, -1, -1, 0, 0, 0},
                          {1, -0.5, -0.5, -1, 0.5, 0.5},
                          {0, kC, -kC, 0, kC, -kC}};

}  // namespace

void chtabl_(const char* group, const int32_t& n, int32_t& ok, int32_t& nirrep, int32_t& nrows,
             int32_t& complex_flag, char* labels, double* table, int group_len, int /*labels_len*/) {
  const std::string f = name3(group, group_len);
  ok = 0;
  if ((f == "CNV" || f == "DN ") && n == 3) {
    const double(*v)[6] = f == "CNV" ? kC3v : kD3;
    ok = 1;
    nirrep = 3;
    nrows = 5;
    complex_flag = 0;
    const char* names[3] = {"A1", "A2", "E"};
    for (int32_t i = 0; i < 3; ++i) put_label(labels + 3 * i, names[i]);
    for (int32_t k = 0; k < 6; ++k)
      for (int32_t r = 0; r < 5; ++r) table[r + 5 * k] = v[r][k];
    return;
  }
  for (const OneDimTable& o : kOneDim) {
    if (f != o.family || (!order_free(f) && n != o.n)) continue;
    const ClassTable* t = find_table(f, n);
    int32_t cls[kMaxOps];
    const int32_t h = ov::symmetry::operation_classes(f.c_str(), n, cls);
    ok = 1;
    nirrep = t->nirrep;
    nrows = t->nirrep;
    complex_flag = 0;
    for (int32_t i = 0; i < nirrep; ++i) {
      put_label(labels + 3 * i, o.labels[i]);
      for (int32_t k = 0; k < h; ++k) table[i + nrows * k] = static_cast<double>(t->chars[i][cls[k] - 1]);
    }
    return;
  }
}

void movec_(const int32_t& count, const char* source, char* target, int /*source_len*/, int /*target_len*/) {
  if (count > 0) std::memmove(target, source, 3 * static_cast<size_t>(count));
}
