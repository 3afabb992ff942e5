/*
 * Reads a job's ARCHIVE file line by line into a new molecule_record and completes it from the
 * INPUT file and the property archive. The job line's counts size the arrays, and its theory and
 * basis words decide whether the basis and orbital sections are read at all. Sections come in a
 * fixed order, so each read depends on the one before having consumed exactly its lines. Core
 * charges and electron counts are worked out after that, and the density matrices are built last,
 * from the completed record. The caller receives the record only when every step has succeeded.
 */
#include "graphics/isosurf/archive.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "abinitio/basis/basis.h"
#include "graphics/common/arrays.h"
#include "graphics/common/exit.h"
#include "graphics/common/properties.h"
#include "graphics/common/proparc.h"
#include "graphics/common/text.h"
#include "graphics/isosurf/density.h"
#include "utils/cmdline.h"

namespace ov::graphics {

namespace {
constexpr int kLineBuffer = 260;
// The highest atomic number the core tables hold. read_archive refuses atoms beyond it with code
// 4, and core_charge returns their atomic number unchanged.
constexpr int kMaxZ = 86;
// The longest theory or basis word that is kept; further characters are dropped.
constexpr size_t kWordMax = 31;

// One table as ranges: from Z = a to b the values rise by one from m to n
// (m = n: the same value throughout).
struct zrange {
  int a, b, m, n;
};
using core_table = std::array<int, kMaxZ + 1>;

// Expands the ranges into a table indexed directly by atomic number. The row {3, 10, 1, 8} gives Z
// = 6 the value 1 + (6 - 3) = 4. When m and n differ, n serves only as a record of the end value,
// so a new row must keep n - m equal to b - a. Entries that no row covers stay 0.
core_table make_table(std::initializer_list<zrange> ranges) {
  core_table t{};
  for (const zrange& r : ranges)
    for (int z = r.a; z <= r.b; ++z) t[static_cast<size_t>(z)] = r.m == r.n ? r.m : r.m + (z - r.a);
  return t;
}

const core_table kSemiEmpirical = make_table({{1, 2, 1, 2}, {3, 10, 1, 8}, {11, 18, 1, 8}, {19, 29, 1, 11},
                                              {30, 36, 2, 8}, {37, 47, 1, 11}, {48, 54, 2, 8}, {55, 57, 1, 3},
                                              {58, 71, 3, 3}, {72, 79, 4, 11}, {80, 86, 2, 8}});
const core_table kSmallCore = make_table({{1, 2, 1, 2}, {3, 10, 1, 8}, {11, 18, 1, 8}, {19, 30, 1, 12},
                                          {31, 36, 3, 8}, {37, 48, 1, 12}, {49, 54, 3, 8}, {55, 57, 1, 3},
                                          {58, 71, 3, 3}, {72, 80, 4, 12}, {81, 86, 3, 8}});
const core_table kSecondFamily = make_table({{1, 2, 1, 2}, {3, 10, 1, 8}, {11, 29, 1, 19}, {30, 30, 12, 12},
                                             {31, 47, 3, 19}, {48, 48, 12, 12}, {49, 57, 3, 11}, {58, 71, 11, 11},
                                             {72, 79, 12, 19}, {80, 80, 12, 12}, {81, 86, 3, 8}});
const core_table kLacv = make_table({{1, 10, 1, 10}, {11, 29, 1, 19}, {30, 30, 12, 12}, {31, 47, 3, 19},
                                     {48, 48, 12, 12}, {49, 57, 3, 11}, {58, 71, 11, 11}, {72, 79, 12, 19},
                                     {80, 80, 12, 12}, {81, 86, 3, 8}});
const core_table kLav = make_table({{1, 10, 1, 10}, {11, 18, 1, 8}, {19, 30, 1, 12}, {31, 36, 3, 8},
                                    {37, 48, 1, 12}, {49, 54, 3, 8}, {55, 57, 1, 3}, {58, 71, 3, 3},
                                    {72, 80, 4, 12}, {81, 86, 3, 8}});

// True when s starts with the first n characters of prefix, or with all of it when n is 0. A
// shorter s does not match: "DN" does not begin with "DN ". With n = 3, "MNDO" already matches
// "MND". n must not exceed the length of prefix.
bool begins(const std::string& s, const char* prefix, size_t n = 0) {
  if (n == 0) n = std::strlen(prefix);
  return s.compare(0, n, prefix, n) == 0 && s.size() >= std::min(n, std::strlen(prefix));
}

// The archive being read, with its line count for messages.
class archive_lines {
 public:
  // Takes ownership of the open file, which the destructor closes, so read_archive can return from
  // any point without closing it. Copying is deleted because two owners would close the file
  // twice.
  explicit archive_lines(FILE* f) : m_file(f) { reset_text_line_state(); }
  ~archive_lines() { std::fclose(m_file); }
  archive_lines(const archive_lines&) = delete;
  archive_lines& operator=(const archive_lines&) = delete;
  // false at the end of the file (the buffer is then empty).
  bool next() {
    const bool got = get_text_line(m_line, kLineBuffer, m_file) != nullptr;
    if (got) ++m_number;
    return got;
  }
  // The next line with its exponents converted.
  bool next_numbers() {
    const bool got = next();
    exponent_letters_to_e(m_line);
    return got;
  }
  // Points into the single line buffer, so the text is overwritten by the next read; copy what
  // must outlive it.
  char* line() { return m_line; }
  int number() const { return m_number; }
  // Result 1 after a message naming the line just read.
  int refuse(const char* what) {
    output_printf(" Archive line %d: %s\n", m_number, what);
    return 1;
  }

