/*
 * Tests the archive reader on two kinds of input. The water and methyl fixtures are compared with
 * matrices from Psi4, and small archives written out by Synthetic change one field at a time to
 * reach a given result code or message. read_synthetic puts the text into a temporary job, runs
 * read_archive and hands back the code, the record and what was printed. Further tests call the
 * word, field and core charge functions directly, and the last one runs fix_mo_phase on the
 * orbitals that the reader delivers.
 */
#include "graphics/isosurf/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graphics/common/test_sink.h"
#include "graphics/grid/phase.h"
#include "graphics/isosurf/test_job.h"

namespace ov::graphics {
namespace {

using testing::OutputSink;
using testing::psi4_matrix;
using testing::TestJob;
using testing::trace_product;

// Falls back to an empty static entry when the name is absent, so the test records a failure and
// goes on instead of following a null pointer.
const density_entry& entry(const molecule_record& m, const char* name) {
  const density_entry* e = find_density_entry(name, &m);
  EXPECT_NE(e, nullptr) << name;
  static const density_entry none;
  return e ? *e : none;
}

// The size check does not stop the function, so the loop is bounded by the shorter of the two
// vectors.
double largest_difference(const std::vector<float>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double d = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
  return d;
}

// Adds the spin matrices to get the total density; b must have at least as many elements as a.
std::vector<double> sum(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> s(a);
  for (size_t i = 0; i < s.size(); ++i) s[i] += b[i];
  return s;
}

TEST(ReadArchive, WaterClosedShellAgainstPsi4) {
  const std::unique_ptr<molecule_record> m = testing::load_fixture("water");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->atom_count, 3);
  EXPECT_EQ(m->basis_count, 7);
  EXPECT_EQ(m->shell_count, 4);
  EXPECT_EQ(m->primitive_count, 12);
  EXPECT_EQ(m->orbital_count, 7);
  EXPECT_EQ(m->alpha_electrons, 5);
  EXPECT_EQ(m->open_shell, 0);
  EXPECT_EQ(m->model_kind, 1);
  EXPECT_EQ(m->method, "RHF");
  EXPECT_EQ(m->basis_name, "STO-3G");
  EXPECT_EQ(m->core_charges, (std::vector<int32_t>{8, 1, 1}));
  // Pairs of first shell and number of further shells: oxygen has shells 1 and 2, and the
  // hydrogens have one each, 3 and 4.
  EXPECT_EQ(m->atom_shells, (std::vector<int32_t>{1, 1, 3, 0, 4, 0}));
  EXPECT_FLOAT_EQ(m->coordinates[2], -0.7395128f);
  EXPECT_FLOAT_EQ(m->energy_first, -74.963063104f);
  // Seven values: one line of four and one of three, for the energies and
  // for each orbital.
  EXPECT_FLOAT_EQ(m->alpha_energies[4], -0.39127422972f);
  EXPECT_FLOAT_EQ(m->alpha_energies[6], 0.74124100433f);
  EXPECT_FLOAT_EQ(m->alpha_orbitals[6], -0.0059631692242f);
  // Orbitals follow one another in blocks of 7 coefficients, so this is the fourth coefficient of
  // the third orbital.
  EXPECT_FLOAT_EQ(m->alpha_orbitals[7 * 2 + 3], -0.606561017f);
  ASSERT_EQ(m->density_entry_count(), 1);
  const density_entry& total = entry(*m, "total");
  EXPECT_LT(largest_difference(total.matrix, sum(psi4_matrix("water Da"), psi4_matrix("water Db"))), 1e-6);
  // The trace of density times overlap is the number of electrons, 10 for water. It would show a
  // matrix stored in the wrong order even if its elements were right.
  EXPECT_NEAR(trace_product(total.matrix, psi4_matrix("water S")), 10.0, 1e-6);
}

TEST(ReadArchive, MethylOpenShellAgainstPsi4) {
  const std::unique_ptr<molecule_record> m = testing::load_fixture("methyl");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->open_shell, 1);
  EXPECT_EQ(m->alpha_electrons, 5);
  EXPECT_EQ(m->beta_electrons, 4);
  ASSERT_EQ(m->density_entry_count(), 4);
  const char* names[] = {"alpha", "beta", "total", "spin"};
  // The order of the entries is part of what is tested, not only their presence.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m->density_entries[static_cast<size_t>(i)]->name, names[i]);
  const auto& da = psi4_matrix("methyl Da");
  const auto& db = psi4_matrix("methyl Db");
  EXPECT_LT(largest_difference(entry(*m, "alpha").matrix, da), 1e-6);
  EXPECT_LT(largest_difference(entry(*m, "beta").matrix, db), 1e-6);
  // The total adds up the rounding of two matrices, hence twice the tolerance of the single ones.
  EXPECT_LT(largest_difference(entry(*m, "total").matrix, sum(da, db)), 2e-6);
  const auto& s = psi4_matrix("methyl S");
  EXPECT_NEAR(trace_product(entry(*m, "alpha").matrix, s), 5.0, 1e-6);
  // Five alpha less four beta electrons leave a trace of 1.
  EXPECT_NEAR(trace_product(entry(*m, "spin").matrix, s), 1.0, 1e-6);
}

