// The stand-in of an outside back end.  It runs as the job driver starts a
// back end ("*PATH*" + work base, blanks as '*'), appends its name, its
// argument text and the first line of <base>.ovinput to <base>.txt, and does
// what the words of that line (the step's keyword line) say:
//   STANDIN      required; without it the program says it is not part of this
//                build and ends with code 1
//   SPIN=<ms>    uses that much CPU time first
//   SLEEP=<s>    then sleeps
//   SIGNAL=<n>   then dies of signal n (its default action restored)
//   RAW=<n>      or exits with status n and no status record
//   EXIT=<hex>   or ends with that 32-bit code: pc_exit(low 24 bits, high byte)
// Without SIGNAL, RAW and EXIT it ends with code 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ov::outside {

// What the keyword line asks for.
struct StandinPlan {
  bool standin = false;
  int64_t spin_ms = 0;
  int64_t sleep_s = 0;
  std::optional<int> signal;
  std::optional<int> raw;
  uint32_t exit = 0;
};

// Words are separated by blanks, tabs and line ends, compared without regard
// to case; a value that is not a whole number leaves the word unread.
StandinPlan parse_standin_line(const std::string& line);

// The whole program after set_args; returns only when it did not end itself.
[[noreturn]] void standin_main(const char* name);

}  // namespace ov::outside
