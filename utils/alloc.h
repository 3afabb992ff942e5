// Labelled allocation of 8-byte-word blocks with running byte counters.
//
// Every job-sized array of the back ends comes from here under an 8-character
// label, so a failure message names the array and its size.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Byte counters: peak of current, total ever handed out, current.
struct OvMemCounters {
  int64_t peak;
  int64_t total;
  int64_t current;
};
extern OvMemCounters ovmem_f;

// A block of nwords 8-byte words, or nullptr.  nwords 0 returns nullptr and
// changes nothing.  On failure with abort 1 the program ends with code 9 after
// the two-line message; with another abort value nullptr is returned.
double* memgrab_(int64_t nwords, const char* label, int abort);
// Gives a block back; nwords must be the count it was asked for.
void memjunk_(void* block, int64_t nwords);
void* memget_(int64_t nbytes);
int memfre_(void* block);
// 1 current, 2 peak, 3 total bytes; 0 for any other value.
int64_t ovmemq_(int which);
// Returns when need <= have (words); otherwise ends with code 9 and the
// EXTRAMEM hint.
void memchk_(int64_t need, int64_t have);
void do_bzero_(int64_t nbytes, void* array);
void dobzero_(int64_t nbytes, void* array);

namespace ov::alloc {
// Makes the next heap request of memgrab_ fail (tests of the failure path).
void fail_next_allocation();
// Resets the counters (tests).
void reset_counters();
// Words held now under each label (8 characters, blank-padded) of the
// job-long blocks: those whose label begins "OV1 " or "OV2 " (the arrays of
// the program and of the job set-up) and the set-up's atom labels "OV LABELS"
// (listed as "OV LABEL"), until memjunk_ takes them back.
std::map<std::string, int64_t> held_words();
// Frees every job-long block still held and counts it off.  Runs at the
// process end (registered with the first such block), so the blocks the
// engine keeps for the whole job are released there; a memjunk_ of a
// released block afterwards does nothing.  Other blocks are not held: one
// that its caller never gives back stays a leak the sanitizer reports.
void release_held_blocks();
}  // namespace ov::alloc
