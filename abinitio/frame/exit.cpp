/*
 * Ends the job. Table-driven entries look up a text for the code, explicit ones bring their own,
 * and both meet in ovexits_, which stores the reason, prints it with the times, then flushes and
 * exits. The reason buffer outlives a call, so one without text prints the last reason stored.
 */
#include "abinitio/frame/exit.h"

#include <cstring>

#include "platform/process/process.h"
#include "utils/output.h"
#include "utils/timing.h"

namespace {
// The reason buffer keeps the last text copied into it.
constexpr int kReasonCap = 255;
char g_reason[kReasonCap + 1] = "No Message Returned";

void copy_reason(const char* text, int len) {
  if (!text || len == 0) return;
  size_t n = len > 0 ? static_cast<size_t>(len) : std::strlen(text);
  if (len > 0) n = strnlen(text, n);  // a fixed-length text has no terminator inside
  if (n > kReasonCap) n = kReasonCap;
  std::memcpy(g_reason, text, n);
  g_reason[n] = '\0';
}
}  // namespace

const char* exit_reason_text(int32_t code) {
  if (code == 0) return "Successful completion";
  for (int i = 0; i < 32768; ++i) {
    const ErrString& row = ErrStringArray[i];
    // The end row stops the scan, so 108 or -5 gets the general text.
    if (row.code < 0 || !row.text || !row.text[0]) break;
    if (row.code == code) return row.text;
  }
  return "Error Occurred, see output for details";
}

void ovexit_(int32_t code) { C_exit(code); }

void C_exit(int32_t code) { ovexits_(code, exit_reason_text(code), -1); }

void ovexitsf_(int32_t code, const char* text, int len) { ovexits_(code, text, len); }

void ovexits_(int32_t code, const char* text, int len) {
  copy_reason(text, len);
  QV_printf("  Reason for exit: %s\n", g_reason);
  printFinalTime("Fast HF Program", 15);
  C_pcexit(code);
}

void C_pcexit(int32_t code) {
  // pc_exit does not return, so pending output must go out first.
  ov::out::flush_unit();
  pc_exit(code, kEngineTag);
}

void AbInitioExit(int code) { ovexit_(code); }

int32_t job_status_exit_code(int32_t status, bool termination_requested) {
  if (termination_requested) return 14;
  if (status == 99) return 0;
  // Must precede the sign test, which would turn -99 into 99.
  if (status == -99) return 2;
  if (status < 0) return -status;
  return status;
}
