// Starting, waiting for and ending back-end processes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/process/process.h"

extern char** environ;

namespace ov::platform {
namespace {
constexpr const char kStatusVariable[] = "ORVANE_STATUS_FILE=";

// The value of ORVANE_STATUS_FILE in a NUL-separated environment block.
std::optional<std::string> status_variable(const std::string& block) {
  // Leaves out the terminating NUL but keeps the '=', so a longer variable name with the same
  // beginning does not match.
  const size_t n = sizeof kStatusVariable - 1;
  for (size_t at = 0; at < block.size();) {
    size_t end = block.find('\0', at);
    if (end == std::string::npos) end = block.size();
    // Compared only at the start of an entry. For "A=1", NUL, "ORVANE_STATUS_FILE=/t/s" the second
    // entry starts at 4, n is 19, and the four characters from 23 are the value.
    if (block.compare(at, n, kStatusVariable) == 0) return block.substr(at + n, end - at - n);
    at = end + 1;
  }
  return std::nullopt;
}

// Gives an empty block when the process is gone or its environment may not be read;
// status_variable then finds nothing.
std::string read_environment(int32_t pid) {
  std::string block;
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/environ").c_str(), "rb");
  if (!f) return block;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) block.append(buf, n);
  std::fclose(f);
  return block;
}
}  // namespace

// Returns the pid with error 0, or pid -1 with the error number. The child remains the caller's to
// reap, through wait_child with the same status_file.
Spawned spawn_detached(const std::string& program, const std::vector<std::string>& args,
                       const std::string& status_file, Priority priority) {
  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, kStatusVariable, sizeof kStatusVariable - 1) != 0) env_text.emplace_back(*e);
  env_text.push_back(kStatusVariable + status_file);
  // The pointers are taken only after env_text has its last entry, since a growing vector would
  // move the strings they point into.
  std::vector<char*> envp, argv;
  for (std::string& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string argv0 = program;
  std::vector<std::string> arg_text = args;
  argv.push_back(argv0.data());
  for (std::string& s : arg_text) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  // Descriptors the caller left open without close-on-exec stay behind too.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The child starts with default signal handling and an empty mask.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // The two signal sets count only with their flags given here. The new session detaches the child
  // from the caller's terminal.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return {-1, rc};
  // Idle priority: the back end yields to the user's own work.
  if (priority == Priority::Idle) setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
  return {static_cast<int32_t>(pid), 0};
}

// Blocks until the child ends. If the wait fails, the error is returned and the status file stays
// untouched.
ChildEnd wait_child(int32_t pid, const std::string& status_file) {
  ChildEnd end;
  int status = 0;
  rusage usage{};
  pid_t got;
  while ((got = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  if (got != pid) {
    end.error = errno;
    return end;
  }
  end.waited = true;
  // Microseconds are cut, not rounded: 1 s and 250999 us give 1250.
  const auto ms = [](const timeval& t) { return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
  end.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  // The record comes first because it holds all 32 bits, whereas an exit status holds eight. A
  // signal noted above is still reported beside it.
  if (const auto code = read_status_file(status_file)) {
    end.code = *code;
    end.record = true;
  } else if (WIFEXITED(status)) {
    end.code = static_cast<uint32_t>(WEXITSTATUS(status));
  } else {
    // Signal 9 gives 0x89, which is 137, the number a shell reports.
    end.code = 0x80u + static_cast<uint32_t>(end.signal);
  }
  // Deleted so that a later child given the same path is not judged by this one's record.
  std::remove(status_file.c_str());
  return end;
}

// A pid of 0 or below would make kill address whole process groups, so it is refused first.
bool terminate(int32_t pid, uint32_t code) {
  if (pid <= 0) return false;
  // Stopped, the process cannot write a record of its own over this one.
  if (kill(pid, SIGSTOP) != 0) return false;
  // The path must be looked up while the process still exists. A failed write does not stop the
  // kill, and SIGKILL ends a stopped process too.
  if (const auto path = status_variable(read_environment(pid)); path && !path->empty())
    write_status_file(*path, code);
  return kill(pid, SIGKILL) == 0;
}

}  // namespace ov::platform
