/*
 * Turns the text after the '=' of a surface or property word into operands attached to a graphics
 * request. parse_operands cuts the text at dots into operands and operators, separates each
 * operand into a name and an optional density matrix or molecule, then sets its kind and its
 * density before add_operand takes it over. The operand_context carries value, cutoff, size,
 * charge set and the post-HF choice from one operand to the next. Surface operands set its
 * defaults and property operands reuse what it holds, so with a shared context the surface word
 * has to be parsed first. Results are 0, 2 for memory, 17 for bad input, or kFailMissing when
 * there is no standard density.
 */
#include "graphics/isosurf/operands.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <new>

#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"
#include "graphics/isosurf/archive.h"

namespace ov::graphics {

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Tells whether a bracket item starts with eadd or edel in either letter case, which marks it as
// an orbital change and not a name.
bool begins_change(const std::string& item) {
  const std::string l = lower(item.substr(0, 4));
  return l == "eadd" || l == "edel";
}

// How a property word raises the request's size.
enum class size_rule { none, density, at_least_three, orbital };

// One row of the word table: what fill_operand copies into the operand, and the defaults that a
// surface operand hands to apply_defaults.
struct property_word {
  const char* word;
  int32_t kind;
  int32_t spin_set;
  int32_t subkind;
  float value, cutoff;
  size_rule rule;
  bool potential;  // takes a charge set
};

// Words are compared whole and without regard to case, so the order of the rows does not matter.
// The '+' in elpot+polpot survives parsing because the value list is split only at dots.
constexpr property_word kPropertyWords[] = {
    {"density", kKindDensity, kSpinSetTotal, 0, 0.002f, 0.7f, size_rule::density, false},
    {"fdensity", kKindDensityVariant | kKindDensity, kSpinSetTotal, 0, 0.002f, 0.7f, size_rule::density, false},
    {"densityg", kKindGradient | kKindDensity, kSpinSetTotal, 0, 0.002f, 0.7f, size_rule::density, false},
    {"spin", kKindDensity, kSpinSetSpin, 0, 0.002f, 0.7f, size_rule::density, false},
    {"sping", kKindGradient | kKindDensity, kSpinSetSpin, 0, 0.002f, 0.7f, size_rule::density, false},
    {"locali", kKindLocalIonization, kSpinSetTotal, 1, 12.0f, 200.0f, size_rule::density, false},
    {"ionization", kKindLocalIonization, kSpinSetTotal, 1, 12.0f, 200.0f, size_rule::density, false},
    {"lipo", kKindLipophilicity | kKindLipoVariant1, kSpinSetTotal, 1, 12.0f, 200.0f, size_rule::at_least_three, false},
    {"lipo1", kKindLipophilicity | kKindLipoVariant1, kSpinSetTotal, 1, 12.0f, 200.0f, size_rule::at_least_three, false},
    {"lipo2", kKindLipophilicity | kKindLipoVariant2, kSpinSetTotal, 1, 12.0f, 200.0f, size_rule::at_least_three, false},
    {"lipo3", kKindLipophilicity | kKindLipoVariant3, kSpinSetTotal, 1, 12.0f, 200.0f, size_rule::at_least_three, false},
    {"lipo4", kKindLipophilicity | kKindLipoVariant4, kSpinSetTotal, 1, 12.0f, 200.0f, size_rule::at_least_three, false},
    {"elpot", kKindPotential, kSpinSetTotal, kSubkindWaveFunctionPotential, -5.0f, 500.0f, size_rule::at_least_three, true},
    {"potential", kKindPotential, kSpinSetTotal, kSubkindWaveFunctionPotential, -5.0f, 500.0f, size_rule::at_least_three, true},
    {"elpotg", kKindGradient | kKindPotential, kSpinSetTotal, kSubkindWaveFunctionPotential, -5.0f, 500.0f, size_rule::at_least_three, true},
    {"polpot", kKindPotential, kSpinSetTotal, kSubkindPolarization, -5.0f, 500.0f, size_rule::at_least_three, false},
    {"elpot+polpot", kKindPotential, kSpinSetTotal, kSubkindPotentialAndPolarization, -5.0f, 500.0f, size_rule::at_least_three, false},
};

// The entry of a word in the table above, nullptr for another word.
const property_word* find_property_word(const std::string& word) {
  for (const property_word& p : kPropertyWords)
    if (compare_nocase(word.c_str(), p.word) == 0) return &p;
  return nullptr;
}

// The defaults apply while the request's figures are still 0; the size only
// grows.
void apply_defaults(operand_context& c, float value, float cutoff, size_rule rule) {
  // A figure of 0 stands for "not given", so an explicit 0 is replaced too. With several operands
  // the first nonzero default wins.
  if (c.value == 0.0f) c.value = value;
  if (c.cutoff == 0.0f) c.cutoff = cutoff;
  // Negative surface values are allowed, and the logarithm needs a positive argument.
  const double v = std::fabs(static_cast<double>(c.value));
  double wanted = 0;
  switch (rule) {
    case size_rule::none: return;
    // Smaller values lie further out and need more room: 0.002 gives 0.261 + 1.734, about 2.0,
    // while 12 gives about -0.43 and so raises nothing.
    case size_rule::density: wanted = 0.261 - 0.279 * std::log(v); break;
    // The default orbital value of 0.032 gives 0.826 + 0.895, about 1.72.
    case size_rule::orbital: wanted = 0.826 - 0.26 * std::log(v); break;
    case size_rule::at_least_three: wanted = 3.0; break;
  }
  if (wanted > c.size) c.size = static_cast<float>(wanted);
}

// Kind, spin set, subkind and option of one operand, with the defaults for
// role 1.  `dmat_name` may be replaced ("total" for atomic charges).
int fill_operand(request_operand& op, const std::string& word, std::string& dmat_name, bool has_dmat_name,
                 const molecule_record* molecule, operand_context& c, int role) {
  const bool numerical = settings().numerical_basis != 0;
  // The order of the tests decides what a word means: the property table first, then the words
  // only a surface accepts, then orbitals, and last a label. A new table word therefore hides an
  // orbital word or object label of the same spelling.
  if (const property_word* p = find_property_word(word)) {
    if (p->kind == kKindLocalIonization && numerical) {
      output_printf("\nLOCALI is not supported at this time for DFT-based");
      output_printf(" graphics\n");
      return 17;
    }
    if (p->subkind == kSubkindPolarization || p->subkind == kSubkindPotentialAndPolarization) {
      if (molecule && molecule->open_shell) {
        output_printf("\nNot supported for open-shell molecules\n");
        return 17;
      }
      if (numerical) {
        output_printf("\nPOLPOT is not supported for DFT-based graphics\n");
        return 17;
      }
    }
    op.kind = p->kind;
    op.spin_or_orbital = p->spin_set;
    op.subkind = p->subkind;
    if (p->potential) {
      // A name after elpot may be a charge set or a density matrix. elpot_nbo gives set 3 and
      // stores it in the context, so a later plain elpot uses set 3 as well; elpot_total names a
      // matrix and keeps the wave-function potential.
      const int named = has_dmat_name ? charge_set_code(dmat_name) : 0;
      if (named) c.charge_set = named;
      const int set = named ? named : (has_dmat_name ? 0 : c.charge_set);
      if (set) {
        op.subkind = kSubkindAtomicCharges;
        op.option = set;
        op.spin_or_orbital = 0;
        // choose_density looks this name up next, and a charge set name such as "nbo" does not
        // stand for a density matrix.
        dmat_name = "total";
      }
    }
    if (role == kRoleSurface) apply_defaults(c, p->value, p->cutoff, p->rule);
    return 0;
  }
  if (role == kRoleSurface) {
    const std::string l = lower(word);
    // Only the first three letters count, so anything may follow vdw or sas.
    if (l.compare(0, 3, "vdw") == 0 || l.compare(0, 3, "sas") == 0) {
      op.kind = kKindSurfaceFunction;
      op.option = l[0] == 'v' ? 0 : 1;
      // The value stays 0 if none was given, and only the cutoff gets a default. size_rule::none
      // returns before a logarithm of 0 could be taken.
      apply_defaults(c, 0.0f, l[0] == 'v' ? 200.0f : 400.0f, size_rule::none);
      return 0;
    }
    if (l.compare(0, 9, "extreme1+") == 0) {
      op.kind = kKindExtrema;
      op.spin_or_orbital = kSpinSetTotal;
      // The digits after the nine characters of "extreme1+" become the option.
      op.option = leading_int(std::string_view(l).substr(9));
      apply_defaults(c, 0.0035f, 0.7f, size_rule::none);
      return 0;
    }
  }
  int orbital = 0, spin = 1;
  bool gradient = false;
  // A return of 0 means the word has the form of an orbital; its number is still unchecked, hence
  // the range test from 1 to orbital_count.
  if (molecule && parse_mo_word(word, *molecule, orbital, spin, gradient) == 0) {
    if (orbital < 1 || orbital > molecule->orbital_count) {
      output_printf("\nInvalid MO choice (%d)\n", role == kRoleSurface ? 4 : 5);
      return 17;
    }
    op.kind = gradient ? (kKindGradient | kKindOrbital) : kKindOrbital;
    op.spin_or_orbital = orbital;
    op.subkind = spin;
    if (role == kRoleSurface) apply_defaults(c, 0.032f, 3.2f, size_rule::orbital);
    return 0;
  }
  // Anything else names a graphical object of an earlier request.
  op.kind = kKindLabel;
  try {
    op.label = word;
  } catch (const std::bad_alloc&) {
    output_printf("\nUnable to allocate label\n");
    return 2;
  }
  if (role == kRoleSurface) apply_defaults(c, 0.002f, 0.7f, size_rule::none);
  return 0;
}

// The density matrix of an operand: the standard one of its spin set (the
// post-HF one with POSTHF), replaced by the one the word names.
int choose_density(request_operand& op, const std::string& dmat_name, bool has_dmat_name, bool post_hf) {
  if (op.kind == kKindSurfaceFunction) return 0;
  // The kind has to be tested as well, because spin_or_orbital holds an orbital number in an
  // orbital operand and could equal kSpinSetSpin by chance.
  const std::string base = (op.kind & kKindDensity) && op.spin_or_orbital == kSpinSetSpin ? "spin" : "total";
  density_entry* e = nullptr;
  if (post_hf) e = find_density_entry(base + "_mp2", op.molecule);
  // Without an _mp2 entry the plain matrix serves. It must exist even when the word names another
  // one, since the named lookup comes after this check.
  if (!e) e = find_density_entry(base, op.molecule);
  if (!e) return kFailMissing;
  if (has_dmat_name) {
    e = find_density_entry(dmat_name, op.molecule);
    if (!e) {
      output_printf("\nUnable to find density matrix\n");
      return 17;
    }
  }
  op.density = e;
  return 0;
}

// The correlated-theory rule: a molecule of a post-HF method uses its MP2
// density, which must be there unless NOPOSTHF was given.
int apply_post_hf_rule(const molecule_record* molecule, operand_context& c) {
  if (!molecule) return 0;
  const theory_parts t = parse_theory(molecule->method, molecule->basis_name);
  // For an uncorrelated method the context is left as it is, so a choice made by an earlier
  // operand stays in force.
  if (!(t.flags & kTheoryCorrelated)) return 0;
  const bool no_post_hf = settings().no_post_hf != 0;
  if (!molecule->post_hf_density.empty()) {
    if (!no_post_hf) c.post_hf = true;
    return 0;
  }
  if (no_post_hf) {
    c.post_hf = false;
    return 0;
  }
  output_printf(" Warning post HF densities not availble\n");
  output_printf("   Check the density button or use the NOPOSTHF keyword\n");
  return 17;
}

int parse_operands(graphics_request& request, const std::string& word, operand_context& c, int role) {
  word_list parts;
  if (const int r = split_value_list(word, parts)) {
    if (r == 17) output_printf("\nUnable to parse command\n");
    return r;
  }
  // Even positions hold operands and odd ones operators: "density", "-", "spin" makes two
  // operands, with the difference stored on the first. An error further on leaves the operands
  // already added attached to the request.
  for (size_t i = 0; i < parts.size(); i += 2) {
    word_list operand_parts;
    int form = 0;
    molecule_record* molecule = molecule_at(0);
    const int split = split_operand(parts[i], operand_parts, form, &molecule);
    if (split == 2) return 2;
    if (split != 0 || (form != 1 && form != 2)) {
      output_printf("\nUnable to parse command\n");
      return 17;
    }
    // This has to run before choose_density, which reads c.post_hf. Property operands skip it and
    // take the choice already in the context.
    if (role == kRoleSurface)
      if (const int r = apply_post_hf_rule(molecule, c)) return r;
    std::unique_ptr<request_operand> op;
    try {
      op = std::make_unique<request_operand>();
    } catch (const std::bad_alloc&) {
      output_printf(role == kRoleSurface ? "\nUnable to allocate graphic Request\n"
                                         : "\nUnable to allocate graphics Request\n");
      return 2;
    }
    op->role = role;
    op->molecule = molecule;
    const bool has_dmat_name = form == 2;
    std::string dmat_name = has_dmat_name ? operand_parts[1] : std::string();
    // dmat_name is passed by reference because a charge set replaces it before choose_density uses
    // it.
    if (const int r = fill_operand(*op, operand_parts[0], dmat_name, has_dmat_name, molecule, c, role)) return r;
    if (const int r = choose_density(*op, dmat_name, has_dmat_name, c.post_hf)) return r;
    if (i + 1 < parts.size()) {
      op->op = operator_code(parts[i + 1]);
      if (op->op == kOpNone) {
        output_printf("\nInvalid operator\n");
        return 17;
      }
      // An operator needs an operand after it, so "density.-" ends here. So does
      // "density.potential", whose second word is read as an operator because it begins with p.
      if (i + 2 >= parts.size()) {
        output_printf("\nBadly formed command\n");
        return 17;
      }
    }
    if (add_operand(request, std::move(op)) != 0) {
      output_printf("\nUnable to attach graphics Request\n");
      return 2;
    }
  }
  return 0;
}

}  // namespace

