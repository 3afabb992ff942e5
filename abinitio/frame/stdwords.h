// The table of standard-value words that coordinates and keyword values may
// use in place of a number (TRANS, C4-H, ...).
#pragma once

inline constexpr int kNumStdWords = 106;

struct StdWord {
  const char* word;  // at most 8 characters
  double value;      // degrees for the six angles, Angstrom for bond lengths
};

// In search order: the first equal row wins.
extern const StdWord kStdWords[kNumStdWords];
