// The option record: every choice of a job, filled from the keyword block by
// relkey_ and settled against the molecule by chkopts_.  Drivers read their
// settings from fixed word numbers of iopt and ropt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kNumOptionWords = 100;
inline constexpr int kBasisNameWidth = 15;
inline constexpr int kKeywordRows = 99;
inline constexpr int kKeywordRowWidth = 12;

// Run types.
inline constexpr int32_t kRunEnergy = 1;
inline constexpr int32_t kRunGradient = 2;
inline constexpr int32_t kRunOptimise = 3;

struct OptionRecord {
  int32_t iopt[kNumOptionWords] = {};  // words 0..99
  double ropt[kNumOptionWords] = {};   // words 0..99
  int32_t runtype = kRunEnergy;
  std::string basis = std::string(kBasisNameWidth, ' ');  // blank-padded to 15
  // MEMORY in bytes and AVAILRAM in 8-byte words.  Both exceed a 32-bit word
  // on today's machines, so these are the values the set-up and the memory
  // model read; iopt[50] and iopt[56] keep the figure clamped to 32 bits.
  int64_t memory_bytes = 15728640;
  int64_t availram_words = 0;
};

// Set to 1 by UNITS=AU: the coordinate tables then print bohr coordinates
// unconverted under the atomic-unit title.
extern int32_t print_fix;

// Rows of the keyword table, 12 characters each, blank-padded; row r is
// kKeywordTable[r - 1].
extern const char kKeywordTable[kKeywordRows][kKeywordRowWidth + 1];

// Resets opt to the defaults, then applies the key/value pairs (20-character
// blank-padded fields as getkey_ gives them) in order; ends with the
// post-pass.  Errors print their message and end through ovexit_ (1).
void relkey_(int32_t nkeys, const std::vector<std::string>& keys,
             const std::vector<std::string>& values, OptionRecord& opt);

// Settles the words that depend on the molecule (restricted or unrestricted,
// guess, damping, MP2 convergence) for the natoms real atoms of atomic
// numbers z.  An impossible charge/multiplicity ends through ovexit_ (1).
void chkopts_(OptionRecord& opt, int32_t charge, int32_t mult, int32_t natoms, const int32_t* z);
