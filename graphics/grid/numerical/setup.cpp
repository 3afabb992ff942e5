/*
 * Builds the program-wide tables of a numerical-basis molecule. setdft copies the atoms and runs
 * three steps in a fixed order: setfrz makes the element list and loads and prepares the radial
 * functions, setsym numbers the basis functions, and setlod lists the angular components of the
 * expansion. The later steps depend on the L values, final statuses and lmax left by setfrz. All
 * steps share the one object returned by dft_tables.
 */
#include "graphics/grid/numerical/setup.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "graphics/common/exit.h"
#include "graphics/grid/numerical/basisfile.h"
#include "graphics/grid/numerical/radial.h"
#include "graphics/grid/numerical/splines.h"
#include "graphics/grid/numerical/support.h"

namespace ov::graphics::grid {

namespace {

// Basis-type table: per atomic number the radial functions of the basis
// file, one hexadecimal digit each in file order; a function belongs to a
// basis type when its digit AND the type's mask is non-zero.  Rows of equal
// consecutive atomic numbers are merged.
struct DigitRow {
  int first_z, last_z;
  const char* digits;
};
// For "11848", mask 3 keeps the first two functions, since 8 & 3 and 4 & 3 are 0; mask 7 adds the
// one marked 4, and mask 15 keeps all five.
constexpr DigitRow kDigitRows[] = {
    {0, 0, ""},
    {1, 2, "11848"},
    {3, 4, "1111288888"},
    {5, 5, "11111288888"},
    {6, 10, "1111188828"},
    {11, 11, "1111111182"},
    {12, 12, "11111182"},
    {13, 18, "111111182"},
    {19, 19, "1111111112"},
    {20, 20, "111111112"},
    {21, 30, "1111111112"},
    {31, 36, "111111111112"},
    {37, 37, "1111111111121"},
    {38, 38, "111111111121"},
    {39, 45, "1111111111111"},
    {46, 46, "1111111111112"},
    {47, 47, "11111111111112"},
    {48, 48, "1111111111112"},
    {49, 50, "111111111111112"},
    {51, 54, "11111111111112"},
};

// Order of m within the block of one radial function (basis functions) and
// within one l of the expansion list.  They differ for l = 2.
constexpr int kBasisOrder[3][5] = {{0}, {1, -1, 0}, {0, 2, -2, 1, -1}};
// Short rows are padded with zeros, which look like a valid m, so readers must stop after 2l + 1
// entries.
constexpr int kExpansionOrder[kMaxHarmonicL + 1][9] = {
    {0}, {1, -1, 0}, {0, 1, -1, 2, -2}, {0, 1, -1, 2, -2, 3, -3}, {0, -1, 1, -2, 2, -3, 3, -4, 4}};

// Any other character yields 0, which no mask selects.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

// The name may fill all 16 bytes without a NUL, so the length search is bounded by the array size.
std::string ElementBasis::label() const { return std::string(name, strnlen(name, sizeof name)); }

NumericalBasisTables& dft_tables() {
  static NumericalBasisTables t;
  return t;
}

int dft_basis_type(const char* word) {
  if (std::strcmp(word, "DN") == 0) return 2;
  if (std::strcmp(word, "DN*") == 0) return 3;
  if (std::strcmp(word, "DN**") == 0) return 4;
  if (std::strcmp(word, "DNP+") == 0) return 5;
  return -1;
}

// Codes 2, 3, 4 and 5 give masks 1, 3, 7 and 15, so each type includes the functions of the types
// before it. Other codes give 0, which selects nothing.
int dft_basis_mask(int code) { return code >= 2 && code <= 5 ? (1 << (code - 1)) - 1 : 0; }
int dft_expansion_margin(int code) { return code == 5 ? 2 : 1; }

// Returns null outside 0 to 54; setfrz checks the range before it takes the string length.
const char* dft_basis_digits(int z) {
  for (const DigitRow& row : kDigitRows)
    if (z >= row.first_z && z <= row.last_z) return row.digits;
  return nullptr;
}

void setdft(molecule_record& molecule, int32_t& flag) {
  if (flag == 2) return;
  // Clears what an earlier or different molecule left behind, including the basis type and the
  // counts.
  testing::reset_dft_tables();
  NumericalBasisTables& t = dft_tables();
  if (molecule.atom_count > NMATOM) dft_fatal("Natoms>NMATOM in serdft");
  t.Natoms = molecule.atom_count > 0 ? molecule.atom_count : 0;
  assert(molecule.core_charges.size() >= static_cast<size_t>(t.Natoms) && "a nuclear charge per atom");
  t.atom_z.assign(molecule.core_charges.begin(), molecule.core_charges.begin() + t.Natoms);
  setfrz();
  setsym();
  char text[96];
  std::snprintf(text, sizeof text, "setdft: Norbs=%d while nbasis=%d", t.Norbs, molecule.basis_count);
  // A rejected radial function lowers Norbs, so this comparison is possible only after preparation
  // and numbering. Methane with "DN*" gives 14 for carbon plus 4 times 2 for hydrogen, 22 in all.
  if (t.Norbs != molecule.basis_count) dft_fatal(text);
  setlod();
  // Set last, so the flag reads 2 only once all tables are complete.
  flag = 2;
}

// Expects Natoms and atom_z to be filled in already.
void setfrz() {
  NumericalBasisTables& t = dft_tables();
  bool occurs[kMaxBasisZ + 1] = {};
  for (int z : t.atom_z) {
    // The check comes before the value is used as an index into occurs.
    if (z < 0 || z > kMaxBasisZ) {
      char text[96];
      std::snprintf(text, sizeof text, " atomic number %d beyond the numerical basis table in setfrz", z);
      dft_fatal(text);
    }
    occurs[z] = true;
  }
  t.B.clear();
  // Walking the marks rather than the atoms gives one entry per element, in increasing atomic
  // number whatever the atom order.
  for (int z = 0; z <= kMaxBasisZ; ++z) {
    if (!occurs[z]) continue;
    // Tested before appending, so 12 elements pass and the thirteenth fails.
    if (static_cast<int>(t.B.size()) == NMBAS) dft_fatal("Nbas>NMBAS in setfrz");
    t.B.emplace_back();
    t.B.back().Z = z;
  }
  t.Nbas = static_cast<int>(t.B.size());
  t.atom_element.assign(static_cast<size_t>(t.Natoms), 0);
  for (int a = 0; a < t.Natoms; ++a)
    for (int e = 0; e < t.Nbas; ++e)
      if (t.B[static_cast<size_t>(e)].Z == t.atom_z[static_cast<size_t>(a)]) t.atom_element[static_cast<size_t>(a)] = e;

  const char* word = settings().numerical_basis_name;
  t.basis_type = dft_basis_type(word);
  if (t.basis_type == -1) {
    char text[64];
    std::snprintf(text, sizeof text, " invalid DftBasisType %.7s in setfrz", word);
    dft_fatal(text);
  }
  // Record count and statuses are set before the file is read, because the digits refer to
  // functions by their position in the file.
  const int mask = dft_basis_mask(t.basis_type);
  for (ElementBasis& el : t.B) {
    const char* digits = dft_basis_digits(static_cast<int>(el.Z));
    el.ndim = static_cast<int>(std::strlen(digits));
    el.functions.assign(static_cast<size_t>(el.ndim), RadialFunction{});
    for (int j = 0; j < el.ndim; ++j)
      el.functions[static_cast<size_t>(j)].status = (hex_digit(digits[j]) & mask) ? kInBasis : kEliminated;
  }
  read_basis();
  prepare_radial_functions();
}

void setsym() {
  NumericalBasisTables& t = dft_tables();
  t.functions.clear();
  t.first_function.assign(static_cast<size_t>(t.Natoms) + 1, 0);
  int run = 0;
  for (int a = 0; a < t.Natoms; ++a) {
    t.first_function[static_cast<size_t>(a)] = run;
    const ElementBasis& el = t.B[static_cast<size_t>(t.atom_element[static_cast<size_t>(a)])];
    for (int ib = 0; ib < el.ndim; ++ib) {
      const RadialFunction& f = el.functions[static_cast<size_t>(ib)];
      // An eliminated function gets no numbers, but ib still counts it, so ib remains a direct
      // index into el.functions.
      if (f.status != kInBasis) continue;
      // kBasisOrder has rows for L = 0 to 2 only, so this must precede the lookup.
      if (f.L < 0 || f.L > 2) {
        char text[96];
        std::snprintf(text, sizeof text, " L=%d of %s beyond d functions in setsym", f.L, el.label().c_str());
        dft_fatal(text);
      }
      for (int k = 0; k < 2 * f.L + 1; ++k) t.functions.push_back({f.L, kBasisOrder[f.L][k], ib, a});
      run += 2 * f.L + 1;
    }
  }
  // The closing entry lets the functions of atom a be read as first_function[a] up to
  // first_function[a + 1], for the last atom too.
  t.first_function[static_cast<size_t>(t.Natoms)] = run;
  t.Norbs = run;
}

void setlod() {
  NumericalBasisTables& t = dft_tables();
  t.expansion.clear();
  t.first_component.assign(static_cast<size_t>(t.Natoms) + 1, 0);
  // The margin extends the expansion beyond the largest L of the basis: by 2 for code 5, otherwise
  // by 1.
  const int b = dft_expansion_margin(t.basis_type);
  int run = 0;
  for (int a = 0; a < t.Natoms; ++a) {
    t.first_component[static_cast<size_t>(a)] = run;
    const ElementBasis& el = t.B[static_cast<size_t>(t.atom_element[static_cast<size_t>(a)])];
    // setsym keeps L <= 2, so l stays within the harmonics (at most 2 + 2).
    const int top = el.lmax + b;
    assert(top <= kMaxHarmonicL);
    for (int l = 0; l <= top; ++l)
      for (int k = 0; k < 2 * l + 1; ++k) t.expansion.push_back({l, kExpansionOrder[l][k], a});
    // The sum of 2l + 1 for l = 0 to top is (top + 1)^2: lmax 2 with margin 1 gives top 3 and 16
    // components.
    run += (top + 1) * (top + 1);
  }
  t.first_component[static_cast<size_t>(t.Natoms)] = run;
}

namespace testing {
// Assigns to the existing object, so references from dft_tables stay valid, while pointers to
// elements of its vectors do not.
void reset_dft_tables() { dft_tables() = NumericalBasisTables{}; }
}  // namespace testing

}  // namespace ov::graphics::grid