// A one-atom archive with one L shell (4 functions) and 4 orbitals.
struct Synthetic {
  std::string theory = "RHF";
  std::string basis = "STO-3G";
  int z = 8, charge = 0, multiplicity = 1;
  std::string counts;  // the job line's first 28 columns; empty: from the fields
  std::string shell = "   1   1   1   1   0";
  std::string after;  // lines after the orbitals
  std::string text() const {
    char line[128];
    // Four-column fields: 1 atom, 4 basis functions, 1 shell, 1 primitive, charge, multiplicity
    // and 4 orbitals. An eighth field fills the line to column 32, from where the reader looks for
    // the theory and basis words. A replacement in counts must keep these widths.
    std::snprintf(line, sizeof line, "   1   4   1   1%4d%4d   4   0", charge, multiplicity);
    std::string s = "T1\nT2\n" + (counts.empty() ? std::string(line) : counts) + " " + theory + " " + basis + "\n";
    s += "GEOMETRY\n" + std::to_string(z) + "  0.0  0.0  0.5\nBASIS\n" + shell + "\n";
    // The D exponents make the reader's conversion to "e" part of every synthetic read.
    s += "   1.0D+00\n   1.0D+00  1.0D+00  0.0  0.0\nENERGY\n  -1.0D+00  0.0\nWAVEFUNC\n";
    s += " -1.0 -0.5 0.1 0.2\n";
    // The orbitals form a unit matrix, one line each, because four basis functions fill exactly
    // one line.
    s += " 1.0 0.0 0.0 0.0\n 0.0 1.0 0.0 0.0\n 0.0 0.0 1.0 0.0\n 0.0 0.0 0.0 1.0\n";
    return s + after;
  }
};

int read_synthetic(const Synthetic& a, std::unique_ptr<molecule_record>& m, std::string* printed = nullptr,
                   const std::string& input = "RHF\nTitle\n0 1\nO 0 0 0\nENDCART\n") {
  TestJob job;
  job.write(".ovarchive", a.text());
  job.write(".ovinput", input);
  OutputSink sink;
  const int r = read_archive(job.base(), m);
  // The text has to be fetched while the sink still exists.
  if (printed) *printed = OutputSink::text();
  return r;
}