 private:
  FILE* m_file;
  char m_line[kLineBuffer] = {0};
  int m_number = 0;
};

// Reads up to `want` numbers; true when all were read.
bool scan_floats(const char* line, int want, float* out) {
  // There is room for four numbers, so want must not exceed 4.
  double v[4];
  if (scan_numbers(line, want, v) != want) return false;
  for (int i = 0; i < want; ++i) out[i] = static_cast<float>(v[i]);
  return true;
}

enum class block_kind { alpha_energies, alpha_orbital, other };

// A block of n values, four a line: 0, 1 or 3.
int read_block(archive_lines& in, int64_t n, float* out, block_kind kind, int vector, int vectors) {
  // Seven values make one full line and a rest of three, eight make two full lines and no rest.
  // Each block starts on a new line, so values of two blocks do not share one.
  const int64_t full = n / 4;
  const int64_t rest = n % 4;
  // Division truncates towards zero, so n = -1 gives full = 0 and rest = -1; both have to be
  // tested to catch a negative count.
  if (full < 0 || rest < 0) return 3;
  for (int64_t j = 0; j < full; ++j) {
    const bool got = in.next_numbers();
    // The end of the file is tested first, and a line with fewer than four numbers fails like a
    // missing one. Only the alpha blocks print their own messages here; the others just return 1.
    if (!got || !scan_floats(in.line(), 4, out + 4 * j)) {
      if (kind == block_kind::alpha_energies) output_printf("Error reading in wavefunction\n");
      if (kind == block_kind::alpha_orbital) {
        output_printf("Error reading in orbitals of wavefunction\n");
        output_printf("--> orb %d/%d, %d/%d\n", vector, vectors + 1, static_cast<int>(j + 1),
                      static_cast<int>(full + 2));
        output_printf("==> %s\n", in.line());
      }
      return 1;
    }
  }
  if (rest > 0) {
    const bool got = in.next_numbers();
    if (!got || !scan_floats(in.line(), static_cast<int>(rest), out + 4 * full)) {
      if (kind == block_kind::alpha_energies) output_printf("Error reading in wavefunction (%d)\n", static_cast<int>(rest));
      return 1;
    }
  }
  return 0;
}

// The first word of a line (empty when it has none).
std::string first_word(const char* line) {
  std::string w;
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') w.push_back(*p++);
  return w;
}

// Checks the shell rows against the counts before anything reads by them.
int check_shells(archive_lines& in, const molecule_record& m, bool numerical) {
  // Summed in 64 bits, so that many shells cannot overflow the total before it is compared with
  // the basis count.
  int64_t functions = 0;
  for (int s = 0; s < m.shell_count; ++s) {
    // A row holds the kind, the number of primitives, the first primitive, the atom and a fifth
    // number passed on to functions_per_shell. Primitives and atoms count from 1. The check runs
    // after all rows are read, so a refusal names the line of the last row.
    const int32_t* row = &m.shells[static_cast<size_t>(5 * s)];
    const int32_t kind = row[0], count = row[1], first = row[2], atom = row[3];
    if (kind < 0 || kind > 3) return in.refuse("shell kind outside 0 to 3");
    // The sum is formed in 64 bits because first + count could overflow an int. With 12
    // primitives, first = 10 and count = 3 end at 12 and pass, while count = 4 is refused.
    if (count < 0 || first < 1 || int64_t{first} + count - 1 > m.primitive_count)
      return in.refuse("shell primitives outside the primitive count");
    if (atom < 1 || atom > m.atom_count) return in.refuse("shell atom outside the atom count");
    // read_archive stores an atom's shells as one range, which cannot describe shells that are
    // split up. When the atom changes, the earlier rows are searched for it: atoms 1, 2, 1 are
    // refused at the third row, while 1, 1, 2 pass.
    if (s > 0 && atom != m.shells[static_cast<size_t>(5 * (s - 1) + 3)]) {
      for (int t = 0; t < s - 1; ++t)
        if (m.shells[static_cast<size_t>(5 * t + 3)] == atom) return in.refuse("shells of one atom not consecutive");
    }
    functions += ov::basis::functions_per_shell(kind, row[4]);
  }
  // A numerical basis is exempt from this comparison. For the others a mismatch would make the
  // orbital rows disagree with the shells.
  if (!numerical && functions != m.basis_count) return in.refuse("shell functions differ from the basis count");
  return 0;
}

// The keyword block of the job input: PRINTLEV=.  0 or 1.
int read_input_keywords(molecule_record& m) {
  char path[1024];
  int length = 0;
  getfilename2_("INPUT", path, &length, -1, sizeof path);
  FILE* in = std::fopen(path, "rb");
  if (!in) {
    output_printf("Unable to fine input file '%s'\n", path);
    return 1;
  }
  // The line reader starts afresh on this second file. The archive is still open at this point but
  // is not read again.
  reset_text_line_state();
  char line[kLineBuffer];
  while (get_text_line(line, kLineBuffer, in)) {
    // The search comes before the test that ends the block, so the first line that is not a "C"
    // line is still searched and the lines after it are not. A later value replaces an earlier
    // one, and values below 1 are ignored.
    if (const char* at = std::strstr(line, "PRINTLEV=")) {
      const int32_t n = leading_int(at + 9);
      if (n >= 1) {
        m.print_level = n;
        settings().print_level = n;
      }
    }
    const bool keyword_line = line[0] == 'C' && (line[1] == ' ' || line[1] == '\n' || line[1] == '\0');
    if (!keyword_line) break;
  }
  std::fclose(in);
  return 0;
}

// The charge sets of the property archive.  0 or 2.
int read_charge_sets(molecule_record& m) {
  int count = 0;
  // The charge sections of the property archive are per atom: the molecule
  // tells how many atoms when nothing has yet.
  if (property_atom_count() < 1) set_property_atom_count(m.atom_count);
  // The atom count has to be set before this read, since the sections are sized by it. An archive
  // that yields nothing is no error: the charge vectors then stay as they were.
  read_property_archive(&count);
  if (count < 1) return 0;
  struct set {
    const char* name;
    std::vector<float>* values;
  };
  const set sets[] = {{"CHELP", &m.chelp_charges},
                      {"MULLIKEN", &m.mulliken_charges},
                      {"NPA", &m.npa_charges},
                      {"MM_CHARGE", &m.mm_charges},
                      {"MM_VDWRAD", &m.mm_vdw_radii}};
  for (const set& s : sets) {
    // Asking for the first element tells whether the set is present. An absent set leaves its
    // vector untouched, so an empty vector means that there are no such charges.
    if (!property_element(s.name, nullptr, 1, 1, 1)) continue;
    if (!size_array(*s.values, m.atom_count)) return 2;
    for (int i = 1; i <= m.atom_count; ++i)
      (*s.values)[static_cast<size_t>(i - 1)] = static_cast<float>(property_value(s.name, i, 1, 1));
  }
  return 0;
}

// Builds the matrices other code looks up by name. A closed shell needs only "total"; an open
// shell gets alpha, beta, total and spin in that order. With a post-HF density the same names are
// built a second time with mp2 = 1, after the plain ones. The first failure ends the work with 7.
int build_standard_matrices(molecule_record& m, bool post_hf) {
  const orbital_changes none{};
  auto build = [&](const char* name, int mp2) {
    return build_density_matrix(name, nullptr, m, mp2, 0, none, none, none, none);
  };
  if (m.model_kind == 2 || !m.open_shell) {
    if (build("total", 0)) return 7;
    if (m.model_kind == 1 && post_hf && build("total", 1)) return 7;
    return 0;
  }
  for (int mp2 : {0, 1}) {
    if (mp2 && !post_hf) break;
    for (const char* name : {"alpha", "beta", "total", "spin"})
      if (build(name, mp2)) return 7;
  }
  return 0;
}
}  // namespace

int archive_int_field(const char* line, int offset, int width) {
  // Seven characters and the closing zero fill the buffer exactly, so a wider field is cut rather
  // than overrunning it.
  if (width > 7) width = 7;
  char field[8] = {0};
  const size_t len = std::strlen(line);
  // The bound on the line length lets a field start beyond the end of a short line; it then stays
  // empty and reads as 0.
  for (int i = 0; i < width && static_cast<size_t>(offset + i) < len; ++i) {
    const char c = line[offset + i];
    if (c == '\n' || c == '\r') break;
    field[i] = c;
  }
  return leading_int(field);
}

void exponent_letters_to_e(char* line) {
  for (char* p = line; *p; ++p)
    if (*p == 'D' || *p == 'd') *p = 'e';
}

theory_parts parse_theory(const std::string& theory_in, const std::string& basis, int basis_width) {
  std::string t;
  for (char c : theory_in) {
    if (c == ' ' || c == '\0' || t.size() == kWordMax) break;
    t.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  theory_parts p;
  // The first letter is taken as the reference whatever it is, and anything but "U" or "RO" counts
  // as "R". So "B3LYP" gives the method "3LYP", and a prefix such as "T:" is passed over whole.
  size_t used = 1;
  if (begins(t, "RO")) {
    p.reference = "RO";
    used = 2;
  } else {
    p.reference = !t.empty() && t[0] == 'U' ? "U" : "R";
  }
  if (t.size() > 1 && t[1] == ':') used = 2;
  // An empty word would leave used = 1 beyond its end, and substr would throw.
  if (used > t.size()) used = t.size();
  // For "UMP2(FC)" used is 1 and the bracket is at 4, so the method is "MP2" and the option runs
  // from 5 up to the closing bracket at 7. Without a bracket or blank the method runs to the end.
  const size_t method_end = std::min(t.find_first_of(" (", used), t.size());
  p.method = t.substr(used, method_end - used);
  if (method_end < t.size() && t[method_end] == '(') {
    const size_t option_end = std::min(t.find_first_of(" )", method_end + 1), t.size());
    p.option = t.substr(method_end + 1, option_end - method_end - 1);
  }
  const size_t width = basis_width > 3 ? 4 : 3;
  // These names are compared with the whole word, because the method has already lost its first
  // letter: "MMFF" has become "MFF".
  if (!begins(t, "MECH") && !begins(t, "MMFF") && !begins(t, "SYBYL")) p.flags |= kTheoryWaveFunction;
  const std::string& m = p.method;
  if (begins(m, "AM1") || begins(m, "MNDO") || begins(m, "PM3") || begins(basis, "AM1") ||
      begins(basis, "MNDO", width) || begins(basis, "PM3"))
    p.flags |= kTheorySemiEmpirical | kTheoryLavCore;
  for (const char* word : {"MP", "LMP2", "CCD", "QCIS", "VOD", "VQCC", "CCSD", "OD"})
    if (begins(m, word)) p.flags |= kTheoryCorrelated;
  // At most one of these branches applies, but its flag is added to those set above.
  if (begins(basis, "LAV"))
    p.flags |= kTheoryLavCore;
  else if (begins(basis, "LACV", width))
    p.flags |= kTheoryLacvCore;
  else if (begins(basis, "DN ") || begins(basis, "DN*"))
    p.flags |= kTheoryNumericalBasis;
  return p;
}

// Picks the table by the start of the basis name, which is compared as it stands, without changing
// case. A basis that matches no prefix has no reduced core, so the atomic number is returned:
// "6-31G*" gives 53 for Z = 53, where "LANL2DZ" gives 7.
int core_charge(const std::string& basis, int z) {
  const core_table* table = nullptr;
  if (begins(basis, "MNDO") || begins(basis, "AM1") || begins(basis, "PM3"))
    table = &kSemiEmpirical;
  else if (begins(basis, "CEP-") || begins(basis, "SEC") || begins(basis, "SHC") || begins(basis, "LANL1MB") ||
           begins(basis, "LANL1DZ"))
    table = &kSmallCore;
  else if (begins(basis, "LANL2MB") || begins(basis, "LANL2DZ"))
    table = &kSecondFamily;
  else if (begins(basis, "LACV"))
    table = &kLacv;
  else if (begins(basis, "LAV"))
    table = &kLav;
  if (!table || z < 1 || z > kMaxZ) return z;
  return (*table)[static_cast<size_t>(z)];
}

int read_archive(const std::string& base_path, std::unique_ptr<molecule_record>& out) {
  c_locale_scope c_locale;
  char path[1024];
  int length = 0;
  getfilename2_("ARCHIVE", path, &length, -1, sizeof path);
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    output_printf("  Unable to find archive file\n");
    return 1;
  }
  archive_lines in(f);
  // Two title lines are skipped and the third is the job line.
  if (!in.next() || !in.next() || !in.next()) {
    output_printf(" Archive line 3: the job line is missing\n");
    return 1;
  }
  const char* job = in.line();
  int counts[7];
  // The seven counts stand in columns of four without needing blanks between them, so they are cut
  // by position instead of scanned as words.
  for (int i = 0; i < 7; ++i) counts[i] = archive_int_field(job, 4 * i, 4);
  std::string theory, basis;
  if (std::strlen(job) > 32) {
    const char* p = job + 32;
    // The lambda moves p along the line buffer, so both words must be taken before the next line
    // is read.
    auto word = [&p]() {
      std::string w;
      while (*p == ' ' || *p == '\t') ++p;
      while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') w.push_back(*p++);
      return w;
    };
    theory = word();
    basis = word();
  }
  // A theory word that fills its eight columns runs into the basis. "ABCDEFGHIJ" becomes the
  // theory "ABCDEFGH" and the basis "IJ", and the word found as the basis before is dropped.
  if (theory.size() > 8) {
    basis = theory.substr(8);
    theory.resize(8);
  }
  if (basis.size() > kWordMax) basis.resize(kWordMax);
  for (int c : counts)
    if (c < 0) return in.refuse("a negative count");

  const theory_parts parts = parse_theory(theory, basis);
  const bool numerical = (parts.flags & kTheoryNumericalBasis) != 0;
  if (numerical) {
    settings().numerical_basis = 1;
    std::snprintf(settings().numerical_basis_name, sizeof settings().numerical_basis_name, "%s", basis.c_str());
  }

  auto m = std::make_unique<molecule_record>();
  m->atom_count = counts[0];
  m->basis_count = counts[1];
  m->shell_count = counts[2];
  m->primitive_count = counts[3];
  m->charge = counts[4];
  m->multiplicity = counts[5];
  m->orbital_count = counts[6];
  m->method = theory;
  m->basis_name = basis;
  m->name = base_path;
  // Kind 1 has a wave function. Kind 2 is a mechanics job, for which the basis, energy and orbital
  // sections are not read.
  m->model_kind = (parts.flags & kTheoryWaveFunction) ? 1 : 2;
  if (m->model_kind == 1 && m->orbital_count > m->basis_count)
    return in.refuse("more orbitals than basis functions");
  if (!size_array(m->core_charges, m->atom_count) || !size_array(m->atomic_numbers, m->atom_count) ||
      !size_array(m->coordinates, 3 * int64_t{m->atom_count}))
    return 2;

  // The heading is passed over by position and its text is not compared, as with the other fixed
  // headings below.
  in.next();  // GEOMETRY
  for (int a = 0; a < m->atom_count; ++a) {
    if (!in.next_numbers()) return 1;
    double v[4];
    if (scan_numbers(in.line(), 4, v) != 4) return 1;
    const int z = static_cast<int>(v[0]);
    // Checked before the number is stored, since the core tables end at kMaxZ.
    if (z > kMaxZ || z < 1) return 4;
    m->atomic_numbers[static_cast<size_t>(a)] = m->core_charges[static_cast<size_t>(a)] = z;
    for (int k = 0; k < 3; ++k) m->coordinates[static_cast<size_t>(3 * a + k)] = static_cast<float>(v[k + 1]);
  }

  bool post_hf = false;
  if (m->model_kind == 1) {
    if (!size_array(m->shells, 5 * int64_t{m->shell_count}) || !size_array(m->exponents, m->primitive_count) ||
        !size_array(m->contractions, 4 * int64_t{m->primitive_count}) ||
        !size_array(m->atom_shells, 2 * int64_t{m->atom_count}))
      return 2;
    in.next();  // BASIS
    for (int s = 0; s < m->shell_count; ++s) {
      if (!in.next()) return 1;
      int32_t* row = &m->shells[static_cast<size_t>(5 * s)];
      if (std::sscanf(in.line(), "%d %d %d %d %d", row, row + 1, row + 2, row + 3, row + 4) != 5) {
        output_printf("error reading in shell %d\n", s + 1);
        return 1;
      }
    }
    // Must come before the loops below, which use the atom numbers in the rows.
    if (const int r = check_shells(in, *m, numerical)) return r;
    for (int a = 1; a <= m->atom_count; ++a) {
      // range[0] is the atom's first shell, counted from 1, and range[1] first counts its shells.
      // A first shell of 0 means none found yet, so the array has to start as zeros.
      int32_t* range = &m->atom_shells[static_cast<size_t>(2 * (a - 1))];
      for (int s = 1; s <= m->shell_count; ++s) {
        if (m->shells[static_cast<size_t>(5 * (s - 1) + 3)] != a) continue;
        if (range[0] == 0) range[0] = s;
        ++range[1];
      }
    }
    // Turns the count into the number of shells after the first. An atom with shells 1 and 2 ends
    // as 1, 1, one with only shell 3 as 3, 0, and one without shells as 0, -1.
    for (int a = 0; a < m->atom_count; ++a) m->atom_shells[static_cast<size_t>(2 * a + 1)] -= 1;
    for (int p = 0; p < m->primitive_count; ++p) {
      if (!in.next_numbers() || !scan_floats(in.line(), 1, &m->exponents[static_cast<size_t>(p)])) return 1;
      if (!in.next_numbers() || !scan_floats(in.line(), 4, &m->contractions[static_cast<size_t>(4 * p)])) return 1;
    }
    in.next();  // ENERGY
    float energies[2];
    if (!in.next_numbers() || !scan_floats(in.line(), 2, energies)) return 1;
    m->energy_first = energies[0];
    m->energy_second = energies[1];

    const int64_t nbf = m->basis_count;
    // Reads one spin: a block of basis_count energies, then one block of coefficients per orbital,
    // stored one after another so that orbital v starts at nbf * v. The same layout serves the
    // BETA section.
    auto read_orbitals = [&](std::vector<float>& e, std::vector<float>& c, bool alpha) -> int {
      if (!size_array(e, nbf) || !size_array(c, nbf * m->orbital_count)) return 2;
      if (const int r = read_block(in, nbf, e.data(), alpha ? block_kind::alpha_energies : block_kind::other, 0, 0))
        return r;
      for (int v = 0; v < m->orbital_count; ++v)
        if (const int r = read_block(in, nbf, c.data() + nbf * v, alpha ? block_kind::alpha_orbital : block_kind::other,
                                     v + 1, m->orbital_count))
          return r;
      return 0;
    };
    in.next();  // WAVEFUNC
    if (const int r = read_orbitals(m->alpha_energies, m->alpha_orbitals, true)) return r;
    const int64_t packed = nbf * (nbf + 1) / 2;
    // Optional sections: BETA, then a post-HF density with its BETA part.
    bool more = in.next();
    // The end of the file here is normal, but a blank heading line is an error. A heading that is
    // not recognised ends the reading without an error.
    std::string word = first_word(in.line());
    if (more && word.empty()) return 1;
    if (more && word == "BETA") {
      m->open_shell = 1;
      if (const int r = read_orbitals(m->beta_energies, m->beta_orbitals, false)) return r;
      more = in.next();
      word = first_word(in.line());
      if (more && word.empty()) return 1;
    }
    // The density is a packed triangle: 4 basis functions give 4 * 5 / 2 = 10 values, on lines of
    // 4, 4 and 2.
    if (more && (word == "MP2DENS" || word == "POSTHFDENS")) {
      if (!size_array(m->post_hf_density, packed + 4)) return 2;
      if (const int r = read_block(in, packed, m->post_hf_density.data(), block_kind::other, 0, 0)) return r;
      more = in.next();
      word = first_word(in.line());
      if (more && word.empty()) return 1;
      if (more && word == "BETA") {
        if (!size_array(m->post_hf_beta_density, packed + 4)) return 2;
        if (const int r = read_block(in, packed, m->post_hf_beta_density.data(), block_kind::other, 0, 0)) return r;
      }
    }
    // An open shell needs both spin parts; with only the first, the post-HF matrices are not
    // built.
    post_hf = !m->post_hf_density.empty() && (!m->open_shell || !m->post_hf_beta_density.empty());
  }

  if (const int r = read_input_keywords(*m)) return r;
  if (const int r = read_charge_sets(*m)) return r;

  m->max_core_atomic_number = 0;
  if (m->model_kind == 1) {
    const std::string& b = m->basis_name;
    // Matches whole names, unlike the prefix tests of core_charge; -1 marks any other basis.
    m->semiempirical_kind = (b == "MNDO" || b == "MNDOD") ? 0 : b == "AM1" ? 1 : (b == "PM3" || b == "PM3D") ? 2 : -1;
    int64_t electrons = -int64_t{m->charge};
    for (int a = 0; a < m->atom_count; ++a) {
      const int z = m->atomic_numbers[static_cast<size_t>(a)];
      const int core = core_charge(b, z);
      m->core_charges[static_cast<size_t>(a)] = core;
      // Keeps the largest atomic number whose core charge was reduced; 0 means that no atom has
      // one.
      if (core != z && z > m->max_core_atomic_number) m->max_core_atomic_number = z;
      electrons += core;
    }
    const int e = static_cast<int>(electrons);
    const int mult = m->multiplicity;
    if (!m->open_shell) {
      m->alpha_electrons = e / 2;
    } else if (mult % 2 == 0) {
      // An even multiplicity goes with an odd electron count, and e / 2 drops the odd one, which
      // the + 1 for beta makes up for. Nine electrons and multiplicity 2 give 4 + 1 = 5 alpha and
      // 4 - 1 + 1 = 4 beta.
      m->alpha_electrons = e / 2 + mult / 2;
      m->beta_electrons = e / 2 - mult / 2 + 1;
    } else {
      // Half the number of unpaired electrons: 8 electrons with multiplicity 3 give 4 + 1 = 5
      // alpha and 4 - 1 = 3 beta.
      const int s = (mult - 1) / 2;
      m->alpha_electrons = e / 2 + s;
      m->beta_electrons = e / 2 - s;
    }
  } else {
    m->semiempirical_kind = 0;
  }
  if (build_standard_matrices(*m, post_hf)) return 7;
  // The caller's pointer is replaced only here, so a failed read leaves it as it was.
  out = std::move(m);
  return 0;
}

}  // namespace ov::graphics
