/*
 * Both checks and the public refusal end in one local routine, which prints the message between
 * blank lines and stops the job.
 */
#include "abinitio/symmetry/opcheck.h"

#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/format.h"
#include "utils/output.h"

namespace ov::symmetry {

using ov::fmt::I;

namespace {

[[noreturn]] void refuse(const std::string& line) {
  ov::out::write_line("");
  ov::out::write_line(line);
  ov::out::write_line("");
  ovexit_(1);
}

}  // namespace

void refuse_symmetry_input(const char* what) { refuse(std::string("  ") + what); }

void require_op_capacity(int32_t nops) {
  if (nops > kMaxOps)
    refuse("  Number of symmetry operations" + I(nops, 6) + " exceeds maximum allowed" + I(kMaxOps, 4));
}

// Call require_op_capacity first: past 48 operations the index runs into the next atom's column,
// as map_at(49, 1) = map_at(1, 2) = 48.
void require_atom_map(int32_t nops, int32_t natoms, const int32_t* atmap) {
  for (int32_t a = 1; a <= natoms; ++a)
    for (int32_t k = 1; k <= nops; ++k) {
      const int32_t e = atmap[map_at(k, a)];
      // Zero, chkatm_'s mark for an atom without a partner, is refused too.
      if (e < 1 || e > natoms)
        refuse("  Symmetry atom map entry out of range: operation" + I(k, 3) + ", atom" + I(a, 6) + ", entry" +
               I(e, 11));
    }
}

}  // namespace ov::symmetry
