// The end of the conformer search and its banner.
#include "conformers/torsifind/exit.h"

#include <cstring>

#include "conformers/torsifind/services.h"
#include "platform/process/process.h"

namespace ov::torsifind {

namespace {

// The row with code -1 ends the table and must stay last, since readers walk it without a count.
// The other rows may stand in any order, as 22 before 12 shows.
constexpr ExitReason kReasons[] = {
    {0, "Normal completion."},
    {1, "Bad input file, see output."},
    {2, "Optimization ran out of cycles."},
    {3, "Bad Output File."},
    {4, "Invalid option, see output file."},
    {6, "Bad paramater file, check installation."},
    {22, "Feature Not Yet Implemented, see output."},
    {12, "Out of Memory."},
    {-1, ""},
};

}  // namespace

const ExitReason* exitReasonTable() { return kReasons; }

std::string exitReason(int code, const char* text, int length) {
  if (text != nullptr) {
    // strnlen stops at the length or at an earlier terminator, so with a positive length the text
    // need not be terminated.
    if (length > 0) return std::string(text, strnlen(text, static_cast<size_t>(length)));
    return text;
  }
  if (code == 0) return "Successful completion";
  const char* known = "No Message Returned";
  // The loop stops before the end row, so a code of -1 finds no entry and gives "No Message
  // Returned <-1>".
  for (const ExitReason* row = kReasons; row->code != -1; ++row) {
    if (row->code == code) {
      known = row->text;
      break;
    }
  }
  return std::string(known) + " <" + std::to_string(code) + ">";
}

// The reason and the times are printed first because pc_exit ends the process.
void conformerExit(int code, const char* text, int length) {
  printText("\n  Reason for exit: %s\n", exitReason(code, text, length).c_str());
  printTimes("Conformer Program", 18);
  pc_exit(code, kConformerTag);
}

std::string bannerLine(const char* word) {
  const std::string product = "Orvane 'Zenith";
  return product + " CONFORMER (" + word + ") PROGRAM: " + "(" + "PC/x86" + ")  " + "PC/x86       116";
}

void printBanner(const char* word) {
  printText("%s\n\n", bannerLine(word).c_str());
  printText(" Job run on machine: %s\n\n", machineName().c_str());
}

}  // namespace ov::torsifind