// Splits what follows the first '=' at dots, whether or not they stand inside brackets. Empty
// pieces are dropped, so "x=density..spin" gives two parts and puts "spin" in an operator's place.
// Without a '=' or without any piece the result is 17.
int split_value_list(const std::string& word, word_list& parts) {
  free_word_list(parts);
  const size_t eq = word.find('=');
  if (eq == std::string::npos) return 17;
  try {
    size_t start = eq + 1;
    // Using <= lets the last round start at the end of the word, where find returns npos; start
    // then becomes size + 1 and ends the loop.
    while (start <= word.size()) {
      size_t dot = word.find('.', start);
      if (dot == std::string::npos) dot = word.size();
      if (dot > start) parts.push_back(word.substr(start, dot - start));
      start = dot + 1;
    }
  } catch (const std::bad_alloc&) {
    free_word_list(parts);
    return 2;
  }
  return parts.empty() ? 17 : 0;
}

// Form 1 yields the property name alone, form 2 the name and a density matrix name. The second
// part comes after the first '_' or from the brackets, which may also name a molecule. With a null
// `molecule` the bracket text is taken unread as the matrix name.
int split_operand(const std::string& word, word_list& parts, int& form, molecule_record** molecule) {
  free_word_list(parts);
  form = 0;
  try {
    const size_t open = word.find('[');
    if (open == std::string::npos) {
      if (molecule) *molecule = molecule_at(0);
      const size_t bar = word.find('_');
      if (bar == std::string::npos) {
        parts.push_back(word);
        form = 1;
      } else {
        parts.push_back(word.substr(0, bar));
        // Only the first '_' separates, so density_total_mp2 gives "total_mp2", the same name that
        // the short form density_mp2 is expanded to.
        const std::string rest = word.substr(bar + 1);
        parts.push_back(lower(rest) == "mp2" ? "total_mp2" : rest);
        form = 2;
      }
      return 0;
    }
    parts.push_back(word.substr(0, word.rfind('[')));
    std::string bracket = word.substr(open + 1);
    if (!bracket.empty() && bracket.back() == ']') bracket.pop_back();
    if (!molecule) {
      parts.push_back(bracket);
      form = 2;
      return 0;
    }
    *molecule = molecule_at(0);
    const size_t comma = bracket.find(',');
    const std::string first = bracket.substr(0, comma);
    // Passes the whole bracket text, including a leading molecule name, together with the molecule
    // chosen so far. The name that comes back becomes the density matrix of the operand.
    auto build_changes = [&]() -> int {
      std::string name;
      if (!*molecule || excited_density_matrix(bracket, name, **molecule) != 0) return 17;
      parts.push_back(name);
      form = 2;
      return 0;
    };
    if (comma != std::string::npos) {
      // A first item that is not a change has to be a known molecule. The second is then either a
      // density matrix name, with any further items ignored, or the start of the changes.
      if (!begins_change(first)) {
        *molecule = find_molecule_by_name(first);
        if (!*molecule) return 17;
        const size_t next = bracket.find(',', comma + 1);
        const std::string second =
            bracket.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
        if (!begins_change(second)) {
          parts.push_back(second);
          form = 2;
          return 0;
        }
      }
      return build_changes();
    }
    if (begins_change(bracket)) return build_changes();
    // A single item is tried as a molecule before it is taken as a matrix name, so a molecule
    // hides a matrix of the same name.
    if (molecule_record* named = find_molecule_by_name(bracket)) {
      *molecule = named;
      form = 1;
      return 0;
    }
    parts.push_back(bracket);
    form = 2;
    return 0;
  } catch (const std::bad_alloc&) {
    free_word_list(parts);
    return 2;
  }
}

