// Symmetrisation of geometries and gradients from orbit representatives.
#include "abinitio/symmetry/symmetrise.h"

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/opcheck.h"
#include "utils/format.h"

namespace {

using ov::symmetry::map_at;
using ov::symmetry::op_at;

// The system's factor of the magnitude test, held in single precision.
const double kEqualFactor = static_cast<double>(0.005f);

// Atom numbers count from 1. Callers check before using one, because it becomes an offset of 3 *
// (atom - 1) into the data and an entry of a list with room for natoms atoms.
void require_atom(int32_t atom, int32_t natoms, const char* what) {
  if (atom < 1 || atom > natoms)
    ov::symmetry::refuse_symmetry_input(
        (std::string("Symmetrisation: ") + what + " outside the atoms:" + ov::fmt::I(atom, 11)).c_str());
}

// Builds the orbit of every representative into list (up to natoms atoms,
// in order of first appearance) and sets each new member's three values to
// W_k times the representative's.
void regenerate(int32_t natoms, int32_t norbits, const int32_t* reps, int32_t nops, const int32_t* atmap,
                const double* ops, int32_t* list, double* data) {
  ov::symmetry::require_op_capacity(nops);
  for (int32_t m = 0; m < norbits; ++m) {
    const int32_t u = reps[m];
    require_atom(u, natoms, "representative");
    const double* du = data + 3 * (u - 1);
    int32_t len = 0;
    // Seeding the list with the representative makes operations that map it onto itself count as
    // seen, so du is never overwritten while its images are being computed.
    list[len++] = u;
    for (int32_t k = 1; k <= nops; ++k) {
      const int32_t e = atmap[map_at(k, u)];
      require_atom(e, natoms, "atom map entry");
      bool seen = false;
      // Keeping the members distinct and within 1 ... natoms also bounds len by natoms, so the
      // list cannot overrun.
      for (int32_t i = 0; i < len && !seen; ++i) seen = list[i] == e;
      if (seen) continue;
      list[len++] = e;
      const double* w = ops + op_at(k);
      double* de = data + 3 * (e - 1);
      for (int a = 0; a < 3; ++a) de[a] = w[3 * a] * du[0] + w[3 * a + 1] * du[1] + w[3 * a + 2] * du[2];
    }
  }
}

}  // namespace

void forcesym_(const int32_t& natoms, const int32_t& norbits, const int32_t* reps, const int32_t& nops,
               const int32_t* atmap, const double* ops, double* xyz) {
  // No work array is passed in, so the orbit list is allocated here; a count of zero or less still
  // gets one element.
  std::vector<int32_t> list(static_cast<size_t>(natoms > 0 ? natoms : 1));
  regenerate(natoms, norbits, reps, nops, atmap, ops, list.data(), xyz);
}

void symgrad_(const int32_t& natoms, const int32_t& norbits, const int32_t* reps, const int32_t& nops,
              const int32_t* atmap, const double* ops, int32_t* work, double* grad) {
  // This exit comes before any check, so nops, reps and atmap are not validated in this case.
  if (norbits == natoms) return;
  regenerate(natoms, norbits, reps, nops, atmap, ops, work, grad);
}

void tidysym_(const int32_t& natoms, const int32_t& norbits, int32_t* reps, const int32_t& nops,
              const int32_t* atmap, const double* ops, int32_t* work, double* xyz, const double& tol) {
  const int64_t ncoord = 3 * static_cast<int64_t>(natoms);
  // The exact zeros made here are what the scoring below counts. With tol = 0.001, 0.0004 becomes
  // zero and 0.0006 stays.
  for (int64_t i = 0; i < ncoord; ++i)
    if (std::fabs(xyz[i]) < 0.5 * tol) xyz[i] = 0.0;
  if (norbits == natoms || norbits == 0) return;

  // Equal magnitudes made exactly equal, the earlier atom's value winning.
  const double bound = kEqualFactor * tol;
  for (int64_t g = 0; g < ncoord; g += 3)
    for (int c = 0; c < 3; ++c) {
      const double v = xyz[g + c];
      // For a positive tol, non-zero magnitudes are now at least 0.5 tol, far above the bound of
      // 0.005 tol, so zeros neither spread nor get replaced.
      if (v == 0.0) continue;
      for (int64_t i = g; i < ncoord; ++i)
        if (std::fabs(std::fabs(v) - std::fabs(xyz[i])) < bound) xyz[i] = std::copysign(std::fabs(v), xyz[i]);
    }

  // The member with the most zero coordinates represents its orbit.
  ov::symmetry::require_op_capacity(nops);
  for (int32_t m = 0; m < norbits; ++m) {
    const int32_t r = reps[m];
    require_atom(r, natoms, "representative");
    int32_t len = 0;
    work[len++] = r;
    for (int32_t k = 1; k <= nops; ++k) {
      const int32_t e = atmap[map_at(k, r)];
      require_atom(e, natoms, "atom map entry");
      bool seen = false;
      for (int32_t i = 0; i < len && !seen; ++i) seen = work[i] == e;
      if (!seen) work[len++] = e;
    }
    // The strict comparison lets the current representative, listed first, win ties. Scores 0, 1,
    // 1 pick the second member; all zeros leave best at 0, which is no atom, so reps keeps its
    // entry.
    int32_t best = 0, best_score = 0;
    for (int32_t i = 0; i < len; ++i) {
      const double* x = xyz + 3 * (work[i] - 1);
      const int32_t score = (x[0] == 0.0) + (x[1] == 0.0) + (x[2] == 0.0);
      if (score > best_score) {
        best_score = score;
        best = work[i];
      }
    }
    if (best_score > 0) reps[m] = best;
  }
  // Runs last because it rebuilds from the updated reps, following the map entries of the new
  // representative.
  forcesym_(natoms, norbits, reps, nops, atmap, ops, xyz);
}