TEST(ReadArchive, AtomicNumbersAndCoreCharges) {
  struct Case {
    int z, charge;
    std::string basis;
    int result, core, max_core;
  };
  // The charges leave 6 electrons in each case that succeeds, so 3 orbitals of the 4 are filled.
  // For "LANL2DZ" the core charge of 53 is 7, and 7 - 1 = 6. The atomic numbers 87, 0 and -3 lie
  // outside the accepted range on both sides.
  const Case cases[] = {
      {86, 80, "STO-3G", 0, 86, 0},
      {87, 0, "STO-3G", 4, 0, 0},
      {0, 0, "STO-3G", 4, 0, 0},
      {-3, 0, "STO-3G", 4, 0, 0},
      {53, 1, "LANL2DZ", 0, 7, 53},
      {8, 2, "STO-3G", 0, 8, 0},
  };
  for (const Case& c : cases) {
    Synthetic a;
    a.z = c.z;
    a.charge = c.charge;
    a.basis = c.basis;
    std::unique_ptr<molecule_record> m;
    ASSERT_EQ(read_synthetic(a, m), c.result) << c.z;
    // A refused archive leaves m null, so there is nothing more to look at.
    if (c.result) continue;
    EXPECT_EQ(m->core_charges[0], c.core);
    EXPECT_EQ(m->max_core_atomic_number, c.max_core);
    EXPECT_EQ(m->alpha_electrons, (c.core - c.charge) / 2);
  }
}

TEST(ReadArchive, JobLineWords) {
  struct Case {
    std::string theory, basis, method, basis_name;
    int numerical;
  };
  // The first row overflows the eight theory columns, so its tail replaces the basis "XYZ". "DN"
  // alone is not numerical, because the prefix needs a third character and a word from the job
  // line ends at a blank. The last row is cut to 31 characters.
  const Case cases[] = {
      {"ABCDEFGHIJ", "XYZ", "ABCDEFGH", "IJ", 0},
      {"B3LYP", "DN*", "B3LYP", "DN*", 1},
      {"B3LYP", "DN", "B3LYP", "DN", 0},
      {"RHF", std::string(40, 'B'), "RHF", std::string(31, 'B'), 0},
  };
  for (const Case& c : cases) {
    Synthetic a;
    a.theory = c.theory;
    a.basis = c.basis;
    std::unique_ptr<molecule_record> m;
    ASSERT_EQ(read_synthetic(a, m), 0) << c.theory;
    EXPECT_EQ(m->method, c.method);
    EXPECT_EQ(m->basis_name, c.basis_name);
    // read_archive sets this flag but does not clear it, so the 0 expected after the "DN*" row
    // depends on its being reset between the reads.
    EXPECT_EQ(settings().numerical_basis, c.numerical) << c.basis;
    if (c.numerical) {
      EXPECT_STREQ(settings().numerical_basis_name, "DN*");
    }
  }
}

TEST(ReadArchive, PrintLevelFromTheKeywordBlockOnly) {
  Synthetic a;
  std::unique_ptr<molecule_record> m;
  // The "C" line gives 3. The next line ends the block but is itself still searched, so 5 replaces
  // 3, and the 7 on the title line is not reached.
  ASSERT_EQ(read_synthetic(a, m, nullptr, "C PRINTLEV=3\nOPT PRINTLEV=5\nTitle PRINTLEV=7\n0 1\nO 0 0 0\nENDCART\n"), 0);
  EXPECT_EQ(m->print_level, 5);
  EXPECT_EQ(settings().print_level, 5);
}

TEST(ReadArchive, ChargeSetsFromThePropertyArchive) {
  TestJob job;
  job.use_fixture("water");
  // Only one of the five charge sets is present, so the vector of another must stay empty.
  job.write(".ovproparc", " Orvane Properties Archive 6.0.12\n    \nCHELP\n  -0.8  0.4  0.41\nEND\n");
  std::unique_ptr<molecule_record> m;
  OutputSink sink;
  ASSERT_EQ(read_archive(job.base(), m), 0) << OutputSink::text();
  ASSERT_EQ(m->chelp_charges.size(), 3u);
  EXPECT_FLOAT_EQ(m->chelp_charges[0], -0.8f);
  EXPECT_FLOAT_EQ(m->chelp_charges[1], 0.4f);
  EXPECT_FLOAT_EQ(m->chelp_charges[2], 0.41f);
  EXPECT_TRUE(m->mulliken_charges.empty());
}

