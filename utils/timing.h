// Clock, final time lines, date and host-name texts and the version banner.
//
// The engine has one clock: "CPU" and "wall" figures are the same monotonic
// measurement since the process started, with millisecond resolution.
#pragma once

#include <cstdint>

float cputime_();
float elaptim_();
float elaptime_();
double ovtim_();
float cputimeNOP_();
float elaptimNOP_();

// "  <name> CPU Time : h:mm:ss.s", the same for Wall Time, then an empty line.
void printFinalTime(const char* name, int len);
// The graphics programs' form: hours in three digits with leading zeros
// ("000:00:00.1"), both lines, no empty line after.
void printFinalTimeRelease(const char* name, int len);

// Local date and time as 24 characters "Www Mmm dd hh:mm:ss yyyy" ("C" locale),
// at most capacity of them; not terminated.
void datestr_(char* text, int* len, int capacity);

// The system's host name, at most capacity characters, blank-padded to
// capacity; len is the number of characters of the name kept.
void ovhostname_(char* text, int* len, int capacity);

// The banner line: versionstring_ with width 72 and mode 1.
void setban_(char* banner, int* len, int capacity);

// Builds the version line into text (capacity characters, blank-filled
// first); len is the length of the line.
void versionstring_(char* text, int* len, int width, int mode, int capacity);
// The release form the graphics programs print: the product name, blanks and
// "Release " + the project version, filling width - 1 characters (no
// padding when width < 1 or the texts are longer); no date.
void versionstring_release(const char* product, char* text, int* len, int width, int capacity);

extern const char* const _QV_ORVANE_PROD_NAME;
extern const char* const _QV_ORVANE_BUILD_NUM;
extern const char* const _QV_ORVANE_BUILD_DATE;

namespace ov::timing {
// Replaces the clock (seconds since start); nullptr restores the real one.
void set_clock(double (*clock)());
}  // namespace ov::timing
