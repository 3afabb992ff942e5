// Engine start-up: input and output paths from the job command line, the
// termination request, and the collection of the job input lines.
#pragma once

#include <cstdint>
#include <cstdio>

#include "abinitio/frame/input.h"

inline constexpr int kPathCap = 2000;
inline constexpr int kMaxInputLines = 225;

// Fills inpath and outpath (capacities inlen, outlen) from the descriptors
// INPUT and OUT, or, in gradient-file mode (the argument before "*PATH*" is
// the Gradfeed program), from TMPGIN and VOUT after deleting stale QCGRAD and
// JBGRAD files.  Installs fortparse and AbInitioExit as the call-backs.
void setupmain_(char* inpath, char* outpath, int inlen, int outlen);

// True when the argument before the last "*PATH*" argument names Gradfeed.
bool gradient_file_mode();

// Termination request: signal 15 sets a flag that long loops poll.
void set_soft_kill_(int signal);
void f_signal_();
int do_soft_kill_();

// Reads the input lines (80 columns, blank-padded, case-folded, a trailing CR
// dropped, a UTF-8 byte-order mark opening the file skipped) until a line
// whose first word begins with ENDJOB or ENDCART, the end of the file, or the
// line capacity.  Returns nlines: the end-marker line when there is one, else
// the first line not filled (bounded by capacity).  A non-blank line at the
// capacity that is not an end marker prints the too-many-lines message, and a
// record with text beyond column 80 (blanks and tabs there are fine) prints a
// message naming the line and those columns; both end with code 1.
int32_t collect_input_lines(FILE* in, char (*lines)[kInputLineWidth], int32_t capacity);

// Ends the run with the input reader's "Unable to find Z-matrix or Cartesian
// input" (code 1) when no collected line holds a word other than an end
// marker: an empty file, blank lines or an end marker alone are no job.
void require_job_lines(const char (*lines)[kInputLineWidth], int32_t nlines);
