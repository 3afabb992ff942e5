#include "jobs/jobwright/jobwright.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "jobs/jobwright/direct.h"
#include "jobs/jobwright/document.h"
#include "jobs/monitor/monitor.h"
#include "utils/cmdline.h"

namespace ov::jobwright {
namespace {
constexpr int kValueCapacity = 1024;

// A value that cannot be read whole is refused: a cut path would name another
// document and never match its records again.
bool read_value(ArgumentStatus (*reader)(char*, int*, int), const char* marker, std::string& value) {
  char text[kValueCapacity];
  int length = 0;
  switch (reader(text, &length, kValueCapacity)) {
    case ArgumentStatus::Ok:
      value.assign(text, static_cast<size_t>(length));
      return true;
    case ArgumentStatus::TooLong:
      std::fprintf(stderr, "jobwright: the %s value is %d characters long; at most %d are allowed\n", marker, length,
                   kValueCapacity - 1);
      return false;
    case ArgumentStatus::Dropped:
      break;
  }
  std::fprintf(stderr, "jobwright: the command line is longer than 2998 characters; its %s value is incomplete\n",
               marker);
  return false;
}
}  // namespace

uint32_t jobwright_main() {
  using namespace ov::monitor;
  // An ignored SIGCHLD inherited from the starter would reap the back ends
  // unwaited, losing their exit codes.
  signal(SIGCHLD, SIG_DFL);
  OpenMonitor();

  std::string path, name;
  if (!read_value(GetPathArgument, "*PATH*", path)) return 1;
  if (path.empty()) {
    std::fprintf(stderr, "jobwright: no *PATH* value on the command line; nothing to run\n");
    return 1;
  }
  if (!read_value(GetNameArgument, "?NAME?", name)) return 1;
  int edition = 0;
  if (GetProductArgument(&edition) == ArgumentStatus::Dropped) {
    std::fprintf(stderr, "jobwright: the command line is longer than 2998 characters; its ?PROD? value is incomplete\n");
    return 1;
  }

  if (!name.empty()) {
    // The starting program reads the back end's code and the monitor record.
    std::string message;
    return RunDirect(name, path, message, edition);
  }

  // Document mode: the outcome travels in the finished record, the exit code is 0.
  WaitForJobSlot(static_cast<int32_t>(getpid()), path);
  std::string message;
  const int result = RunDocument(path, message, edition);
  RemoveQueueRecord(path);
  AddFinishedRecord(path, message, result);
  return 0;
}

}  // namespace ov::jobwright
