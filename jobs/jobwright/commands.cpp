/*
 * Interprets a molecule's command script line by line: file commands act at once, while a step
 * command only opens a step whose keyword lines gather until EndStep. Control runs from
 * run_commands to RunCommands, whose Interpreter holds the open step between lines, then to
 * RunBackEnd, which starts a program, waits and maps its exit code to a step result. The job files
 * that share one base path carry data from step to step, so the order of script lines matters. The
 * first result other than StepCompleted ends the script. Both runners can be swapped through
 * setters.
 */
#include "jobs/jobwright/commands.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "jobs/jobwright/results.h"
#include "jobs/monitor/monitor.h"
#include "platform/paths/paths.h"
#include "utils/cmdline.h"

namespace ov::jobwright {
using ov::monitor::StepCompleted;
using ov::monitor::StepFailed;
using ov::monitor::StepStopped;

namespace {
constexpr size_t kMessageCap = 1023;
constexpr uint32_t kKilledFromMonitor = 12345;
constexpr const char* kRequestSignature = "Quorvel PC";
constexpr const char* kGraphicSuffix = ".ovgraphic";

CommandsRunner& commands_runner() {
  static CommandsRunner r;
  return r;
}
BackEndRunner& back_end_runner() {
  static BackEndRunner r;
  return r;
}

// For "/tmp/x/QV7" the two functions give "/tmp/x/" and "QV7". Without a slash npos + 1 wraps to
// 0, so the folder is empty and the name is the whole base.
std::string folder_of(const std::string& base) { return base.substr(0, base.rfind('/') + 1); }
std::string name_of(const std::string& base) { return base.substr(base.rfind('/') + 1); }

void set_message(std::string& message, std::string text) {
  if (text.size() > kMessageCap) text.resize(kMessageCap);
  message = std::move(text);
}

// Formats twice: the first pass measures, the second fills a string of that size, with the
// terminator in the extra byte std::string keeps after its contents. A format error gives an empty
// string.
template <class... A>
std::string printed(const char* format, A... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::snprintf(s.data(), s.size() + 1, format, args...);
  return s;
}

// A prefix test, not a word test: "endstep\r\n" and "EndStepX" both match "EndStep". A line
// shorter than the word fails at its terminator.
bool begins_with(const std::string& line, const char* word) {
  return strncasecmp(line.c_str(), word, std::strlen(word)) == 0;
}

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_whole(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buf[8192];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  // fread returns 0 both at the end and on an error; ferror tells them apart, so a half-read file
  // is not passed on as whole. An empty file gives an empty string, not nullopt.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return std::nullopt;
  return text;
}

// Writes `text` to path + ".tmp" and renames it over `target`, so a reader
// sees the old file or the new one, never a part.
bool replace_file(const std::string& staging, const std::string& target, const std::string& text) {
  // The staging file must lie on the target's file system, since rename does not cross file
  // systems; callers derive both names from the same base.
  const int fd = open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(staging.c_str(), target.c_str()) == 0) return true;
  unlink(staging.c_str());
  return false;
}

// Copies a file, replacing the target; false when the source is missing.
bool copy_file(const std::string& from, const std::string& to) {
  // The source is read before the target is opened, so a missing source leaves an existing target
  // as it was instead of truncating it.
  const auto text = read_whole(from);
  if (!text) return false;
  const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, text->data(), text->size()) == static_cast<ssize_t>(text->size());
  return close(fd) == 0 && ok;
}

void append_text(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
  close(fd);
}

