/*
 * Turns one request text into its effect. parse_request splits the slot's text into words,
 * match_keyword gives each word a code and act_on_word collects its meaning in a parse_state. When
 * the words are through, the text is ignored, carried out by define, or, if pending, built into a
 * graphics_request by make_request and stored in the caller's table. The group box and the default
 * file-name counter are process-wide, so the order of the texts matters: a group text changes the
 * requests parsed after it, not those already made.
 */
#include "graphics/isosurf/requests.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"
#include "graphics/isosurf/density.h"
#include "graphics/isosurf/gridfiles.h"
#include "graphics/isosurf/operands.h"
#include "graphics/isosurf/requestfiles.h"

namespace ov::graphics {

// The order is tied to keyword_code: match_keyword returns the index plus one, so "surface" at
// index 16 must be kKeySurface, 17. Entries must be lower case because the word is lowered before
// the comparison. A new entry can also make abbreviations ambiguous that were unique before.
const char* const kKeywords[kKeywordCount] = {
    "label",   "value",     "resolution", "size",        "cutoff",       "x",        "y",
    "z",       "posthf",    "denmat",     "exact",       "dual",         "eadd",     "edel",
    "writevolume", "group", "surface",    "volume",      "property",     "pending",  "completed",
    "failed",  "readvolume", "readsurface", "writesurface", "isurface", "dependent"};

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can have.
std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// CR and LF do not count as blanks, so they stay part of the word they touch.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr double kDefaultResolution = 0.5;
constexpr double kDefaultSize = 2.0;

// Process-wide: the group box of the run and the default file-name counter.
struct group_state {
  // While this is false make_request takes range, resolution and size from the request's own
  // words; once a group word sets it, the group's values replace them.
  bool on = false;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
  float resolution = 0.5f;
  float size = 3.0f;
};
group_state g_group;
// Makes the first parse_request of a run clear the group box and the name counter; the test hook
// sets it again.
bool g_first_call = true;
int g_default_volume_names = 0;

// One EADD or EDEL word of a DENMAT definition.
struct change_word {
  bool add;
  std::string word;
};

// What the words of one text have said so far. Operand and input-file words are kept unparsed,
// because their handling depends on settings such as posthf or the label that may come later in
// the same text.
struct parse_state {
  std::string label;
  uint32_t flags = 0;
  std::string surface_word, property_word, denmat_word, readvolume_word, readsurface_word;
  bool has_surface = false, has_property = false, has_denmat = false, has_readvolume = false,
       has_readsurface = false;
  // Zero stands for "not given". For size and resolution this is unambiguous, since act_on_word
  // refuses values that are not above zero; value=0 ends up the same as no value word.
  double value = 0, cutoff = 0, size = 0, resolution = 0;
  // Low and high per axis in bohr; equal ends mean that the axis was not given, as range_word
  // accepts a range only when high is above low.
  double range[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  // The definition flag sends the text to define instead of make_request, even when it also says
  // pending.
  bool post_hf = false, exact = false, dual = false, ignore = false, definition = false, group_here = false;
  std::vector<change_word> changes;
  // Holds the first unrecognised word for the message. It is reported after the loop, so that an
  // ignored text may contain unknown words.
  std::string unknown;
  bool has_unknown = false;
  std::string volume_file, surface_file;
};

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !is_blank(text[j])) ++j;
    // The test drops the empty word that trailing blanks would otherwise produce; a text of blanks
    // gives no words.
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

// The value of a writevolume= or writesurface= word: a plain file name and
// its format.  A name that could reach another folder is refused.
bool output_file_name(const std::string& word, std::string& name, bool& text) {
  const std::string value = word.substr(word.find('=') + 1);
  // The bracket form of a format, g[ascii], is refused here although split_operand itself would
  // take it.
  if (value.find('[') != std::string::npos) return false;
  word_list parts;
  int form = 0;
  if (split_operand(value, parts, form, nullptr) != 0 || parts.empty()) return false;
  text = false;
  // Two parts mean that an underscore split the value: mesh_ascii gives the name mesh and text
  // format, while my_mesh is refused because mesh is no format.
  if (form == 2) {
    const std::string f = lowered(parts[1]);
    if (f == "ascii")
      text = true;
    else if (f != "binary")
      return false;
  }
  name = parts[0];
  // A slash would lead into another folder, and "." and ".." name folders themselves; a name with
  // dots inside, such as My.Grid, is accepted.
  return !(name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos);
}

int range_word(const std::string& word, int axis, parse_state& s) {
  static const char* const kRangeMessages[3] = {"\nXmax must be greater than Xmin\n",
                                                "\nYmax must be greater than Ymin\n",
                                                "\nZmax must be greater than Zmin\n"};
  double low = 0, high = 0;
  if (parse_range_value(word, low, high) != 0) {
    output_printf("\nNumeric value must be specified\n");
    return 17;
  }
  // Written as a negation so that an unordered comparison would be refused as well as equal or
  // reversed ends.
  if (!(high > low)) {
    output_printf("%s", kRangeMessages[axis]);
    return 17;
  }
  // Ranges are typed in angstrom and kept in bohr: x=-2~2 becomes -3.779452 to 3.779452.
  s.range[axis][0] = static_cast<float>(low * kBohrPerAngstrom);
  s.range[axis][1] = static_cast<float>(high * kBohrPerAngstrom);
  return 0;
}

void compute_group_box() {
  // Joins the boxes of the molecules, each with the margin factor 3.0. The last argument is true
  // for the first molecule, which starts the box; the others extend it.
  for (int i = 0; i < molecule_count(); ++i)
    molecule_box(*molecule_at(i), 3.0, g_group.xmin, g_group.xmax, g_group.ymin, g_group.ymax, g_group.zmin,
                 g_group.zmax, i == 0);
  g_group.on = true;
}

// One recognised word; 0 or the failure code after its message.
int act_on_word(int code, const std::string& word, parse_state& s) {
  const bool has_eq = word.find('=') != std::string::npos;
  switch (code) {
    case kKeyLabel:
      // Drops the last character, which is the colon in "Pot:". A word that became a label by its
      // keyword loses its last character too: label=x gives "label=".
      s.label = word.substr(0, word.size() - 1);
      if (compare_nocase(s.label.c_str(), "none") == 0) {
        output_printf("\nInvalid label\n");
        return 17;
      }
      return 0;
    case kKeyValue:
    case kKeyCutoff: {
      double v = 0;
      if (parse_number_value(word, v) != 0) {
        output_printf("\nNumeric value must be specified\n");
        return 17;
      }
      (code == kKeyValue ? s.value : s.cutoff) = v;
      return 0;
    }
    case kKeyResolution: {
      // Words such as high are tried first and a number second. resolution=0 passes the number
      // test and is then stopped by the check for values above zero.
      double v = resolution_word(word);
      if (v == 0 && parse_number_value(word, v) != 0) {
        output_printf("\nNumeric value must be specified\n");
        return 17;
      }
      if (!(v > 0)) {
        output_printf("\nResolution must be greater than 0.0\n");
        return 17;
      }
      s.resolution = v;
      return 0;
    }
    case kKeySize: {
      double v = 0;
      if (parse_number_value(word, v) != 0) {
        output_printf("\nNumeric value must be specified\n");
        return 17;
      }
      if (!(v > 0)) {
        output_printf("\nSize must be greater than 0.0\n");
        return 17;
      }
      s.size = v;
      return 0;
    }
    case kKeyX:
    case kKeyY:
    // The codes of x, y and z are consecutive, so the difference is the axis index 0, 1 or 2 into
    // range and kRangeMessages.
    case kKeyZ: return range_word(word, code - kKeyX, s);
    case kKeyPostHf:
      s.post_hf = true;
      // With a numerical basis the word only causes a message and is dropped; the text still goes
      // on.
      if (settings().numerical_basis) {
        output_printf("\nPOSTHF has no meaning for DFT-based graphics\n");
        s.post_hf = false;
      }
      return 0;
    case kKeyDenmat:
      s.denmat_word = word, s.has_denmat = true, s.definition = true;
      return 0;
    case kKeyExact: s.exact = true; return 0;
    case kKeyDual: s.dual = true; return 0;
    case kKeyEadd:
    case kKeyEdel:
      if (!has_eq) {
        output_printf(code == kKeyEadd ? "\nMO must be specified\n" : "\nInvalid mo choice\n");
        return 17;
      }
      // The values are not checked yet: the orbital limit and the spin rules depend on the
      // molecule, which define picks after the whole text is read.
      s.changes.push_back({code == kKeyEadd, word});
      s.definition = true;
      return 0;
    case kKeyWriteVolume: {
      bool text = false;
      if (!has_eq) {
        char name[32];
        // The counter runs on across texts, so successive requests without a name get grid_file.1,
        // grid_file.2 and so on.
        std::snprintf(name, sizeof name, "grid_file.%d", ++g_default_volume_names);
        s.volume_file = name;
      } else if (!output_file_name(word, s.volume_file, text)) {
        output_printf("\nInvalid filename specified\n");
        return 17;
      }
      // There is one text-format flag for both output files: _ascii on either the volume or the
      // surface name sets it for the request.
      s.flags |= kRequestWriteVolume | (text ? kRequestTextFormat : 0);
      return 0;
    }
    case kKeyGroup:
      compute_group_box();
      s.group_here = true, s.definition = true;
      return 0;
    case kKeySurface:
    case kKeyVolume:
      // A "none" anywhere in the word cancels it, so surface=none counts as if no surface had been
      // given.
      if (lowered(word).find("none") != std::string::npos) return 0;
      s.surface_word = word, s.has_surface = true;
      // Surface and volume share surface_word, and the second would overwrite the first; both
      // flags stay set, which lets make_request refuse the combination.
      s.flags |= kRequestGridBased | (code == kKeySurface ? kRequestSurface : kRequestVolume);
      return 0;
    case kKeyProperty:
      if (lowered(word).find("none") != std::string::npos) return 0;
      s.property_word = word, s.has_property = true;
      s.flags |= kRequestProperty;
      return 0;
    case kKeyReadVolume:
      if (!has_eq) {
        output_printf("\nFilename must be specified");
        return 17;
      }
      // Reading a volume is a definition: the grid is loaded under the text's label and no request
      // is made.
      s.readvolume_word = word, s.has_readvolume = true, s.definition = true;
      return 0;
    case kKeyReadSurface:
      if (!has_eq) {
        output_printf("\nFilename must be specified\n");
        return 17;
      }
      s.readsurface_word = word, s.has_readsurface = true;
      // Unlike readvolume, a point list becomes an operand of a pending request, so this sets a
      // request flag and not the definition flag.
      s.flags |= kRequestList;
      return 0;
    case kKeyWriteSurface: {
      bool text = false;
      if (!has_eq) {
        output_printf("\nFilename must be specified\n");
        return 17;
      }
      if (!output_file_name(word, s.surface_file, text)) {
        output_printf("\nInvalid filename specified\n");
        return 17;
      }
      s.flags |= kRequestWriteSurface | (text ? kRequestTextFormat : 0);
      return 0;
    }
    // Only marks the text. The remaining words are still acted on, so a bad value in one of them
    // fails before the mark is looked at.
    case kKeyIsurface:
    case kKeyDependent: s.ignore = true; return 0;
    default: return 0;  // pending, completed, failed
  }
}

// One EADD/EDEL value into the four lists: 0 or 17 after the message.
int add_change(const change_word& c, molecule_record& m, orbital_changes (&lists)[4], int (&counts)[4]) {
  // Takes forms such as 6, a6, b3 or an orbital word containing "mo". The bare forms are alpha
  // unless they start with b, and b is refused for a closed shell.
  const std::string value = lowered(c.word.substr(c.word.find('=') + 1));
  int orbital = 0, spin = 1;
  if (value.find("mo") == std::string::npos) {
    size_t at = 0;
    if (!value.empty() && (value[0] == 'a' || value[0] == 'b')) {
      spin = value[0] == 'b' ? 2 : 1;
      at = 1;
      if (spin == 2 && !m.open_shell) {
        output_printf("\nClosed-shell molecule\n");
        return 17;
      }
    }
    if (at >= value.size() || !std::isdigit(static_cast<unsigned char>(value[at]))) {
      output_printf("\nInvalid MO choice (2)\n");
      return 17;
    }
    orbital = leading_int(std::string_view(value).substr(at));
  } else {
    bool gradient = false;
    if (parse_mo_word(value, m, orbital, spin, gradient) != 0) {
      output_printf("\nInvalid MO choice (1)\n");
      return 17;
    }
  }
  // Orbitals count from 1, so both 0 and, for a molecule with 7 orbitals, 8 end here.
  if (orbital < 1 || orbital > m.orbital_count) {
    output_printf("\nInvalid MO choice (3)\n");
    return 17;
  }
  // filled alpha, emptied alpha, filled beta, emptied beta
  const int which = (spin == 2 ? 2 : 0) + (c.add ? 0 : 1);
  // Each of the four lists is a fixed array, so the limit must be tested before the write below;
  // it applies per list, not to the sum.
  if (counts[which] == kMaxOrbitalChanges) {
    output_printf("\nToo many e- transitions specified\n");
    return 17;
  }
  lists[which][static_cast<size_t>(counts[which]++)] = orbital;
  return 0;
}

int define(parse_state& s) {
  if (s.group_here) {
    // The box was computed when the group word was read. Laying the given ranges over it only now
    // makes the place of x=, y= and z= in the text irrelevant; axes without a range keep the
    // molecular box.
    float* box[3][2] = {{&g_group.xmin, &g_group.xmax}, {&g_group.ymin, &g_group.ymax},
                        {&g_group.zmin, &g_group.zmax}};
    for (int a = 0; a < 3; ++a)
      if (s.range[a][0] != s.range[a][1]) {
        *box[a][0] = static_cast<float>(s.range[a][0]);
        *box[a][1] = static_cast<float>(s.range[a][1]);
      }
    // Resolution and size keep the values of an earlier group text when this one gives none.
    if (s.resolution != 0) g_group.resolution = static_cast<float>(s.resolution);
    if (s.size != 0) g_group.size = static_cast<float>(s.size);
  }
  if (s.has_denmat) {
    // Without a bracketed name the first molecule is used; with one, a name that is not found
    // leaves a null pointer for the test below.
    molecule_record* m = molecule_at(0);
    const size_t open = s.denmat_word.find('[');
    if (open != std::string::npos) {
      const size_t close = s.denmat_word.find(']', open);
      m = find_molecule_by_name(s.denmat_word.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                                           : close - open - 1));
    }
    if (!m) {
      output_printf("\nUnable to find specified molecule\n");
      return 7;
    }
    orbital_changes lists[4] = {};
    int counts[4] = {0, 0, 0, 0};
    // The changes are used only here, so eadd or edel without denmat makes a text a definition
    // that defines nothing.
    for (const change_word& c : s.changes)
      if (const int r = add_change(c, *m, lists, counts)) return r;
    if (build_density_matrix(s.label.empty() ? nullptr : s.label.c_str(), s.denmat_word.c_str(), *m,
                             s.post_hf ? 1 : 0, s.changes.empty() ? 0 : 1, lists[0], lists[1], lists[2],
                             lists[3]) != 0) {
      output_printf("\nDensity matrix failure\n");
      return 7;
    }
  }
  // Comes after the density matrix, so when that fails the grid is not read.
  if (s.has_readvolume && read_volume_file(s.label, s.readvolume_word) != 0) {
    output_printf("\nUnable to read grid\n");
    return 17;
  }
  return 0;
}

