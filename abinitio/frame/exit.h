// The engine's one way to end: a reason line, the final times, and the exit
// status code | 0xA3000000.
#pragma once

#include <cstdint>

inline constexpr uint32_t kEngineTag = 0xA3000000u;

struct ErrString {
  int32_t code;
  const char* text;
};
// Rows 0..107 in code order, ended by {-1, ""}.
extern const ErrString ErrStringArray[];

// Table lookup and end with its text ("Successful completion" for 0).
[[noreturn]] void ovexit_(int32_t code);
[[noreturn]] void C_exit(int32_t code);
// End with an explicit reason: the first len characters of text.
[[noreturn]] void ovexitsf_(int32_t code, const char* text, int len);
// len > 0: first len characters; len < 0: the terminated text whole; len 0 or
// no text: the reason buffer keeps what it had ("No Message Returned").
[[noreturn]] void ovexits_(int32_t code, const char* text, int len);
[[noreturn]] void C_pcexit(int32_t code);
// The engine's exit call-back for library code.
void AbInitioExit(int code);

// Reason text the table gives for a code.
const char* exit_reason_text(int32_t code);

// Exit code of a finished job: 99 -> 0, -99 -> 2, other -n -> n; a
// termination request gives 14 whatever the status.
int32_t job_status_exit_code(int32_t status, bool termination_requested);
