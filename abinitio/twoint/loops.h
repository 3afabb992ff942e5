// Atom and atom-pair quartet loops of the in-core integral pass.
//
// The drivers hand every atom to a one-centre loop and every ordered atom
// pair I != J to an atom-pair loop; together they produce each shell quartet
// of the basis once (up to the eight index orders of (ij|kl)), grouped in
// atom blocks.  Each quartet is put in canonical order (switch_), its block
// computed (spd2e_) and stored (stows_ / stowsp_) or replicated (replics_ /
// replicsp_).
//
// Blocks of the pair (I, J), in this order (atom label (W X|Y Z)):
//   a (I I|I J);  only when J > I: b (I I|J J), c (I J|I J);
//   for K = J+1 .. natoms, K != I:  d (I I|J K), e (I J|I K);
//   when J > I: for K < L, both > I and != J:  f (I J|K L).
// Symmetry test of a block with label L = nprio_(W, X, Y, Z): the block is
// skipped when an operation t = 2 .. nops gives a larger label; the skeleton
// loops (skeleton flag, lowest bit) weight a kept block nops/c, c the number
// of operations that leave its label unchanged (the identity included); the
// replicating loops always test and keep the weight 1.0, since replication
// writes the images.  The one-centre block of atom I is skipped when an
// image atom is larger than I.
// Mode 3 (planar kernels) when every pair of the block's atoms has
// |dy| <= 1e-05 bohr, else 1; one-centre blocks are always mode 3.
//
// Common arguments (layouts of the drivers, incore.h):
//   natoms, nbf, nshell   sizes
//   shell_info            5 int32 per shell (type, primitives, first
//                         primitive, atom, pure mark)
//   coords                3 doubles per atom, bohr
//   EXX, coef             exponents; working coefficient records (exgen_)
//   first                 first basis function of each shell
//   skeleton              skeleton loops only: lowest bit set for weights
//   nops, atom_map        operations and the image of atom a under t at
//                         atom_map[48 (a-1) + (t-1)]
//   shell_map, sign1/2    replicating loops: shell images (48 per shell) and
//                         the sign tables of genitr_
//   atom_shells           2 int32 per atom: first shell, shells minus one
//                         (-1: none, the first word is then not read)
//   nt, E, prim_offsets   primitive count, pair-factor matrix, 0-based first
//                         primitive per shell (exgen_)
//   npair, sm             pair count and the supermatrix
//   ia, off               pair index table (nbf x nbf), pair offsets
//   products, ranges      d-normalisation products and per-class ranges
//                         (setnorm_)
//   pure_d                nonzero when some d shell is pure
#pragma once

#include <cstdint>

void twoea_(int32_t I, int32_t natoms, int32_t nbf, int32_t nshell, const int32_t* shell_info, const double* coords,
            const double* EXX, const double* coef, const int32_t* first, int32_t skeleton, int32_t nops,
            const int32_t* atom_map, const int32_t* atom_shells, int32_t nt, const double* E,
            const int32_t* prim_offsets, int64_t npair, double* sm, const int32_t* ia, const int64_t* off,
            const double* products, const int32_t* ranges, int32_t pure_d);
void twoeasp_(int32_t I, int32_t natoms, int32_t nbf, int32_t nshell, const int32_t* shell_info, const double* coords,
              const double* EXX, const double* coef, const int32_t* first, int32_t skeleton, int32_t nops,
              const int32_t* atom_map, const int32_t* atom_shells, int32_t nt, const double* E,
              const int32_t* prim_offsets, int64_t npair, float* sm, const int32_t* ia, const int64_t* off,
              const double* products, const int32_t* ranges, int32_t pure_d);

void twoeat_(int32_t I, int32_t natoms, int32_t nbf, int32_t nshell, const int32_t* shell_info, const double* coords,
             const double* EXX, const double* coef, const int32_t* first, int32_t nops, const int32_t* atom_map,
             const int32_t* shell_map, const double* sign1, const double* sign2, const int32_t* atom_shells, int32_t nt,
             const double* E, const int32_t* prim_offsets, int64_t npair, double* sm, const int32_t* ia,
             const int64_t* off, const double* products, const int32_t* ranges, int32_t pure_d);
void twoeatsp_(int32_t I, int32_t natoms, int32_t nbf, int32_t nshell, const int32_t* shell_info, const double* coords,
               const double* EXX, const double* coef, const int32_t* first, int32_t nops, const int32_t* atom_map,
               const int32_t* shell_map, const double* sign1, const double* sign2, const int32_t* atom_shells,
               int32_t nt, const double* E, const int32_t* prim_offsets, int64_t npair, float* sm, const int32_t* ia,
               const int64_t* off, const double* products, const int32_t* ranges, int32_t pure_d);

void twoecd_(int32_t I, int32_t J, int32_t natoms, int32_t nbf, int32_t nshell, const int32_t* shell_info,
             const double* coords, const double* EXX, const double* coef, const int32_t* first, int32_t skeleton,
             int32_t nops, const int32_t* atom_map, const int32_t* atom_shells, int32_t nt, const double* E,
             const int32_t* prim_offsets, int64_t npair, double* sm, const int32_t* ia, const int64_t* off,
             const double* products, const int32_t* ranges, int32_t pure_d);
void twoecdsp_(int32_t I, int32_t J, int32_t natoms, int32_t nbf, int32_t nshell, const int32_t* shell_info,
               const double* coords, const double* EXX, const double* coef, const int32_t* first, int32_t skeleton,
               int32_t nops, const int32_t* atom_map, const int32_t* atom_shells, int32_t nt, const double* E,
               const int32_t* prim_offsets, int64_t npair, float* sm, const int32_t* ia, const int64_t* off,
               const double* products, const int32_t* ranges, int32_t pure_d);

void twoecdt_(int32_t I, int32_t J, int32_t natoms, int32_t nbf, int32_t nshell, const int32_t* shell_info,
              const double* coords, const double* EXX, const double* coef, const int32_t* first, int32_t nops,
              const int32_t* atom_map, const int32_t* shell_map, const double* sign1, const double* sign2,
              const int32_t* atom_shells, int32_t nt, const double* E, const int32_t* prim_offsets, int64_t npair,
              double* sm, const int32_t* ia, const int64_t* off, const double* products, const int32_t* ranges,
              int32_t pure_d);
void twoecdtsp_(int32_t I, int32_t J, int32_t natoms, int32_t nbf, int32_t nshell, const int32_t* shell_info,
                const double* coords, const double* EXX, const double* coef, const int32_t* first, int32_t nops,
                const int32_t* atom_map, const int32_t* shell_map, const double* sign1, const double* sign2,
                const int32_t* atom_shells, int32_t nt, const double* E, const int32_t* prim_offsets, int64_t npair,
                float* sm, const int32_t* ia, const int64_t* off, const double* products, const int32_t* ranges,
                int32_t pure_d);

namespace ov::twoint {

// Largest |dy| (bohr) between two atoms of a block that still runs in the
// planar mode.
inline constexpr double kPlanarTolerance = 1e-05;

}  // namespace ov::twoint