int make_request(int slot, std::vector<graphics_request*>& table, parse_state& s, const request_slot& text) {
  graphical_object* list = nullptr;
  if (s.flags & kRequestList) {
    // The list is read before the other checks and must be released on each later way out, which
    // the guard below takes care of.
    if (read_point_list_file(s.readsurface_word, &list) != 0) {
      output_printf("\nUnable to read list (1)\n");
      return 17;
    }
  } else if (!s.has_surface && !s.has_property) {
    output_printf("\nA SURFACE, VOLUME or PROPERTY keyword must be specified\n");
    return 17;
  } else if ((s.flags & kRequestSurface) && (s.flags & kRequestVolume)) {
    output_printf("\nSURFACE and VOLUME cannot be specified together\n");
    return 17;
  } else if ((s.flags & kRequestProperty) && (s.flags & kRequestVolume)) {
    output_printf("\nPROPERTY and VOLUME cannot be specified together\n");
    return 17;
  }
  // A point set that no operand takes goes again at once.
  struct list_guard {
    graphical_object* object;
    ~list_guard() {
      if (object) delete_graphical_object(object);
    }
  } guard{list};

  std::unique_ptr<graphics_request> r;
  try {
    r = std::make_unique<graphics_request>();
  } catch (const std::bad_alloc&) {
    output_printf("\nUnable to allocate Request\n");
    return 2;
  }
  // A surface or volume wins over a point list when both are given; the list is then taken by no
  // operand and goes with the guard. The property flag is left out here and set once the request
  // is in the table.
  if (s.flags & kRequestGridBased)
    r->flags = kRequestGridBased | (s.flags & (kRequestSurface | kRequestVolume));
  else if (s.flags & kRequestList)
    r->flags = kRequestList;
  try {
    r->tag = text.tag;
    trim_trailing_blanks(r->tag);
    if (s.flags & kRequestWriteVolume) r->volume_file = s.volume_file;
    if (s.flags & kRequestWriteSurface) r->surface_file = s.surface_file;
  } catch (const std::bad_alloc&) {
    output_printf("\nUnable to allocate filename\n");
    return 2;
  }
  r->flags |= s.flags & (kRequestWriteVolume | kRequestWriteSurface | kRequestTextFormat);

  operand_context c;
  c.post_hf = s.post_hf;
  // Value and cutoff go in as given, 0 when absent, and are copied back to the request after the
  // operands are parsed, because the operand parser may fill in the defaults of the quantity it
  // finds.
  c.value = static_cast<float>(s.value);
  c.cutoff = static_cast<float>(s.cutoff);
  c.size = static_cast<float>(s.size != 0 ? s.size : kDefaultSize);
  if (r->flags & kRequestGridBased) {
    // On failure the unique_ptr frees the unfinished request and the table entry keeps its old
    // content.
    if (const int code = parse_surface_operands(*r, s.surface_word, c)) return code;
  } else if (r->flags & kRequestList) {
    if (!guard.object) return kFailMissing;
    std::unique_ptr<request_operand> op;
    try {
      op = std::make_unique<request_operand>();
    } catch (const std::bad_alloc&) {
      output_printf("\nUnable to allocate graphic Request\n");
      return 2;
    }
    op->role = kRoleList;
    op->list_object = guard.object;
    if (add_operand(*r, std::move(op)) != 0) {
      output_printf("\nUnable to attach graphics Request\n");
      return 2;
    }
    // The operand now refers to the object; without this line the guard would delete it at the end
    // of the function.
    guard.object = nullptr;
  }
  if (!s.exact) r->flags |= kRequestEstimateNormals;
  if (s.dual) r->flags |= kRequestDual;

  if (g_group.on) {
    // The group's box, resolution and size replace the request's own: after group resolution=0.25,
    // a later resolution=0.7 has no effect. Value and cutoff stay the request's.
    r->xmin = g_group.xmin, r->xmax = g_group.xmax;
    r->ymin = g_group.ymin, r->ymax = g_group.ymax;
    r->zmin = g_group.zmin, r->zmax = g_group.zmax;
    r->resolution_x = r->resolution_y = r->resolution_z = g_group.resolution;
    r->size = g_group.size;
  } else {
    r->xmin = static_cast<float>(s.range[0][0]), r->xmax = static_cast<float>(s.range[0][1]);
    r->ymin = static_cast<float>(s.range[1][0]), r->ymax = static_cast<float>(s.range[1][1]);
    r->zmin = static_cast<float>(s.range[2][0]), r->zmax = static_cast<float>(s.range[2][1]);
    r->resolution_x = r->resolution_y = r->resolution_z =
        static_cast<float>(s.resolution != 0 ? s.resolution : kDefaultResolution);
    // Read from c and not from s.size, because the operand parser can raise the default: a density
    // at value 0.0001 gets about 2.83 instead of 2.0.
    r->size = c.size;
  }
  r->value = c.value;
  r->cutoff = c.cutoff;
  if (!s.label.empty()) {
    try {
      r->label = s.label;
    } catch (const std::bad_alloc&) {
      output_printf("\nUnable to allocate label\n");
      return 2;
    }
  }
  graphics_request*& entry = table[static_cast<size_t>(slot)];
  // Frees a request that an earlier parse left in this slot before its pointer is overwritten.
  free_request(entry);
  entry = r.release();
  if (s.has_property) {
    // From here on the table owns the request, so a failing property expression returns its code
    // but leaves the request with its flag and first operands. Value, cutoff and size were copied
    // before, so what this parse writes into c does not reach them.
    entry->flags |= kRequestProperty;
    if (const int code = parse_property_operands(*entry, s.property_word, c)) return code;
  }
  return 0;
}

}  // namespace