// Only the first character counts, and r and p must be lower case.
int operator_code(const std::string& word) {
  if (word.empty()) return kOpNone;
  switch (word[0]) {
    case '+': return kOpSum;
    case '-': return kOpDifference;
    case '*': return kOpProduct;
    case '/': return kOpQuotient;
    case 'r': return kOpLocalCorrelation;
    case 'p': return kOpLocalSimilarity;
    default: return kOpNone;
  }
}

// Swapping with a temporary releases the storage, which clear() need not do.
void free_word_list(word_list& parts) { word_list().swap(parts); }

// Returns 0 for a word that is no charge set, which fill_operand takes as a sign that the name
// means a density matrix.
int charge_set_code(const std::string& word) {
  static constexpr struct {
    const char* word;
    int code;
  } kSets[] = {{"mulliken", 2}, {"nbo", 3}, {"elcharge", 4}, {"mech", 5}};
  for (const auto& s : kSets)
    if (compare_nocase(word.c_str(), s.word) == 0) return s.code;
  return 0;
}

int parse_surface_operands(graphics_request& request, const std::string& word, operand_context& context) {
  return parse_operands(request, word, context, kRoleSurface);
}

int parse_property_operands(graphics_request& request, const std::string& word, operand_context& context) {
  return parse_operands(request, word, context, kRoleProperty);
}

}  // namespace ov::graphics
