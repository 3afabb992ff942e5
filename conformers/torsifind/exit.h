// The end of the conformer search: the reason table, the exit routine and
// the run banner.
#pragma once

#include <cstdint>
#include <string>

namespace ov::torsifind {

// The program tag or-ed into every exit code.
constexpr uint32_t kConformerTag = 0xA7000000u;

struct ExitReason {
  int code;
  const char* text;
};
// The reasons of the codes the program's callers know, ended by code -1.
const ExitReason* exitReasonTable();

// The reason line's text: the given text (its first `length` characters when
// `length` is positive), else "Successful completion" for code 0, else the
// table text or "No Message Returned" followed by " <code>".
std::string exitReason(int code, const char* text, int length);

// Prints the reason and the final times, then ends the process with
// code | 0xA7000000.
[[noreturn]] void conformerExit(int code, const char* text, int length);

// The banner line of a search ("MONTECARLO" or "SYSTEMATIC") and the machine line.
std::string bannerLine(const char* word);
void printBanner(const char* word);

}  // namespace ov::torsifind
