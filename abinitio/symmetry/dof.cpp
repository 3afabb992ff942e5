// Unique operations, orbits of equivalent atoms and the number of totally
// symmetric internal coordinates.
#include "abinitio/symmetry/dof.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/opcheck.h"
#include "utils/output.h"

namespace {

using ov::symmetry::kMaxOps;
using ov::symmetry::map_at;
using ov::symmetry::op_at;

bool same_map(int32_t k, int32_t l, int32_t natoms, const int32_t* atmap) {
  for (int32_t a = 1; a <= natoms; ++a)
    if (atmap[map_at(k, a)] != atmap[map_at(l, a)]) return false;
  return true;
}

// Totally symmetric rigid motions (translations and rotations) of a family.
int32_t rigid_motions(const std::string& f) {
  if (f == "CS " || f == "CI ") return 3;
  if (f == "CN ") return 2;
  if (f == "S2N" || f == "CNV" || f == "CNH") return 1;
  return 0;
}

bool known_family(const std::string& f) {
  static const char* const names[] = {"CN ", "DN ", "S2N", "CS ", "TD ", "DND", "CNV", "CNH",
                                      "DNH", "OH ", "TH ", "DIH", "CI ", "O  ", "T  ", "IH "};
  for (const char* n : names)
    if (f == n) return true;
  return false;
}

}  // namespace

void unqops_(const int32_t& diagonal_only, const int32_t& nops, const int32_t& natoms, const int32_t* atmap,
             const double* ops, int32_t& nunique, int32_t* unique_map, double* unique_ops) {
  ov::symmetry::require_op_capacity(nops);
  int32_t chosen[kMaxOps];
  int32_t count = 0;
  for (int32_t k = 1; k <= nops; ++k) {
    bool repeated = false;
    for (int32_t l = 1; l < k && !repeated; ++l) repeated = same_map(k, l, natoms, atmap);
    if (repeated) continue;
    if ((diagonal_only & 1) && k > 1) {
      const double* w = ops + op_at(k);
      double all = 0.0, diag = 0.0;
      for (int i = 0; i < 9; ++i) all += std::fabs(w[i]);
      for (int i = 0; i < 9; i += 4) diag += std::fabs(w[i]);
      if (all - diag >= 1e-8) continue;
    }
    chosen[count++] = k;
  }
  nunique = count;
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t k = chosen[i - 1];
    for (int32_t a = 1; a <= natoms; ++a) unique_map[map_at(i, a)] = atmap[map_at(k, a)];
    std::memmove(unique_ops + op_at(i), ops + op_at(k), 9 * sizeof(double));
  }
}

void mmnumdof_(const int32_t& natoms, const int32_t& nops, const char* family, const int32_t& /*n*/,
               int32_t& ndof, int32_t& norbits, int32_t* reps, const int32_t* atmap, const double* ops,
               int32_t* work, int32_t& status, int family_len) {
  std::string f(3, ' ');
  for (int i = 0; i < 3 && i < family_len; ++i) f[i] = family[i];
  status = 0;
  norbits = 0;

  if (f == "CIV" || nops == 1) {
    for (int32_t a = 1; a <= natoms; ++a) reps[a - 1] = a;
    norbits = natoms;
    if (f == "CIV")
      ndof = natoms - 1;
    else
      ndof = natoms == 1 ? 0 : 3 * natoms - 6;
    return;
  }
  ov::symmetry::require_op_capacity(nops);
  ov::symmetry::require_atom_map(nops, natoms, atmap);

  // work(a, b): the number of operations that carry atom a onto atom b.
  const int64_t na = natoms;
  auto count = [&](int32_t a, int32_t b) -> int32_t& { return work[(a - 1) + na * (b - 1)]; };
  for (int64_t i = 0; i < na * na; ++i) work[i] = 0;
  for (int32_t a = 1; a <= natoms; ++a)
    for (int32_t k = 1; k <= nops; ++k) ++count(a, atmap[map_at(k, a)]);

  // A row is kept unless it shares a reached atom with a row kept before it;
  // the kept rows are the orbits in the order of their first atoms.  reps
  // holds the kept row numbers until the representatives replace them.
  for (int32_t a = 1; a <= natoms; ++a) {
    bool overlaps = false;
    for (int32_t m = 0; m < norbits && !overlaps; ++m)
      for (int32_t b = 1; b <= natoms && !overlaps; ++b) overlaps = count(a, b) > 0 && count(reps[m], b) > 0;
    if (!overlaps) reps[norbits++] = a;
  }
  int32_t free_coordinates = 0;
  for (int32_t m = 0; m < norbits; ++m) {
    const int32_t row = reps[m];
    int32_t rep = 0;
    for (int32_t b = 1; b <= natoms && rep == 0; ++b)
      if (count(row, b) >= 1) rep = b;
    if (rep == 0) {
      static const char kText[] = "***ERROR***  Inexplicable error in NumDOF";
      println_(kText, static_cast<int>(sizeof kText - 1));
      status = 15;
      return;
    }
    reps[m] = rep;
    const int32_t o = count(row, rep);  // order of the site-symmetry group
    // The totally symmetric displacements of the site: the average trace of
    // the operations that keep the representative in place.
    double traces = 0.0;
    for (int32_t k = 1; k <= nops; ++k)
      if (atmap[map_at(k, rep)] == rep) {
        const double* w = ops + op_at(k);
        traces += w[0] + w[4] + w[8];
      }
    free_coordinates += static_cast<int32_t>(std::lround(traces / o));
  }
  if (!known_family(f)) {
    // One line: the blank before the name is part of the text.
    const std::string line = "This Point Group symmetry not yet coded " + f;
    println_(line.c_str(), static_cast<int>(line.size()));
    status = 15;
    return;
  }
  if (f == "DIH") {
    ndof = natoms / 2;
    return;
  }
  ndof = free_coordinates - rigid_motions(f);
}

AbelianSubgroup abelian_subgroup(int32_t nops, const double* ops) {
  int32_t count = 0, rotations = 0;
  bool inversion = false;
  for (int32_t k = 1; k <= nops; ++k) {
    const double* w = ops + 9 * static_cast<int64_t>(k - 1);
    double all = 0.0, diag = 0.0;
    for (int i = 0; i < 9; ++i) all += std::fabs(w[i]);
    for (int i = 0; i < 9; i += 4) diag += std::fabs(w[i]);
    if (all - diag >= 1e-8) continue;
    ++count;
    const int minus = (w[0] < 0) + (w[4] < 0) + (w[8] < 0);
    if (minus == 2) ++rotations;
    if (minus == 3) inversion = true;
  }
  AbelianSubgroup g;
  g.nops = count;
  const auto name = [&g](const char* family, int32_t order) {
    std::copy(family, family + 4, g.family);
    g.order = order;
  };
  if (count >= 8) name("DNH", 2);
  else if (count == 4) name(inversion ? "CNH" : rotations == 3 ? "DN " : "CNV", 2);
  else if (count == 2) name(inversion ? "CI " : rotations == 1 ? "CN " : "CS ", inversion || rotations == 0 ? 1 : 2);
  return g;
}