// Lines of a text, each with its line feed (the last may have none).
std::vector<std::string> split_lines(const std::string& text) {
  // Joining the pieces gives the text back unchanged, which the merges rely on: "a\nb" becomes
  // "a\n" and "b", and an empty text gives no lines.
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The next script line read whole, however long: JobStream hands a long line
// over in parts, each filling the buffer.  False at the end of the script.
bool read_script_line(JobStream& script, std::string& line) {
  char part[4096];
  line.clear();
  bool any = false;
  for (;;) {
    if (!script.ReadLine(part, sizeof part)) return any;
    const size_t n = std::strlen(part);
    // A CR LF split between two parts comes back as a '\r' and an empty part.
    if (any && n == 0 && !line.empty() && line.back() == '\r') line.back() = '\n';
    line.append(part, n);
    any = true;
    // A part holds at most 4095 characters, so a full one without a line feed means more follows.
    // A 12000-character line arrives as 4095, 4095 and 3810 characters plus its line end.
    if (n < sizeof part - 1 || part[n - 1] == '\n') return true;
  }
}

// Archive lines: a label line begins with neither a blank, '-' nor a digit.
bool is_label(const std::string& line) {
  if (line.empty() || line[0] == '\n' || line[0] == '\r') return false;
  const unsigned char c = static_cast<unsigned char>(line[0]);
  return c != ' ' && c != '-' && !std::isdigit(c);
}
// The section of interest a label line opens, or -1.
int section_of_interest(const std::string& line) {
  // The position in this list is the index into MergePreviousArchive's present array, so the two
  // must have the same length.
  static const char* const kKept[] = {"GEOMETRY", "HESSIAN", "BASIS", "WAVEFUNC", "BETA"};
  for (int i = 0; i < 5; ++i)
    if (begins_with(line, kKept[i])) return i;
  return -1;
}

const StepCommand* step_of_label(const std::string& label) {
  for (const StepCommand& s : kSteps)
    if (label == s.label) return &s;
  return nullptr;
}

int start_back_end(const std::string& label, const std::string& document, const std::string& base,
                   const std::string& program, std::string& message, uint32_t& exit_code, int edition) {
  if (back_end_runner()) return back_end_runner()(label, document, base, program, message, exit_code, edition);
  return RunBackEnd(label, document, base, program, message, exit_code, edition);
}

// The interpreter's state over one script.
struct Interpreter {
  Interpreter(const std::string& b, const std::string& d, std::string& m, uint32_t& e, int ed)
      : base(b), document(d), message(m), exit_code(e), edition(ed) {}
  // The references are borrowed from the caller of RunCommands, so an Interpreter must not outlive
  // that call.
  const std::string& base;
  const std::string& document;
  std::string& message;
  uint32_t& exit_code;
  int edition;
  std::string install = ov::platform::install_dir();
  std::string label = "NOOPERATION";
  bool open = false;
  std::string keywords;
  bool debug = false;
  // Advances only when a snapshot is made, so the Step numbers start at 00 even if steps ran
  // before SaveDebugFiles.
  int counter = 0;

  void save_debug() {
    if (debug) SaveStepFiles(base, counter++);
  }

  // Runs the open step; its result.
  int end_step() {
    std::string replaced;
    if (MergeStepKeywords(base, keywords, replaced) != 0) {
      // Running on the unmerged input would compute another job and call it a success.
      set_message(message, "Unable to merge step keywords into " + base + ".ovinput");
      open = false;
      return StepFailed;
    }
    const StepCommand* step = step_of_label(label);
    if (!step) {
      open = false;
      return StepCompleted;
    }
    // The pointer stays usable after the label is cleared, since it points into kSteps. The
    // special case goes by position: index 4 is RunBrontel, so an entry inserted before it would
    // move the case to another step.
    const std::string program = ov::platform::join_path(install, step->program);
    if (step == &kSteps[4]) label.clear();  // Brontel's record shows an empty status
    const int result = start_back_end(label, document, base, program, message, exit_code, edition);
    // The snapshot is taken whatever the result, so a failed step's files are kept too; a failed
    // merge returns earlier and takes none.
    save_debug();
    open = false;
    return result;
  }

  int update_graphics() {
    if (FindGraphicsRequest(base) != 0) return StepCompleted;
    const std::string program = ov::platform::join_path(install, kGraphicsStep.program);
    const int result = start_back_end(kGraphicsStep.label, document, base, program, message, exit_code, edition);
    save_debug();
    return result;
  }

  // One line; the result that ends the script, or nothing to go on.
  std::optional<int> line(const std::string& text) {
    // Commands are tested before the keyword branch at the end, so even with a step open a line
    // such as "DeleteOutput" acts at once and does not become a keyword.
    if (begins_with(text, "#")) return std::nullopt;
    if (begins_with(text, "SaveDebugFiles")) {
      debug = true;
      save_debug();
    } else if (begins_with(text, "DeleteOutput")) {
      unlink((base + ".txt").c_str());
    } else if (begins_with(text, "CopyArchiveToPreviousArchive")) {
      // Removing the old copy first matters when there is no current archive: copy_file then does
      // nothing, and no outdated previous archive is left for a later merge.
      unlink((base + ".ovprevarc").c_str());
      copy_file(base + ".ovarchive", base + ".ovprevarc");
    } else if (begins_with(text, "MergePreviousArchiveIntoArchive")) {
      MergePreviousArchive(base);
    } else if (begins_with(text, "DeleteArchive")) {
      DeleteArchiveFile(base);
    } else if (begins_with(text, "MarkArchiveIncomplete")) {
      MarkArchiveIncomplete(base);
    } else if (begins_with(text, "PostProcessList")) {
    } else if (begins_with(text, "PackConfanalResults") || begins_with(text, "PackDynconResults")) {
      const bool conformers = begins_with(text, "PackConfanalResults");
      const std::string name =
          ResultDocumentName(document, conformers ? ResultKind::Conformers : ResultKind::Profile);
      switch (PackResultDocument(base, name)) {
        case PackResult::NoOpen:
          set_message(message, "Unable to open " + name);
          return StepFailed;
        case PackResult::NoSave:
          set_message(message, "Unable to save " + name);
          return StepFailed;
        case PackResult::Packed:
          break;
      }
      // Named only once the document holds the results.
      append_text(base + ".txt", printed(conformers ? "\nConformers written to: %s\n\n"
                                                    : "\nProfile list written to: %s\n\n",
                                         name.c_str()));
    } else if (begins_with(text, "EndStep")) {
      if (open) {
        const int result = end_step();
        if (result != StepCompleted) return result;
      }
    } else if (const StepCommand* step = step_command(text)) {
      // Overwriting the state is what drops a step still open: its keywords were only held here,
      // so the input file is not touched.
      label = step->label;
      keywords.clear();
      open = true;
    } else if (begins_with(text, kGraphicsStep.command)) {
      const int result = update_graphics();
      if (result != StepCompleted) return result;
    } else if (open) {
      keywords += text;
      // An LF-only script's line comes without its line end: without one it
      // would run into the next keyword line.
      if (keywords.empty() || keywords.back() != '\n') keywords += '\n';
    }
    return std::nullopt;
  }

  static const StepCommand* step_command(const std::string& text) {
    for (const StepCommand& s : kSteps)
      if (begins_with(text, s.command)) return &s;
    return nullptr;
  }
};
}  // namespace

