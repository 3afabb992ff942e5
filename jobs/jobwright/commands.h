// The Commands script of a molecule: the one entry the document loop calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "jobs/jobwright/jobstream.h"

namespace ov::jobwright {

// Runs the script read from `commands` over the job file set of `base`
// (files base + suffix in the temporary folder) for `document`; returns the
// step results ORed together (StepCompleted 64, StepFailed 128, StepStopped 16
// of jobs/monitor/monitor.h), leaves the last message in `message` and the
// exit code of the last back end started in `exit_code` (untouched when none).
int RunCommands(JobStream& commands, const std::string& base, const std::string& document, std::string& message,
                uint32_t& exit_code, int edition);

// The runner the document loop calls: RunCommands unless a test put another
// in its place (nullptr puts RunCommands back).
using CommandsRunner = std::function<int(JobStream& commands, const std::string& base, const std::string& document,
                                         std::string& message, uint32_t& exit_code, int edition)>;
void set_commands_runner(CommandsRunner runner);
int run_commands(JobStream& commands, const std::string& base, const std::string& document, std::string& message,
                 uint32_t& exit_code, int edition);

}  // namespace ov::jobwright
