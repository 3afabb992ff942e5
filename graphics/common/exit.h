// The end of an Isosurf run, its output call-back, the stop flag and the
// options every part of the program reads.
//
// Every path of the program ends in graphics_exit: it prints the reason and
// the final times and ends through pc_exit with the code or-ed with the
// program tag 0xA5000000 (the status record carries all 32 bits, the exit
// status the code, 255 when larger).
#pragma once

#include <cstdint>
#include <string>

namespace ov::graphics {

inline constexpr uint32_t kGraphicsTag = 0xA5000000u;
// Characters the exit reason keeps (its buffer holds 256 bytes).
inline constexpr int kExitReasonMax = 255;

// Sets the reason (a text and length > 0: its first `length` characters;
// length < 1: the whole text; no text and code 0: "Successful completion";
// otherwise unchanged), prints "  Reason for exit: %s\n" and the final times
// under "Graphics Program", and ends the process.
[[noreturn]] void graphics_exit(int code, const char* text, int length);
// The by-reference forms numeric code calls.
[[noreturn]] void graphics_exit_f(const int* code);
[[noreturn]] void graphics_exit_sf(const int* code, const char* text, int length);
// The output call-back: the text to standard output unchanged.
void graphics_output(const char* text);
// The exit call-back of the utility layer.
[[noreturn]] void graphics_exit_callback(int code);

// The stop flag: set once, never cleared while the process lives.
bool stop_requested();
void request_stop(int, int, int);
// SIGTERM and SIGINT set the stop flag, so a run asked to stop ends after
// its current request with code 14.
void install_stop_handlers();

const std::string& exit_reason();

// The process-wide options (graphics input section, job keywords, archive).
struct graphics_settings {
  int print_level = 1;
  int dump_volume = 0;           // DUMPVOLUME: the volume writer also dumps
  float solvent_radius = 1.0f;   // Angstrom
  int no_post_hf = 0;            // NOPOSTHF in the property section
  int numerical_basis = 0;       // 0 Gaussian, 1 numerical basis found, 2 set up
  char numerical_basis_name[8] = {0};  // at most 7 characters
};
graphics_settings& settings();

namespace testing {
// Options back to their start values, stop flag clear, reason "No Message
// Returned" (tests only; the process never clears them).
void reset_graphics_state();
}  // namespace testing

}  // namespace ov::graphics
