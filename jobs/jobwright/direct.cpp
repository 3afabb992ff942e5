#include "jobs/jobwright/direct.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "jobs/jobwright/commands.h"
#include "jobs/jobwright/jobstream.h"
#include "jobs/monitor/monitor.h"

namespace ov::jobwright {
namespace {
constexpr int kNoFile = ov::monitor::StepFailed;

CommandListBuilder& builder_slot() {
  static CommandListBuilder builder;
  return builder;
}

// One whole line with its line feed (none at the end of the file); a CR
// before the LF is dropped with it.
bool next_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  const bool had_lf = !in.eof();
  if (had_lf && !line.empty() && line.back() == '\r') line.pop_back();
  if (had_lf) line += '\n';
  return true;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool begins(const std::string& s, const char* word) { return s.rfind(word, 0) == 0; }

// Line ends of a joined text become blanks.
std::string joined(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// Reads the keyword block; false at the end of the input.
void skip_keyword_block(std::istream& in, std::string* text) {
  for (std::string line; next_line(in, line);) {
    line = upper(line);
    if (text) *text += line;
    if (!begins(line, "C ")) return;
  }
}

// The first word after a label: blanks skipped, up to the next blank.
std::string word_after(const std::string& line, size_t label) {
  size_t at = label;
  while (at < line.size() && IsBlank(line[at])) ++at;
  size_t end = at;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return line.substr(at, end - at);
}
}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

int32_t EditionCode(int edition) { return edition == 4 ? 1 : edition == 8 ? 3 : 5; }

int ReadKeywordBlock(const std::string& base, std::string& text) {
  text.clear();
  std::ifstream in(base + ".ovinput", std::ios::binary);
  if (!in) return kNoFile;
  skip_keyword_block(in, &text);
  text = joined(text);
  return 0;
}

int ReadPropertyKeywords(const std::string& base, std::string& text) {
  text.clear();
  std::ifstream in(base + ".ovinput", std::ios::binary);
  if (!in) return kNoFile;
  for (std::string line; next_line(in, line);) {
    if (!begins(upper(line), "BEGINPROPIN")) continue;
    while (next_line(in, line)) {
      line = upper(line);
      if (begins(line, "C ")) {
        text += line;
        continue;
      }
      if (!begins(line, "ENDPROPIN")) text += line;
      break;
    }
  }
  text = joined(text);
  return 0;
}

int CountAtomsByNumber(const std::string& base, ov::zozeza::AtomCounts& counts) {
  counts.fill(0);
  std::ifstream in(base + ".ovinput", std::ios::binary);
  if (!in) return kNoFile;
  skip_keyword_block(in, nullptr);
  std::string line;
  for (int i = 0; i < 2 && next_line(in, line); ++i) {
  }
  while (next_line(in, line)) {
    line = upper(line);
    if (begins(line, "ENDCART")) break;
    int number = -1;
    if (std::sscanf(line.c_str(), "%d", &number) == 1 && number >= 0 && number < static_cast<int>(counts.size()))
      ++counts[static_cast<size_t>(number)];
  }
  return 0;
}

int ReadArchiveSummary(const std::string& base, std::string& hessian, std::string& wavefunction, int32_t& eighth,
                       int32_t& sixth) {
  hessian.clear();
  wavefunction.clear();
  eighth = sixth = 0;
  std::ifstream in(base + ".ovarchive", std::ios::binary);
  if (!in) return kNoFile;
  std::string line;
  for (int i = 0; i < 2 && next_line(in, line); ++i) {
  }
  if (!next_line(in, line)) return 0;
  int v[8] = {};
  if (std::sscanf(line.c_str(), "%4d%4d%4d%4d%4d%4d%4d%4d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                  &v[7]) >= 6)
    sixth = v[5];
  eighth = v[7];
  while (next_line(in, line)) {
    line = upper(line);
    if (begins(line, "WAVEFUNC")) wavefunction = word_after(line, 8);
    else if (begins(line, "HESSIAN")) hessian = word_after(line, 7);
  }
  return 0;
}

void set_command_list_builder(CommandListBuilder builder) { builder_slot() = std::move(builder); }

int32_t BuildDirectCommands(std::string& script, const std::string& base, int edition) {
  const int32_t code = EditionCode(edition);
  std::string keywords, property, hessian, wavefunction;
  ov::zozeza::AtomCounts atoms{};
  int32_t eighth = 0, sixth = 0;
  // A missing file leaves its summary empty; the builder is asked all the same.
  ReadKeywordBlock(base, keywords);
  ReadPropertyKeywords(base, property);
  ReadArchiveSummary(base, hessian, wavefunction, eighth, sixth);
  CountAtomsByNumber(base, atoms);
  int32_t status = 0;
  const CommandListBuilder& b = builder_slot();
  script = b ? b(keywords, "", property, "", 1, hessian, wavefunction, atoms, sixth, eighth, code, status)
             : ov::zozeza::CmdList(keywords, "", property, "", 1, hessian, wavefunction, atoms, sixth, eighth, code,
                                   status);
  return status;
}

uint32_t RunDirect(const std::string& document, const std::string& base, std::string& message, int edition) {
  std::string script;
  BuildDirectCommands(script, base, edition);
  JobStream commands;
  commands.OpenMemory(script.data(), script.size());
  ov::monitor::UpdateMonitorRecord(static_cast<int32_t>(getpid()), document, "Jwr", base, 0, 0);
  // The back ends' status records live in the work base's own folder; a job
  // set made by another program may come without it, and without the record
  // only the 8-bit exit status of a back end would be known.
  const bool made_folder = mkdir(base.c_str(), 0700) == 0;
  uint32_t exit_code = 0;
  run_commands(commands, base, document, message, exit_code, edition);
  commands.Close();
  if (made_folder) {
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }
  return exit_code;
}

}  // namespace ov::jobwright