void trim_trailing_blanks(std::string& text) {
  while (!text.empty() && is_blank(text.back())) text.pop_back();
}

void lower_and_trim(std::string& text) {
  text = lowered(std::move(text));
  trim_trailing_blanks(text);
}

int match_keyword(const std::string& word, int& code) {
  // Tested before the keyword table, so a colon or # anywhere makes the whole word a label, even
  // inside a file name such as writevolume=c:grid.
  if (word.find_first_of(":#") != std::string::npos) {
    code = kKeyLabel;
    return 0;
  }
  std::string key = word.substr(0, word.find('='));
  lower_and_trim(key);
  int found = 0, matches = 0;
  for (int k = 0; k < kKeywordCount; ++k)
    if (std::string_view(kKeywords[k]).substr(0, key.size()) == key && key.size() <= std::strlen(kKeywords[k])) {
      ++matches;
      found = k + 1;
    }
  // An empty key, as in "=x", is a prefix of each entry and is refused as ambiguous; s fits both
  // size and surface; surfaces is longer than its keyword and fits none.
  if (matches != 1) return 17;
  code = found;
  return 0;
}

int parse_number_value(const std::string& word, double& number) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos) return -1;
  double v = 0;
  // The result goes through a local, so the caller's number is unchanged on failure.
  if (scan_numbers(std::string_view(word).substr(eq + 1), 1, &v) != 1) return -1;
  number = v;
  return 0;
}

