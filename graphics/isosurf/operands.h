// The value language of SURFACE, VOLUME and PROPERTY: expressions of
// operand words joined by operator words ("density", "mo12.-.mo13",
// "elpot_mulliken", "density[eadd=6,edel=5]"), the property words with
// their kinds and defaults, and the choice of density matrix per operand.
#pragma once

#include <string>
#include <vector>

#include "graphics/common/records.h"
#include "graphics/isosurf/density.h"  // parse_mo_word

namespace ov::graphics {

using word_list = std::vector<std::string>;

// The text after the first "=" of the word split at "."; empty parts are
// skipped.  0, 17 when there is no part, 2 when memory fails.
int split_value_list(const std::string& word, word_list& parts);

// Splits one operand word into its property word (parts[0]) and optionally
// a density-matrix name (parts[1]; form 2), selecting the molecule.  With
// `molecule` null nothing is looked up: a "[" form gives the text before
// the last "[" and the bracket text (file names with a format word).  0,
// 17 (unknown named molecule, failed change list) or 2.
int split_operand(const std::string& word, word_list& parts, int& form, molecule_record** molecule);

// 1 to 6 by the first character ("+", "-", "*", "/", "r", "p"); 0 invalid.
int operator_code(const std::string& word);

void free_word_list(word_list& parts);

// What the operands of one request read and set.
struct operand_context {
  bool post_hf = false;  // POSTHF of the request; the correlated rule may change it
  float value = 0;       // request's value, cutoff and size; defaults apply while 0
  float cutoff = 0;
  float size = 0;        // SIZE word's value, else 2.0 before the first operand
  int charge_set = 0;    // remembered by the potential operands of the request
};

// Parses the expression of a SURFACE or VOLUME word into role-1 operands
// and a PROPERTY word into role-2 operands, appended to the request.  0 or
// the request-level code after the message (17, 2, 3).
int parse_surface_operands(graphics_request& request, const std::string& word, operand_context& context);
int parse_property_operands(graphics_request& request, const std::string& word, operand_context& context);

// The charge set of a charge-set word ("mulliken" 2, "nbo" 3, "elcharge" 4,
// "mech" 5); 0 for another word.
int charge_set_code(const std::string& word);

}  // namespace ov::graphics
