// The graphics request language: one request text ("Pot: property=elpot
// surface=density pending") becomes a graphics_request in the request
// table, a definition that takes effect at once (a named density matrix, a
// grid read from a file, the group box), or nothing (not pending, or marked
// to be ignored).  processor.h computes the created requests.
#pragma once

#include <string>
#include <vector>

#include "graphics/common/records.h"

namespace ov::graphics {

inline constexpr int kKeywordCount = 27;
// The keywords in table order; a keyword's code is its position from 1.
extern const char* const kKeywords[kKeywordCount];

// Keyword codes used by the parser.
enum keyword_code : int {
  kKeyLabel = 1, kKeyValue, kKeyResolution, kKeySize, kKeyCutoff, kKeyX, kKeyY, kKeyZ, kKeyPostHf, kKeyDenmat,
  kKeyExact, kKeyDual, kKeyEadd, kKeyEdel, kKeyWriteVolume, kKeyGroup, kKeySurface, kKeyVolume, kKeyProperty,
  kKeyPending, kKeyCompleted, kKeyFailed, kKeyReadVolume, kKeyReadSurface, kKeyWriteSurface, kKeyIsurface,
  kKeyDependent
};

// Parses the text of request slot `slot` (request_slots()).  0 for a created
// request (stored in table[slot]), a definition or an ignored text;
// otherwise 17 syntax or unknown name, 7 density matrix or its molecule, 2
// memory, 3 missing data, each after its message.  A failure in the
// PROPERTY expression leaves the request in the table.
int parse_request(int slot, std::vector<graphics_request*>& table, const std::string& base_path);

// 0 with the code when the word is a label word (code 1) or its part before
// "=" is a prefix of exactly one keyword; otherwise 17.
int match_keyword(const std::string& word, int& code);
// The number after "=": 0, or -1 without "=" or a number.
int parse_number_value(const std::string& word, double& number);
// "=low~high": 0, or -1 without "=", "~" or two numbers.
int parse_range_value(const std::string& word, double& low, double& high);
void lower_and_trim(std::string& text);
void trim_trailing_blanks(std::string& text);
// Grid spacing (bohr) of a resolution word, 0 when the word holds none.
double resolution_word(const std::string& word);

// Frees a request with its operands (the objects it points to stay in the
// object list) and sets the pointer to null.
void free_request(graphics_request*& request);

namespace testing {
// The next parse_request is the run's first: group box and default file
// names start again.
void reset_request_state();
}  // namespace testing

}  // namespace ov::graphics