int parse_range_value(const std::string& word, double& low, double& high) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos) return -1;
  const size_t tilde = word.find('~', eq + 1);
  if (tilde == std::string::npos) return -1;
  double a = 0, b = 0;
  // For x=-2~2.5 the text between "=" and "~" is "-2" and the rest is "2.5"; with either side
  // empty, the scan finds no number and the range is refused.
  if (scan_numbers(std::string_view(word).substr(eq + 1, tilde - eq - 1), 1, &a) != 1) return -1;
  if (scan_numbers(std::string_view(word).substr(tilde + 1), 1, &b) != 1) return -1;
  low = a, high = b;
  return 0;
}

double resolution_word(const std::string& word) {
  static constexpr struct {
    const char* word;
    double spacing;
  } kWords[] = {{"high", 0.25}, {"inter", 0.375}, {"med", 0.5}, {"low", 0.7}, {"acc", 0.0855}};
  // Searches the whole word for a fragment, so medium, Intermediate and accurate match med, inter
  // and acc.
  const std::string l = lowered(word);
  for (const auto& w : kWords)
    if (l.find(w.word) != std::string::npos) return w.spacing;
  return 0;
}

int parse_request(int slot, std::vector<graphics_request*>& table, const std::string&) {
  if (g_first_call) {
    g_group = group_state{};
    g_default_volume_names = 0;
    g_first_call = false;
  }
  const std::vector<request_slot>& slots = request_slots();
  // The slot indexes both the slot list and the table, so it must be inside both; the table is not
  // grown here.
  if (slot < 0 || static_cast<size_t>(slot) >= slots.size() || static_cast<size_t>(slot) >= table.size()) {
    output_printf("\nUnable to allocate Request\n");
    return 2;
  }
  const request_slot& text = slots[static_cast<size_t>(slot)];
  parse_state s;
  std::vector<std::string> words;
  try {
    words = split_words(text.text);
  } catch (const std::bad_alloc&) {
    output_printf("\nUnable to allocate Request\n");
    return 2;
  }
  for (const std::string& word : words) {
    int code = 0;
    if (match_keyword(word, code) != 0) {
      // Reading goes on after an unknown word, because a later isurface or dependent can still
      // make the text one to ignore.
      if (!s.has_unknown) s.unknown = word, s.has_unknown = true;
      continue;
    }
    if (const int r = act_on_word(code, word, s)) return r;
  }
  // This test must stay ahead of the unknown-word message: "isurface foo=bar pending" returns 0
  // without printing.
  if (s.ignore) return 0;
  if (s.has_unknown) {
    output_printf("\nInvalid or ambiguous command (%s)\n", s.unknown.c_str());
    return 17;
  }
  if (s.definition) return define(s);
  // Looks for the full word anywhere in the text. Texts marked completed or failed, or without a
  // state, return 0 and leave the table entry alone.
  if (lowered(text.text).find("pending") == std::string::npos) return 0;
  return make_request(slot, table, s, text);
}

void free_request(graphics_request*& request) {
  delete request;
  request = nullptr;
}

namespace testing {
void reset_request_state() { g_first_call = true; }
}  // namespace testing

}  // namespace ov::graphics
