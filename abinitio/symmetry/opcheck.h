// Capacity checks shared by the routines that read an operation list: the
// tables have room for 48 operations and the atom maps index the atoms, so
// input beyond either ends the job with a message and exit code 1 before
// anything is read or written past the end.
#pragma once

#include <cstdint>

namespace ov::symmetry {

// nops at most 48.
void require_op_capacity(int32_t nops);
// Every entry (k, a), k = 1 ... nops, a = 1 ... natoms, of the atom map
// (leading dimension 48) lies in 1 ... natoms.
void require_atom_map(int32_t nops, int32_t natoms, const int32_t* atmap);
// Ends the job with the given message line and exit code 1.
[[noreturn]] void refuse_symmetry_input(const char* what);

}  // namespace ov::symmetry
