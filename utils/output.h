// Output and exit call-backs, the printers of fixed-length texts, the job
// output unit and a line reader that accepts any line-end convention.
//
// Everything a back end prints goes through the one output call-back.  The
// engine installs `fortparse`, which collects characters into records of the
// job output unit, the same unit the numerical code writes its lines to, so
// both kinds of output interleave in order.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

using OVOutputFn = void (*)(const char* text);
using OVExitFn = void (*)(int code);

void OVSetOutputCB(OVOutputFn fn);
void OVSetExitCB(OVExitFn fn);
int isOVOutputSet();
OVOutputFn OVGetOutputCB();
OVExitFn OVGetExitCB();

// Hands text to the output call-back; nothing when none is installed.
void QVGenericStdout(const char* text);

// Call the exit call-back when one is installed, else return.
void FORT_EXIT(int code);
void OV_GLB_EXIT(int code);

// Default call-back: standard output; a single visible character is flushed at
// once so progress marks appear as they are printed.
void unixPrintOut(const char* text);

// printf-style output through the call-back; never cuts.  Returns the length.
int QV_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Fixed-length (blank-padded) texts, at most 135 characters, printed without
// their trailing blanks; println_ adds a line end.
void println_(const char* text, int len);
void prints_(const char* text, int len);
// A fixed-length text used as the format of one double / one integer.  The
// format must hold exactly one conversion of its kind (asserted): these texts
// are literals of the engine, never outside input.
void printd_(const char* format, double x, int len);
void printi_(const char* format, int i, int len);

// The engine's output call-back: characters into records of up to 1024.
void fortparse(const char* text);
// Writes len characters of text as one record of the job output unit.
void fortio_(const char* text, int len);

void set_line_buf_();      // no effect
void setsavefileflag_();   // no effect

// Reads one line ending in LF, CR, CR LF or FF into buf (at most len-2
// characters before "\n" and the terminator are stored).  nullptr at the end of
// the stream when nothing was read.
char* gFGETS(char* buf, int len, FILE* stream);
// Forgets the stream of the last line.  A reader that opens a file calls it
// first: a new FILE can reuse the address of a closed one, whose final CR
// would otherwise swallow the new file's leading empty line.
void gFGETS_reset();
long gFTELL(FILE* stream);

namespace ov::out {

// The job output unit: standard output until a program opens its output file.
// Opening writes the file from its start.  false when it cannot be opened.
bool open_unit(const std::string& path);
void close_unit();
// One record (a line) of the job output unit.
void write_line(std::string_view line);
void flush_unit();
// Routes the records into *sink instead (tests); nullptr restores the stream.
void capture_unit(std::string* sink);
// Drops characters waiting in fortparse's line buffer (tests start clean).
void reset_line_buffer();

}  // namespace ov::out
