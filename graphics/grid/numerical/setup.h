// Numerical-basis set-up: the element list of the molecule with the radial
// functions its basis type selects, the basis-function numbering (which must
// reproduce the order of the archive's orbital coefficients) and the list of
// angular components per atom that the potential expands the charge in.
//
// The tables are program-wide, built once by setdft on the first request of
// a numerical-basis molecule and only read afterwards.  Every failure ends
// the run through dft_fatal (code 2).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/common/records.h"

namespace ov::graphics::grid {

inline constexpr int NMATOM = 200;  // atoms of the molecule
inline constexpr int NMBAS = 12;    // distinct elements
inline constexpr int kMaxBasisZ = 54;       // last row of the basis-type table
inline constexpr int kMaxRadialPoints = 300;
inline constexpr int kRadialRoom = kMaxRadialPoints + 1;

// Radial-function status.
inline constexpr int kInBasis = 0;
inline constexpr int kEliminated = 2;

struct RadialFunction {
  int status = kEliminated;  // kInBasis, or kEliminated (not of the basis type, or rejected)
  int n = 0;                 // principal quantum number
  int L = 0;                 // angular momentum
  double occ = 0;            // occupation in the free atom; 0 for pure basis functions
  double e = 0;              // orbital energy of the free atom, hartree
  std::array<double, kRadialRoom> u{};   // u(r) = r R(r) at the element's points
  std::array<double, kRadialRoom> u2{};  // spline second derivatives of u
};

struct ElementBasis {
  char name[16] = {};  // label from the basis file: raw bytes, not terminated
  int ndim = 0;        // radial functions: the table's count, then the number read
  int npts = 0;        // radial points, at most 300
  int lmax = 0;        // largest L among the functions not eliminated
  double atomic_energy = 0;
  double reserved = 0;
  double diadl = 0;    // reciprocal step of the grid in ln r
  // r[0 .. npts-1], then at npts the reciprocal spacings 1/(r[k+1] - r[k]).
  std::array<double, 2 * kRadialRoom> r{};
  double Z = 0;
  // Free-atom density times r^2, and r times its potential energy less the
  // exchange-correlation part, with their spline second derivatives.
  std::array<double, kRadialRoom> density{}, density2{};
  std::array<double, kRadialRoom> potential{}, potential2{};
  std::vector<RadialFunction> functions;  // ndim records

  // The label as text: at most 16 characters, up to the first NUL.
  std::string label() const;
};

struct BasisFunctionEntry {
  int L, m;
  int ib;   // radial function within the element
  int iat;  // atom
};

struct ExpansionEntry {
  int l, m;
  int iat;
};

struct NumericalBasisTables {
  int Natoms = 0;
  std::vector<int> atom_z;        // nuclear charge per atom
  std::vector<int> atom_element;  // index into B per atom
  int Nbas = 0;
  std::vector<ElementBasis> B;    // in increasing atomic number
  int basis_type = -1;            // code of dft_basis_type
  // iso numbering: entries and, per atom, its first number; one more entry
  // after the last atom holds Norbs.
  std::vector<BasisFunctionEntry> functions;
  std::vector<int> first_function;
  int Norbs = 0;
  // jso numbering: components and, per atom, its first; one more entry
  // after the last atom holds the total.
  std::vector<ExpansionEntry> expansion;
  std::vector<int> first_component;
};

// The program-wide tables.
NumericalBasisTables& dft_tables();

// Code of a basis-type word, exact and case-sensitive: "DN" 2, "DN*" 3,
// "DN**" 4, "DNP+" 5, anything else -1.
int dft_basis_type(const char* word);
// Mask of radial-function digits and expansion margin b of a code (2 .. 5).
int dft_basis_mask(int code);
int dft_expansion_margin(int code);
// Digits of the basis-type table for an atomic number 0 .. 54 (one
// hexadecimal digit per radial function of the file, in file order).
const char* dft_basis_digits(int z);

// Builds all tables for the molecule unless `flag` is 2, then sets it to 2.
void setdft(molecule_record& molecule, int32_t& flag);
// Element list, basis-type selection, basis file, radial preparation.
void setfrz();
// Basis-function numbering.
void setsym();
// Expansion list.
void setlod();

namespace testing {
// Empty tables, as at start-up (tests only).
void reset_dft_tables();
}  // namespace testing

}  // namespace ov::graphics::grid
