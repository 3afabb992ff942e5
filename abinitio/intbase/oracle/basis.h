// Basis sets of the integral oracle: a small reader of psi4's .gbs files, the
// normalisation of primitives and contractions, and the engine's shell
// arrays (shell_info, EXX, CXX) of a molecule.  Test use only; independent of
// the engine's own basis code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ov::oracle {

// One shell as a .gbs file lists it: kind "S", "P", "SP" or "D", the scale
// factor, exponents and coefficients over normalised primitives (c2 for the p
// part of an SP shell).
struct GbsShell {
  std::string kind;
  double scale = 1.0;
  std::vector<double> exps, c1, c2;
};

// The shells of one element ("O", "H", case as in the file) from a .gbs
// file; an element missing from the file is an error (std::runtime_error).
std::vector<GbsShell> read_gbs(const std::string& path, const std::string& element);

// Path of a basis fixture of the oracle: "sto-3g.gbs" holds the H and O
// entries of Debian psi4 1.3.2's file of that name, "6-31gs.gbs" the H, C and
// O entries, "6-31g.gbs" the H, C, N and O entries.
std::string fixture(const std::string& name);

struct Atom {
  std::string element;
  std::array<double, 3> xyz;  // bohr
};

// A contracted shell with the engine's types and marks: type 0 s, 1 sp (pure
// mark 1: p only), 2 d (pure mark 1: five pure functions).  cs, cp, cd
// multiply unnormalised primitives x^a y^b z^c exp(-alpha r^2) directly; a d
// coefficient normalises xx, as the engine's CXX do.
struct Shell {
  int32_t type = 0;
  int32_t pure = 0;
  int32_t atom = 0;  // 1-based
  std::array<double, 3> centre{};
  std::vector<double> exps, cs, cp, cd;
};

// Cartesian components per shell (sp s, x, y, z; d xx, yy, zz, xy, xz, yz)
// and the normalised functions a shell contributes: s 1, sp 4, p 3, d 6 or 5.
int32_t components(const Shell& s);
int32_t functions(const Shell& s);

// The molecule's shells, atom by atom, in the order of the .gbs entries;
// primitives normalised and every contraction scaled to unit self-overlap.
// pure_d marks every d shell pure.
std::vector<Shell> make_basis(const std::vector<Atom>& atoms, const std::string& gbs_path, bool pure_d);

// The molecule's shells as the engine holds them: 5 int32 per shell (type,
// primitives, first primitive, atom, pure mark), EXX, CXX (s, p, d, 0) and
// coordinates (3 per atom).
struct EngineArrays {
  int32_t nshell = 0, nprim = 0, natoms = 0;
  std::vector<int32_t> shell_info;
  std::vector<double> EXX, CXX, coords;
};
EngineArrays engine_arrays(const std::vector<Shell>& shells, const std::vector<Atom>& atoms);

}  // namespace ov::oracle