int RunCommands(JobStream& commands, const std::string& base, const std::string& document, std::string& message,
                uint32_t& exit_code, int edition) {
  Interpreter in{base, document, message, exit_code, edition};
  // Returning at the first result leaves the later lines in the stream. A step still open when the
  // script ends is dropped unrun.
  for (std::string text; read_script_line(commands, text);)
    if (const auto result = in.line(text)) return *result;
  return StepCompleted;
}

int MergeStepKeywords(const std::string& base, const std::string& keywords, std::string& replaced) {
  const std::string input = base + ".ovinput";
  const auto text = read_whole(input);
  if (!text) return StepFailed;
  const std::vector<std::string> lines = split_lines(*text);
  size_t rest = 0;
  // For the lines "C PRINTLEV=2", "OPT" and "Water" the loop takes two and rest ends at 2, so
  // "Water" is the first line kept.
  while (rest < lines.size()) {
    std::string upper = lines[rest];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    replaced += upper;
    const bool continued = lines[rest].compare(0, 2, "C ") == 0;
    ++rest;
    if (!continued) break;
  }
  // An empty block still takes one line; otherwise the next merge would take the line after it for
  // the keyword block.
  std::string merged = keywords.empty() ? "\n" : keywords;
  if (merged.back() != '\n') merged += '\n';
  for (size_t i = rest; i < lines.size(); ++i) merged += lines[i];
  return replace_file(base + ".temp.ovinput", input, merged) ? 0 : StepFailed;
}