TEST(ReadArchive, OptionalSectionsAndTheirEnd) {
  struct Case {
    std::string after;
    int result, open_shell, entries;
  };
  // In order: the file ends after the orbitals; a blank line stands where a heading should be; an
  // unknown heading stops the reading quietly; a complete density of 10 values adds a second
  // matrix; the same density breaks off after its first line.
  const Case cases[] = {
      {"", 0, 0, 1},
      {"\n", 1, 0, 0},
      {"HESSIAN\n 1 2 3\n", 0, 0, 1},
      {"MP2DENS\n 0.1 0.0 0.0 0.0\n 0.0 0.0 0.0 0.0\n 0.0 0.0\n", 0, 0, 2},
      {"MP2DENS\n 0.1 0.0 0.0 0.0\n", 1, 0, 0},
  };
  for (const Case& c : cases) {
    Synthetic a;
    a.after = c.after;
    std::unique_ptr<molecule_record> m;
    ASSERT_EQ(read_synthetic(a, m), c.result) << c.after;
    if (c.result) continue;
    EXPECT_EQ(m->density_entry_count(), c.entries);
  }
  // The post-HF total carries the correction on P(1,1).
  Synthetic a;
  a.after = cases[3].after;
  std::unique_ptr<molecule_record> m;
  ASSERT_EQ(read_synthetic(a, m), 0);
  EXPECT_EQ(m->density_entries[1]->name, "total_mp2");
  // The section's first value is 0.1 and the others are 0, so the two totals differ by 0.1 in
  // their first element.
  EXPECT_NEAR(m->density_entries[1]->matrix[0] - m->density_entries[0]->matrix[0], 0.1, 1e-6);
}

TEST(ReadArchive, MissingFilesAndLines) {
  {
    TestJob job;
    OutputSink sink;
    std::unique_ptr<molecule_record> m;
    EXPECT_EQ(read_archive(job.base(), m), 1);
    EXPECT_EQ(OutputSink::text(), "  Unable to find archive file\n");
    EXPECT_EQ(m, nullptr);
  }
  {
    TestJob job;
    job.write(".ovarchive", Synthetic().text());
    OutputSink sink;
    std::unique_ptr<molecule_record> m;
    // The archive itself is complete here, yet the read fails, because the INPUT file is required
    // too.
    EXPECT_EQ(read_archive(job.base(), m), 1);
    EXPECT_EQ(OutputSink::text(), "Unable to fine input file '" + job.base() + ".ovinput'\n");
  }
  {
    TestJob job;
    job.write(".ovarchive", "T1\nT2\n");
    OutputSink sink;
    std::unique_ptr<molecule_record> m;
    EXPECT_EQ(read_archive(job.base(), m), 1);
    EXPECT_EQ(OutputSink::text(), " Archive line 3: the job line is missing\n");
  }
  // A short orbital line: the message names the orbital and the line.
  Synthetic a;
  std::string text = a.text();
  // Shortens the second orbital's line to two numbers. The length 16 is that of the text being
  // replaced, so the line break stays in place.
  text.replace(text.find(" 0.0 1.0 0.0 0.0"), 16, " 0.0 1.0");
  TestJob job;
  job.write(".ovarchive", text);
  job.write(".ovinput", "RHF\n");
  OutputSink sink;
  std::unique_ptr<molecule_record> m;
  EXPECT_EQ(read_archive(job.base(), m), 1);
  // The message prints the orbital number over the orbital count plus one, 2/5, and the line
  // within the block over its full lines plus two, 1/3. The line read keeps its own line break and
  // the format adds another, hence the two at the end.
  EXPECT_EQ(OutputSink::text(), "Error reading in orbitals of wavefunction\n--> orb 2/5, 1/3\n==>  0.0 1.0\n\n");
}

