// Direct mode: Jobwright runs one job file set for the program that started
// it (a conformer search wanting properties).  The Commands script comes from
// the outside command-list builder, fed with summaries of the job's own input
// and archive; the exit code is the last back end's.
//
// The readers read whole lines, accept CR LF line ends (the CR goes with the
// LF) and upper-case in the "C" locale; texts are sized from the data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "outside/zozeza/zozeza.h"

namespace ov::jobwright {

// Tab, line feed and space; a carriage return is no blank.
bool IsBlank(char c);

// The keyword block of <base>.ovinput (its lines up to and including the
// first that does not begin with "C "), upper-cased, line ends turned into
// blanks.  0, or 128 when the input cannot be opened (text empty).
int ReadKeywordBlock(const std::string& base, std::string& text);
// The lines after every "BEGINPROPIN" line: each "C " line, and the first
// other line unless it begins with "ENDPROPIN"; joined as above.
int ReadPropertyKeywords(const std::string& base, std::string& text);
// Atoms of the Cartesian block (after the keyword block, the title and the
// charge line, up to "ENDCART") counted by their leading atomic number 0..103;
// element symbols and other numbers are not counted.  0 or 128.
int CountAtomsByNumber(const std::string& base, ov::zozeza::AtomCounts& counts);
// From <base>.ovarchive: the sixth and eighth integers of the job line (the
// third line, eight fields of 4 columns) and the first word after the label
// of the last "HESSIAN" and "WAVEFUNC" lines.  Empty words and 0 when absent;
// 0, or 128 when the archive cannot be opened.
int ReadArchiveSummary(const std::string& base, std::string& hessian, std::string& wavefunction, int32_t& eighth,
                       int32_t& sixth);

// 1 for edition 4, 3 for edition 8, 5 for every other.
int32_t EditionCode(int edition);

// The builder call; tests put a recording one in its place (nullptr puts
// ov::zozeza::CmdList back).
using CommandListBuilder = std::function<std::string(
    const std::string& keywords, const std::string& keywords2, const std::string& property_keywords,
    const std::string& property_keywords2, int32_t one, const std::string& hessian_word,
    const std::string& wavefunction_word, const ov::zozeza::AtomCounts& atoms, int32_t sixth, int32_t eighth,
    int32_t edition_code, int32_t& status)>;
void set_command_list_builder(CommandListBuilder builder);

// Reads the summaries and asks the builder for the script; returns the
// builder's status.
int32_t BuildDirectCommands(std::string& script, const std::string& base, int edition);

// Builds and runs the script over the job file set with the monitor record
// (own pid, the document, "Jwr", the base) left for the starting program.
// The folder <base> for the back ends' status records is made when missing
// and removed again at the end.
// Returns the last back end's whole 32-bit code, 0 when none started.
uint32_t RunDirect(const std::string& document, const std::string& base, std::string& message, int edition);

}  // namespace ov::jobwright