void MergePreviousArchive(const std::string& base) {
  const std::string archive = base + ".ovarchive";
  const auto current_text = read_whole(archive);
  const auto previous_text = read_whole(base + ".ovprevarc");
  if (!current_text || !previous_text) return;
  const std::vector<std::string> current = split_lines(*current_text), previous = split_lines(*previous_text);
  if (current.size() < 3 || previous.size() < 3) return;

  // Both title lines come from the previous archive, whatever the current one holds.
  std::string merged = previous[0] + previous[1];
  int ints[2] = {0, 0};
  // The second number of the job line decides: "   3   7   4" gives 7 and keeps the current line,
  // while 0, or a line that does not start with two integers, falls back to the previous one.
  const bool read = std::sscanf(current[2].c_str(), "%d %d", &ints[0], &ints[1]) == 2;
  merged += read && ints[1] > 0 ? current[2] : previous[2];

  bool present[5] = {false, false, false, false, false};
  // Starts false here but true for the second pass, so data ahead of the first label is dropped
  // from the current archive and kept from the previous one.
  bool keep = false;
  for (size_t i = 3; i < current.size(); ++i) {
    if (is_label(current[i])) {
      const int s = section_of_interest(current[i]);
      keep = s >= 0;
      if (keep) present[s] = true;
    }
    if (keep) merged += current[i];
  }
  keep = true;
  for (size_t i = 3; i < previous.size(); ++i) {
    if (is_label(previous[i])) {
      const int s = section_of_interest(previous[i]);
      // Labels outside the list are kept whatever the current archive had. With GEOMETRY in the
      // current archive and GEOMETRY, BASIS and PROPS in the previous one, the last two are
      // copied.
      keep = s < 0 || !present[s];
    }
    if (keep) merged += previous[i];
  }
  replace_file(base + ".temp", archive, merged);
}