TEST(ReadArchive, CapacitiesAreCheckedBeforeUse) {
  struct Case {
    std::string counts, shell, message;
  };
  // An empty counts or shell text keeps the default. The rows in turn have a negative basis count,
  // 5 orbitals for 4 functions, 2 primitives where 1 exists, a first primitive of 0, a second atom
  // in a one-atom molecule, a kind beyond 3, and a shell whose functions do not add up to 4.
  const Case cases[] = {
      {"   1  -4   1   1   0   1   4   0", "", "a negative count"},
      {"   1   4   1   1   0   1   5   0", "", "more orbitals than basis functions"},
      {"", "   1   2   1   1   0", "shell primitives outside the primitive count"},
      {"", "   1   1   0   1   0", "shell primitives outside the primitive count"},
      {"", "   1   1   1   2   0", "shell atom outside the atom count"},
      {"", "   4   1   1   1   0", "shell kind outside 0 to 3"},
      {"", "   2   1   1   1   0", "shell functions differ from the basis count"},
  };
  for (const Case& c : cases) {
    Synthetic a;
    a.counts = c.counts;
    if (!c.shell.empty()) a.shell = c.shell;
    std::unique_ptr<molecule_record> m;
    std::string printed;
    EXPECT_EQ(read_synthetic(a, m, &printed), 1) << c.message;
    // Searches from the colon on, because the line number before it differs from case to case.
    EXPECT_NE(printed.find(": " + c.message + "\n"), std::string::npos) << printed;
  }
  // Shells of one atom that are not consecutive.
  TestJob job;
  job.write(".ovarchive",
            "T1\nT2\n   2   3   3   3   0   1   3   0 RHF      STO-3G\nGEOMETRY\n 1 0 0 0\n 1 0 0 1.4\nBASIS\n"
            "   0   1   1   1   0\n   0   1   2   2   0\n   0   1   3   1   0\n");
  job.write(".ovinput", "RHF\n");
  OutputSink sink;
  std::unique_ptr<molecule_record> m;
  EXPECT_EQ(read_archive(job.base(), m), 1);
  EXPECT_NE(OutputSink::text().find("Archive line 10: shells of one atom not consecutive"), std::string::npos)
      << OutputSink::text();
}

TEST(ParseTheory, ReferenceMethodOptionAndFlags) {
  struct Case {
    const char* theory;
    const char* basis;
    const char* reference;
    const char* method;
    const char* option;
    int flags;
  };
  // The first letter goes to the reference even when it is not one, which is why "B3LYP" leaves
  // "3LYP" and "AM1" leaves "M1". The flags are sums: 0x15 is wave function 0x1, semi-empirical
  // 0x4 and core 0x10. "AM1" gets them from its basis and "RAM1" from its method. "MND" counts as
  // "MNDO" because three characters are compared by default.
  const Case cases[] = {
      {"RHF", "6-31G*", "R", "HF", "", 0x1},
      {"UMP2(FC)", "6-31G*", "U", "MP2", "FC", 0x3},
      {"RMP2(FC)", "6-31G*", "R", "MP2", "FC", 0x3},
      {"ROHF", "6-31G*", "RO", "HF", "", 0x1},
      {"T:SVWN", "DN*", "R", "SVWN", "", 0x101},
      {"t:svwn", "DN ", "R", "SVWN", "", 0x101},
      {"B3LYP", "DN", "R", "3LYP", "", 0x1},
      {"MMFF", "", "R", "MFF", "", 0x0},
      {"SYBYL", "", "R", "YBYL", "", 0x0},
      {"AM1", "AM1", "R", "M1", "", 0x15},
      {"RAM1", "", "R", "AM1", "", 0x15},
      {"RHF", "MND", "R", "HF", "", 0x15},
      {"RHF", "LAV3P", "R", "HF", "", 0x11},
      {"RHF", "LACVP", "R", "HF", "", 0x21},
      {"UCCSD(T)", "6-31G", "U", "CCSD", "T", 0x3},
  };
  for (const Case& c : cases) {
    const theory_parts p = parse_theory(c.theory, c.basis);
    EXPECT_EQ(p.reference, c.reference) << c.theory;
    EXPECT_EQ(p.method, c.method) << c.theory;
    EXPECT_EQ(p.option, c.option) << c.theory;
    EXPECT_EQ(p.flags, c.flags) << c.theory << " " << c.basis;
  }
  // Over four characters "MND" is no longer "MNDO".
  EXPECT_EQ(parse_theory("RHF", "MND", 4).flags, 0x1);
}

