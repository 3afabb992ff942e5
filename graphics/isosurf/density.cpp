/*
 * Builds packed density matrices from orbital coefficients and appends them to a molecule's list.
 * Bracket text is turned into four lists of orbital changes, with orbital words resolved against
 * the electron counts, and passed to the builder. The builder sets occupations, picks a named
 * matrix or an expression over stored ones, sums orbital products per spin, and hands the entry
 * over only after its checks have passed. The counter behind the DMAT names is shared by the whole
 * process, so numbering runs on across molecules.
 */
#include "graphics/isosurf/density.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"

namespace ov::graphics {

namespace {
int g_dmat_counter = 1;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Row i holds i + 1 elements, so 3 functions need 6 and 7 need 28. With no functions the size is
// 1, which keeps the matrix from being empty.
int64_t packed_size(int nbf) { return nbf > 0 ? int64_t{nbf} * (nbf + 1) / 2 : 1; }

void add_correction(float* matrix, int nbf, int mp2, const float* correction) {
  if (!mp2 || !correction) return;
  const int64_t n = packed_size(nbf);
  for (int64_t e = 0; e < n; ++e) matrix[e] += correction[e];
}

const float* correction_of(const std::vector<float>& v) { return v.empty() ? nullptr : v.data(); }

// Splits at "." into parts; an empty text gives none.
std::vector<std::string> split_parts(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

int operator_code(const std::string& word) {
  if (word.empty()) return 0;
  switch (word[0]) {
    case '+': return 1;
    case '-': return 2;
    case '*': return 3;
    case '/': return 4;
    case 'r': return 5;
    case 'p': return 6;
    default: return 0;
  }
}

// The matrix of the expression parts: 0 or 17.
int evaluate_expression(const std::vector<std::string>& parts, const molecule_record& molecule,
                        std::vector<float>& matrix) {
  const density_entry* first = find_density_entry(parts[0], &molecule);
  if (!first || first->matrix.size() != matrix.size()) return 17;
  std::copy(first->matrix.begin(), first->matrix.end(), matrix.begin());
  // Operators apply strictly left to right, without precedence: alpha.+.beta.*.spin is (alpha +
  // beta) * spin. Each acts element by element, so "*" is no matrix product.
  for (size_t p = 1; p + 1 < parts.size(); p += 2) {
    const int op = operator_code(parts[p]);
    const density_entry* other = find_density_entry(parts[p + 1], &molecule);
    if (!other || other->matrix.size() != matrix.size()) return 17;
    if (op == 0) return 17;
    for (size_t e = 0; e < matrix.size(); ++e) {
      const float b = other->matrix[e];
      switch (op) {
        case 1: matrix[e] += b; break;
        case 2: matrix[e] -= b; break;
        case 3: matrix[e] *= b; break;
        // A zero divisor gives 0, so neither x/0 nor 0/0 puts an infinity or NaN into the matrix.
        case 4: matrix[e] = b == 0.0f ? 0.0f : matrix[e] / b; break;
        default: break;
      }
    }
  }
  return 0;
}

struct spin_set {
  int occupied;
  float scale;
  const std::vector<float>* orbitals;
  const std::vector<float>* occupations;  // null: the ground-state occupations
  const float* correction;
};

// Adds sign * the spin's matrix into `matrix`: 0, or 17 when the orbitals
// held cannot carry the occupations, 2 for memory.
int add_spin_matrix(const spin_set& s, int nbf, int orbital_count, int mp2, float sign, std::vector<float>& matrix) {
  if (nbf < 1) return 0;
  // density_from_occupations would cut its sum at the orbitals held and silently lose electrons,
  // so too few orbitals is an error here.
  if (!s.occupations && s.occupied > orbital_count) return 17;
  if (static_cast<int64_t>(s.orbitals->size()) < int64_t{orbital_count} * nbf) return 17;
  // The density functions overwrite their target, so each spin gets its own buffer before it is
  // added. The sign also reaches the MP2 correction: for "spin" the beta correction is subtracted
  // with the rest.
  std::vector<float> part;
  if (!size_array(part, static_cast<int64_t>(matrix.size()))) return 2;
  if (s.occupations)
    density_from_occupation_vector(s.occupations->data(), nbf, part.data(), s.orbitals->data(), orbital_count, mp2,
                                   s.correction);
  else
    density_from_occupations(s.occupied, nbf, s.scale, part.data(), s.orbitals->data(), orbital_count, mp2,
                             s.correction);
  for (size_t e = 0; e < matrix.size(); ++e) matrix[e] += sign * part[e];
  return 0;
}

bool apply_changes(const orbital_changes& list, int limit_low, int limit_high, float delta, std::vector<float>& occ) {
  for (int n : list) {
    if (n == 0) continue;
    // Accepted numbers lie in (limit_low, limit_high]. With 5 occupied orbitals of 7, filling
    // takes 6 and 7, emptying 1 to 5. A repeated number adds delta again. On failure earlier
    // changes stay in occ, which the caller then drops.
    if (n <= limit_low || n > limit_high || n > static_cast<int>(occ.size())) return false;
    occ[static_cast<size_t>(n - 1)] += delta;
  }
  return true;
}
}  // namespace

void density_from_occupations(int occupied, int nbf, float scale, float* matrix, const float* coefficients,
                              int orbital_count, int mp2, const float* correction) {
  const int kmax = std::min(occupied, orbital_count);
  // Runs through the packed triangle in storage order, so element (i, j) lands at i * (i + 1) / 2
  // + j; (2, 1) is at 4.
  int64_t e = 0;
  for (int i = 0; i < nbf; ++i)
    for (int j = 0; j <= i; ++j, ++e) {
      float sum = 0.0f;
      for (int k = 0; k < kmax; ++k) sum += coefficients[int64_t{k} * nbf + i] * coefficients[int64_t{k} * nbf + j];
      matrix[e] = scale * sum;
    }
  add_correction(matrix, nbf, mp2, correction);
}

void density_from_occupation_vector(const float* occupations, int nbf, float* matrix, const float* coefficients,
                                    int orbital_count, int mp2, const float* correction) {
  const int kmax = std::min(nbf, orbital_count);
  int64_t e = 0;
  for (int i = 0; i < nbf; ++i)
    for (int j = 0; j <= i; ++j, ++e) {
      float sum = 0.0f;
      for (int k = 0; k < kmax; ++k)
        sum += occupations[k] * coefficients[int64_t{k} * nbf + i] * coefficients[int64_t{k} * nbf + j];
      matrix[e] = sum;
    }
  add_correction(matrix, nbf, mp2, correction);
}

int build_density_matrix(const char* name, const char* definition, molecule_record& molecule, int mp2,
                         int changes, const orbital_changes& filled_alpha, const orbital_changes& emptied_alpha,
                         const orbital_changes& filled_beta, const orbital_changes& emptied_beta) {
  // Owned locally until the push at the end, so each early return frees it and leaves the
  // molecule's list as it was.
  auto entry = std::make_unique<density_entry>();
  const int nbf = molecule.basis_count;
  if (!size_array(entry->matrix, packed_size(nbf))) return 2;
  std::string entry_name = name ? name : "";
  const bool open = molecule.open_shell != 0;
  const int na = molecule.alpha_electrons, nb = molecule.beta_electrons;
  const int norb = molecule.orbital_count;

  std::vector<float> occ_alpha, occ_beta;
  if (changes) {
    if (!size_array(occ_alpha, std::max(nbf, 0))) return 2;
    if (open && !size_array(occ_beta, std::max(nbf, 0))) return 2;
    // Ground state first: one electron per spin orbital in an open shell, two per orbital in a
    // closed shell, where the alpha vector stands for both spins.
    for (int k = 0; k < std::min(na, nbf); ++k) occ_alpha[static_cast<size_t>(k)] = open ? 1.0f : 2.0f;
    for (int k = 0; open && k < std::min(nb, nbf); ++k) occ_beta[static_cast<size_t>(k)] = 1.0f;
    // Orbitals beyond those the archive holds have no coefficients.
    const int top = std::min(nbf, norb);
    // Filling is limited to orbitals above the occupied ones and emptying to the occupied ones, so
    // the two never touch the same element. The numbers filled and emptied need not match, so the
    // electron count may change.
    if (!apply_changes(filled_alpha, na, top, 1.0f, occ_alpha)) return 17;
    if (!apply_changes(emptied_alpha, 0, std::min(na, top), -1.0f, occ_alpha)) return 17;
    for (int n : filled_beta)
      if (n && !open) return 17;
    for (int n : emptied_beta)
      if (n && !open) return 17;
    if (open) {
      if (!apply_changes(filled_beta, nb, top, 1.0f, occ_beta)) return 17;
      if (!apply_changes(emptied_beta, 0, std::min(nb, top), -1.0f, occ_beta)) return 17;
    }
    const float high = open ? 1.0f : 2.0f;
    // Only the originally occupied orbitals can have been lowered. Emptying orbital 5 twice in a
    // closed shell gives 2 - 1 - 1 = 0 and passes; a third time gives -1 and fails.
    for (int k = 0; k < std::min(na, nbf); ++k)
      if (occ_alpha[static_cast<size_t>(k)] < 0.0f || occ_alpha[static_cast<size_t>(k)] > high) return 17;
    for (int k = 0; open && k < std::min(nb, nbf); ++k)
      if (occ_beta[static_cast<size_t>(k)] < 0.0f || occ_beta[static_cast<size_t>(k)] > 1.0f) return 17;
  }

  const spin_set alpha{na, open ? 1.0f : 2.0f, &molecule.alpha_orbitals, changes ? &occ_alpha : nullptr,
                       correction_of(molecule.post_hf_density)};
  const spin_set beta{nb, 1.0f, &molecule.beta_orbitals, changes && open ? &occ_beta : nullptr,
                      correction_of(molecule.post_hf_beta_density)};
  std::vector<float>& m = entry->matrix;

  // alpha, beta, total (alpha + beta) or spin (alpha - beta) of an open
  // shell; the total of a closed shell.
  auto build_named = [&](const std::string& which, int with_mp2) -> int {
    int r = 0;
    if (!open) {
      if (which != "total") return 17;
      return add_spin_matrix(alpha, nbf, norb, with_mp2, 1.0f, m);
    }
    // Each call adds to m, which is how total gathers both spins and spin becomes alpha minus
    // beta. A failed alpha step skips beta.
    if (which == "alpha" || which == "total" || which == "spin") r = add_spin_matrix(alpha, nbf, norb, with_mp2, 1.0f, m);
    if (r == 0 && (which == "beta" || which == "total"))
      r = add_spin_matrix(beta, nbf, norb, with_mp2, 1.0f, m);
    if (r == 0 && which == "spin") r = add_spin_matrix(beta, nbf, norb, with_mp2, -1.0f, m);
    return r;
  };

  if (definition) {
    const std::string text = definition;
    const size_t eq = text.find('=');
    std::string single;
    if (eq != std::string::npos) {
      const std::vector<std::string> parts = split_parts(text.substr(eq + 1));
      // Operands and operators alternate, so a complete expression has an odd number of parts;
      // "total.-" has two and is refused.
      if (parts.empty() || parts.size() % 2 == 0) return 17;
      if (parts.size() > 1) {
        if (const int r = evaluate_expression(parts, molecule, m)) return r;
      } else {
        single = parts[0];
      }
    } else {
      single = "total";
    }
    if (!single.empty()) {
      std::string base = lower(single);
      // Must be read before the suffix is cut off: "total_mp2" becomes "total" below, and the mark
      // would be gone.
      const bool mp2_name = base.find("mp2") != std::string::npos;
      if (base.size() > 4 && base.compare(base.size() - 4, 4, "_mp2") == 0) base.resize(base.size() - 4);
      if (!open && base != "total") return 17;
      // A spin's correction only when asked for and the name does not
      // already say mp2: callers expect the matrix of the name they gave.
      if (const int r = build_named(base, mp2 && !mp2_name)) return r;
    }
  } else {
    if (const int r = build_named(open ? entry_name : "total", mp2)) return r;
    if (mp2) entry_name = (open ? entry_name : std::string("total")) + "_mp2";
  }
  if (!entry_name.empty()) entry->name = entry_name;
  molecule.density_entries.push_back(std::move(entry));
  return 0;
}

int parse_mo_word(const std::string& word_in, const molecule_record& molecule, int& orbital, int& spin,
                  bool& gradient) {
  std::string w = lower(word_in);
  // Result 1 can come before any output is written, so callers must not rely on orbital, spin or
  // gradient after it.
  if (w.find("mo") == std::string::npos) return 1;
  gradient = !w.empty() && w.back() == 'g';
  if (gradient) w.pop_back();
  spin = 1;
  size_t at = 0;
  if (!w.empty() && w[0] == 'a') {
    at = 1;
  } else if (!w.empty() && w[0] == 'b') {
    spin = 2;
    at = 1;
  }
  // Held back to the end so that a malformed word gives 1 rather than 2, and the orbital is set
  // even for the wrong spin.
  const bool wrong_spin = spin == 2 && !molecule.open_shell;
  const int homo = spin == 1 ? molecule.alpha_electrons : molecule.beta_electrons;
  const std::string r = w.substr(at);
  auto number_after = [&](size_t n, int& value) {
    if (r.size() <= n || !std::isdigit(static_cast<unsigned char>(r[n]))) return false;
    value = leading_int(std::string_view(r).substr(n));
    return true;
  };
  int n = 0;
  // Where two forms share a start, the longer must be tried first: "homo" also matches the start
  // of "homo-1" and would drop the offset.
  if (r.compare(0, 2, "mo") == 0) {
    if (!number_after(2, n)) return 1;
    orbital = n;
  } else if (r.compare(0, 5, "homo-") == 0) {
    if (!number_after(5, n)) return 1;
    // With 5 alpha electrons homo-1 is 4, and lumo+1 below is 5 + 1 + 1 = 7. No range is checked
    // here, so a large offset can give 0 or less.
    orbital = homo - n;
  } else if (r.compare(0, 4, "homo") == 0) {
    orbital = homo;
  } else if (r.compare(0, 5, "somo-") == 0) {
    if (!number_after(5, n)) return 1;
    orbital = molecule.alpha_electrons - n;
    if (spin == 2) return 2;
  } else if (r.compare(0, 4, "somo") == 0) {
    orbital = molecule.alpha_electrons;
    if (spin == 2) return 2;
  } else if (r.compare(0, 5, "lumo+") == 0) {
    if (!number_after(5, n)) return 1;
    orbital = homo + 1 + n;
  } else if (r.compare(0, 4, "lumo") == 0) {
    orbital = homo + 1;
  } else {
    return 1;
  }
  return wrong_spin ? 2 : 0;
}

int excited_density_matrix(const std::string& bracket, std::string& name, molecule_record& molecule) {
  orbital_changes lists[4] = {};  // filled alpha, emptied alpha, filled beta, emptied beta
  int counts[4] = {0, 0, 0, 0};
  bool taken = false;
  size_t start = 0;
  // The bound includes the size, so an empty bracket is still read as one empty item; after the
  // last item start is moved past the size to end the loop.
  while (start <= bracket.size()) {
    const size_t comma = bracket.find(',', start);
    std::string item = bracket.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    start = comma == std::string::npos ? bracket.size() + 1 : comma + 1;
    if (!item.empty() && item.back() == ']') item.pop_back();
    const std::string low = lower(item);
    const bool add = low.compare(0, 4, "eadd") == 0;
    if (!add && low.compare(0, 4, "edel") != 0) continue;
    const size_t eq = low.find('=');
    if (eq == std::string::npos) return 17;
    const std::string value = low.substr(eq + 1);
    int orbital = 0, spin = 1;
    if (value.find("mo") != std::string::npos) {
      bool gradient = false;
      if (parse_mo_word(value, molecule, orbital, spin, gradient) != 0) return 17;
    } else {
      size_t at = 0;
      if (!value.empty() && (value[0] == 'a' || value[0] == 'b')) {
        spin = value[0] == 'b' ? 2 : 1;
        at = 1;
      }
      if (spin == 2 && !molecule.open_shell) return 17;
      if (at >= value.size() || !std::isdigit(static_cast<unsigned char>(value[at]))) return 17;
      orbital = leading_int(std::string_view(value).substr(at));
    }
    if (orbital < 1 || orbital > molecule.basis_count) return 17;
    // The index follows the order of lists: eadd alpha 0, edel alpha 1, eadd beta 2, edel beta 3.
    const int which = (spin == 2 ? 2 : 0) + (add ? 0 : 1);
    if (counts[which] == kMaxOrbitalChanges) return 17;
    lists[which][static_cast<size_t>(counts[which]++)] = orbital;
    taken = true;
  }
  char text[32];
  std::snprintf(text, sizeof text, "DMAT#%2d", g_dmat_counter);
  // Position 5 is the first place after "DMAT#". Counter 1 prints as "DMAT# 1" and becomes
  // "DMAT#01"; 12 stays as it is.
  if (text[5] == ' ') text[5] = '0';
  // Raised before the build, so a failed build uses up its number, while an item refused above
  // does not.
  ++g_dmat_counter;
  name = text;
  if (build_density_matrix(text, "total", molecule, 0, taken ? 1 : 0, lists[0], lists[1], lists[2], lists[3]) != 0)
    return 17;
  return 0;
}

namespace testing {
void reset_density_counter() { g_dmat_counter = 1; }
}  // namespace testing

}  // namespace ov::graphics