void MarkArchiveIncomplete(const std::string& base) {
  const int fd = open((base + ".ovarchive").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  std::string head;
  char buf[4096];
  for (ssize_t n; (n = pread(fd, buf, sizeof buf, static_cast<off_t>(head.size()))) > 0;) {
    head.append(buf, static_cast<size_t>(n));
    if (head.size() > 3 * 1024 * 4) break;
  }
  size_t at = 0;
  // Steps over the two title lines: with "t1\nt2\n" the position ends as 6, the start of the job
  // line. A missing line feed leaves npos and the file is not changed.
  for (int skip = 0; skip < 2 && at != std::string::npos; ++skip) {
    at = head.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at != std::string::npos && head.size() >= at + 32) {
    const size_t end = head.find('\n', at);
    // The line's own length is checked so that the bytes tested do not belong to the line after
    // it. Two bytes then replace two bytes in place, so the file size and the later columns stay
    // as they are.
    const size_t length = (end == std::string::npos ? head.size() : end) - at;
    if (length >= 32 && head[at + 30] == ' ' && head[at + 31] == '0')
      [[maybe_unused]] const ssize_t n = pwrite(fd, "-3", 2, static_cast<off_t>(at + 30));
  }
  close(fd);
}

void DeleteArchiveFile(const std::string& base) { unlink((base + ".ovarchive").c_str()); }

void SaveStepFiles(const std::string& base, int step) {
  const std::string folder = folder_of(base);
  const std::string stem = folder + printed("Step%02d", step);
  for (const char* suffix : {".ovinput", ".txt", ".outjexec", ".ovarchive", ".ovprevarc", ".ovproparc"})
    copy_file(base + suffix, stem + suffix);
  // With the base name "QV7", step 0 copies "QV7_2.ovgraphic" to "Step00_2.ovgraphic".
  for (const std::string& name : ov::platform::find_files(folder, name_of(base) + "_", kGraphicSuffix))
    copy_file(folder + name, stem + name.substr(name.rfind('_')));
}

int FindGraphicsRequest(const std::string& base) {
  const std::string folder = folder_of(base);
  for (const std::string& name : ov::platform::find_files(folder, name_of(base) + "_", kGraphicSuffix)) {
    const int fd = open((folder + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char head[10];
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    // A file shorter than ten bytes fails the length test, so memcmp sees only bytes that were
    // read.
    if (n == 10 && std::memcmp(head, kRequestSignature, 10) == 0) return 0;
  }
  return 1;
}

int32_t CpuMilliseconds(const ov::platform::ChildEnd& end) {
  // Negative times become 0, and anything above 2147483647 ms, about 24.8 days, stays at that
  // value instead of wrapping in the conversion.
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(end.cpu_ms, 0), INT32_MAX));
}

int RunBackEnd(const std::string& label, const std::string& document, const std::string& base,
               const std::string& program, std::string& message, uint32_t& exit_code, int edition) {
  exit_code = 0;
  // One counter for the whole process gives each start its own file name, exit0, exit1 and so on,
  // so an earlier program's record is not read as a later one's.
  static std::atomic<int> steps{0};
  // The record lives in the work base's own folder (0700), removed with the set.
  const std::string status_file = base + "/exit" + std::to_string(steps++);
  // Without an argument nothing is spawned; pid -1 with EINVAL sends this case down the same path
  // as a failed start.
  const auto argument = ov::cmdline::make_job_argument(base, document, edition);
  const ov::platform::Spawned child = argument ? ov::platform::spawn_detached(program, {*argument}, status_file)
                                               : ov::platform::Spawned{-1, EINVAL};
  if (child.pid < 0) {
    const char* why = std::strerror(child.error);
    append_text(base + ".txt", printed("\n\n*ERROR* Cannot execute %s.\n*ERROR* %s\n", program.c_str(), why));
    set_message(message, printed("Cannot execute: %s.\n%s", program.c_str(), why));
    return StepFailed;
  }
  // The record carries the child's pid during the wait and this process's pid afterwards, whether
  // the wait succeeds or fails.
  ov::monitor::UpdateMonitorRecord(child.pid, document, label, base, 0, 0);
  const ov::platform::ChildEnd end = ov::platform::wait_child(child.pid, status_file);
  const auto self = static_cast<int32_t>(getpid());
  if (!end.waited) {
    ov::monitor::UpdateMonitorRecord(self, document, "Jwr", base, 0, 0);
    set_message(message, printed("Wait Failed: %s", std::strerror(end.error)));
    return StepFailed;
  }
  exit_code = end.code;
  ov::monitor::UpdateMonitorRecord(self, document, "Jwr", base, CpuMilliseconds(end), 0);
  if (end.signal && !end.record)
    append_text(base + ".txt", printed("*ERROR* %s ended by signal %d.\n", program.c_str(), end.signal));
  // The top byte is ignored here but stays in exit_code: 0xA3000000 completes, 0xA3003039 (low
  // bits 12345) is a stop and 0xA3000001 fails. A stop leaves the message as it was.
  const uint32_t low = end.code & 0xFFFFFFu;
  if (low == 0) return StepCompleted;
  if (low == kKilledFromMonitor) return StepStopped;
  set_message(message, printed("Return code 0x%x from: %s", end.code, program.c_str()));
  return StepFailed;
}

void set_back_end_runner(BackEndRunner r) { back_end_runner() = std::move(r); }
void set_commands_runner(CommandsRunner r) { commands_runner() = std::move(r); }

int run_commands(JobStream& commands, const std::string& base, const std::string& document, std::string& message,
                 uint32_t& exit_code, int edition) {
  if (commands_runner()) return commands_runner()(commands, base, document, message, exit_code, edition);
  return RunCommands(commands, base, document, message, exit_code, edition);
}

}  // namespace ov::jobwright