TEST(CoreCharge, Tables) {
  struct Case {
    const char* basis;
    int z, core;
  };
  // Worked from the ranges: for "LANL2DZ" Z = 26 lies in 11 to 29, which starts at 1, so 1 + 15 =
  // 16, and Z = 60 lies in 58 to 71, which is 11 throughout. A basis without a table, and atomic
  // numbers 0 and 87, give back the atomic number.
  const Case cases[] = {
      {"LANL2DZ", 53, 7}, {"LANL2DZ", 30, 12}, {"LANL2DZ", 26, 16}, {"LANL2DZ", 60, 11}, {"LANL2DZ", 86, 8},
      {"LANL1DZ", 26, 8},  {"CEP-31G", 14, 4},  {"SHC", 50, 4},      {"LACVP", 10, 10},   {"LACVP", 47, 19},
      {"LAV3P", 10, 10},   {"LAV3P", 80, 12},   {"AM1", 6, 4},       {"MNDO", 30, 2},     {"PM3", 1, 1},
      {"PM3", 60, 3},      {"6-31G*", 53, 53},  {"LANL2DZ", 0, 0},   {"LANL2DZ", 87, 87},
  };
  for (const Case& c : cases) EXPECT_EQ(core_charge(c.basis, c.z), c.core) << c.basis << " " << c.z;
}

TEST(ArchiveFields, IntegerFieldsAndExponentLetters) {
  EXPECT_EQ(archive_int_field("   3   7   4", 4, 4), 7);
  EXPECT_EQ(archive_int_field("   3  -7", 4, 4), -7);
  // The field starts at the end of the line and so holds no characters.
  EXPECT_EQ(archive_int_field("   3", 4, 4), 0);
  // The width of 9 is cut to 7, so only the first seven digits are read.
  EXPECT_EQ(archive_int_field("12345678901", 0, 9), 1234567);
  char line[] = "1.5D-03 2.0d+01";
  exponent_letters_to_e(line);
  EXPECT_STREQ(line, "1.5e-03 2.0e+01");
}

}  // namespace
}  // namespace ov::graphics

namespace ov::graphics {
namespace {

TEST(OrbitalPhases, WaterArchive) {
  const std::unique_ptr<molecule_record> m = testing::load_fixture("water");
  ASSERT_NE(m, nullptr);
  // The phases are changed in place, so the comparison below needs a copy taken first.
  const std::vector<float> before = m->alpha_orbitals;
  fix_mo_phase(m.get(), &m->shell_count, &m->orbital_count, &m->basis_count, m->atomic_numbers.data(),
               m->shells.data(), m->alpha_orbitals.data());
  const int nbf = m->basis_count;
  for (int k = 0; k < m->orbital_count; ++k) {
    // Orbital 3 (oxygen p and hydrogen s only: the largest, -0.60656,
    // decides) and orbital 4 (first oxygen s -0.10320) are negated.
    const float sign = (k == 2 || k == 3) ? -1.0f : 1.0f;
    // Negating a float is exact, so equality can be demanded without a tolerance.
    for (int i = 0; i < nbf; ++i)
      EXPECT_EQ(m->alpha_orbitals[static_cast<size_t>(k * nbf + i)], sign * before[static_cast<size_t>(k * nbf + i)])
          << "orbital " << k + 1;
  }
  EXPECT_FLOAT_EQ(m->alpha_orbitals[2 * 7 + 3], 0.606561017f);
  const std::vector<float> once = m->alpha_orbitals;
  fix_mo_phase(m.get(), &m->shell_count, &m->orbital_count, &m->basis_count, m->atomic_numbers.data(),
               m->shells.data(), m->alpha_orbitals.data());
  // A second run must change nothing: once the signs are settled, the same rule finds them already
  // right.
  EXPECT_EQ(m->alpha_orbitals, once);
}

}  // namespace
}  // namespace ov::graphics
