/*
 * Ends a run and holds the process-wide state around it: the reason text, the stop flag and the
 * options. The exit entries all lead to graphics_exit, which settles the reason, prints it with
 * the final times and hands over to pc_exit. A signal only raises the flag, so a run stops only
 * where code polls stop_requested.
 */
#include "graphics/common/exit.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "graphics/common/text.h"
#include "platform/process/process.h"
#include "utils/timing.h"

namespace ov::graphics {

namespace {
// A signal handler may portably write this type, and volatile makes each poll read it afresh.
volatile std::sig_atomic_t g_stop = 0;

std::string& reason_slot() {
  static std::string reason = "No Message Returned";
  return reason;
}

extern "C" void on_stop_signal(int) { g_stop = 1; }
}  // namespace

void graphics_exit(int code, const char* text, int length) {
  std::string& reason = reason_slot();
  if (text) {
    const size_t whole = std::strlen(text);
    size_t n = length > 0 ? static_cast<size_t>(length) : whole;
    // A length past the terminator is cut to the text, so "ab" with length 9 keeps 2 characters
    // and assign never reads beyond the string.
    if (n > whole) n = whole;
    if (n > static_cast<size_t>(kExitReasonMax)) n = kExitReasonMax;
    reason.assign(text, n);
  } else if (code == 0) {
    reason = "Successful completion";
  }
  output_printf("  Reason for exit: %s\n", reason.c_str());
  printFinalTimeRelease("Graphics Program", 17);
  std::fflush(stdout);
  pc_exit(code, kGraphicsTag);
}

void graphics_exit_f(const int* code) { graphics_exit(*code, nullptr, 0); }
void graphics_exit_sf(const int* code, const char* text, int length) { graphics_exit(*code, text, length); }
void graphics_output(const char* text) { std::fputs(text, stdout); }
void graphics_exit_callback(int code) { graphics_exit_f(&code); }

bool stop_requested() { return g_stop == 1; }
void request_stop(int, int, int) { g_stop = 1; }

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

const std::string& exit_reason() { return reason_slot(); }

graphics_settings& settings() {
  static graphics_settings s;
  return s;
}

namespace testing {
void reset_graphics_state() {
  settings() = graphics_settings{};
  g_stop = 0;
  reason_slot() = "No Message Returned";
}
}  // namespace testing

}  // namespace ov::graphics
