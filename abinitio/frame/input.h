// Input file reader: the collected 80-column lines of the job input (keyword
// block, title, charge and multiplicity, Cartesian block), the numeric field
// conversions, and the FROZEN and ATOMLABELS blocks, which are read from the
// file itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "abinitio/frame/options.h"

inline constexpr int kInputLineWidth = 80;
inline constexpr int kKeyWidth = 20;      // keys and values of the keyword block
inline constexpr int kLabelWidth = 8;     // atom labels
inline constexpr int32_t kMaxAtomicNumber = 110;  // the widest per-element table of the engine
// Largest coordinate magnitude the Cartesian block accepts, in its own units
// (Angstrom, or bohr with UNITS=AU).  Energies of molecules moved this far
// from the origin were checked unchanged to 1e-9 Eh; the spread of a molecule
// is bounded separately by the archive's coordinate field.
inline constexpr double kMaxInputCoordinate = 1.0e6;

// Case-folds n lines of 80 characters in place: a-z to A-Z, tab to blank.
void caplines_(int32_t n, char (*lines)[kInputLineWidth]);

// Next word of an 80-column line from the 1-based column pos.  fndkey_
// separates words by blanks, getstr_ by blanks and commas.  len is the word's
// length (0 with eol 1 when only separators remain); pos moves past the word,
// or back to 1 when eol is 1 (the word reached column 80).
void fndkey_(const char* line, int32_t& pos, int32_t& len, std::string& word, int32_t& eol);
void getstr_(const char* line, int32_t& pos, int32_t& len, std::string& word, int32_t& eol);

// Position (from 1) of the first character c in the first n characters of
// text, or -1.
int32_t ifindc_(int32_t n, const char* text, char c);

// Integer conversion of a keyword value or coordinate word: trailing blanks
// dropped, empty is 0, at most 10 characters read as a signed 32-bit integer
// (blanks inside ignored).  Too long or not an integer: message, exit 1.
int32_t icnvt_(const std::string& text);

// The same rules read into 64 bits, for settings that outgrow a 32-bit word
// (memory sizes): up to 20 characters, the whole width of a keyword value.
int64_t icnvt64_(const std::string& text);

// Real conversion of the first n characters of text (blank-padded when text
// is shorter): with a "." a real number (exponent E, D or a bare sign); else
// a standard-value word when n <= 8; else the integer conversion.  A bad real:
// message, exit 1.
double fcnvt_(int32_t n, const std::string& text);

// The same conversions for readers that refuse a file instead of ending the
// run: nothing where icnvt_ or fcnvt_ would end it.
std::optional<int32_t> icnvt_value(const std::string& text);
std::optional<double> fcnvt_value(int32_t n, const std::string& text);

// Atomic number of a symbol word of the Cartesian block (case-folded): its
// first two characters when the second is a letter A-Z, else its first one,
// looked up in the 54 symbols H .. XE; 0 for the dummy symbols X and -;
// nothing when the table lacks it.
std::optional<int32_t> cartesian_symbol_number(const std::string& word);

// Looks up a standard-value word (compared blank-padded to 8 characters):
// value and notfound 0, or notfound 1 and value unchanged.
void chkstd_(const std::string& word8, double& value, int32_t& notfound);

// Input failure: an empty line, the message after two blanks, an empty line
// unless blank_after is false, then the end through ovexit_ (1).
[[noreturn]] void input_fail(const std::string& message, bool blank_after = true);

// One record of a text file, without its line end (LF or CR LF).  False at
// the end of the file with nothing read.
bool read_text_line(FILE* f, std::string& line);

// Splits the keyword block that starts at line q (1-based) into key/value
// pairs, 20-character blank-padded fields, as many as the block holds; q is
// left on the title line.
void getkey_(const char (*lines)[kInputLineWidth], int32_t nlines, int32_t& q, int32_t& nkeys,
             std::vector<std::string>& keys, std::vector<std::string>& values);

// Reads the Cartesian block from line q up to its line whose first word is
// ENDCART.  Per real centre: z[count], map[m] = count for the block's line m
// (-1 for a dummy centre), and with mode -1 the coordinates xyz[3 * count]
// (mode 0 reads no coordinates; a coordinate beyond kMaxInputCoordinate in
// magnitude is refused).  Returns 0 centres and leaves q alone when there is
// no ENDCART line; else q moves past it.  maxat is the room in z,
// xyz and map: a longer block is refused.  Errors end through ovexit_ (1).
void getcart_(const char (*lines)[kInputLineWidth], int32_t nlines, int32_t& q, int32_t maxat,
              int32_t& natoms, int32_t* z, double* xyz, int32_t* map, int32_t mode);

// The front part of the job input, from line q: keywords into opt, the
// previous-archive reads, the title (printed), charge and multiplicity, and
// the centres (z, xyz in the units of iopt[kOptUnits], map as getcart_).  group is the
// previous archive's point group ("NO " when none was read), prevflag 1 when
// the previous archive is to be used.  maxat is the room in z, xyz and map.
void ovinput_(const char (*lines)[kInputLineWidth], int32_t nlines, int32_t& q, std::string& title,
              OptionRecord& opt, int32_t& charge, int32_t& mult, int32_t maxat, int32_t& natoms,
              int32_t* z, double* xyz, std::string& group, int32_t& prevflag, int32_t* map);

// Path of the job input file as the main flow opened it (INPUT, or TMPGIN in
// gradient-file mode).  The FROZEN and ATOMLABELS blocks follow ENDCART, so
// they are read from the file, without case folding.
std::string job_input_path();

// Applies the first FROZEN ... ENDFROZEN block: for every number k (I5
// fields, columns 1-60) with 1 <= k <= natoms and map[k] > 0, frozen[k] := 0
// (1-based k).  An unreadable line ends through ovexit_ (1).
void load_selected_(int32_t natoms, int32_t* frozen, const int32_t* map);

// Reads the ATOMLABELS block into labels[natoms] (8 characters each, blank
// when a line gives none); lines beyond natoms are ignored.
void readlabs_(int32_t natoms, char (*labels)[kLabelWidth]);
void nulllabs_(int32_t natoms, char (*labels)[kLabelWidth]);
