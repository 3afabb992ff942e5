#include "jobs/jobwright/commands.h"

#include "jobs/monitor/monitor.h"

namespace ov::jobwright {
namespace {
CommandsRunner& runner() {
  static CommandsRunner r;
  return r;
}
}  // namespace

// Stand-in until the script interpreter and the back-end launch are built:
// a molecule with a script fails rather than pretending to have run.
int RunCommands(JobStream& /*commands*/, const std::string& /*base*/, const std::string& /*document*/,
                std::string& message, uint32_t& /*exit_code*/, int /*edition*/) {
  message = "Commands scripts are not available yet";
  return ov::monitor::StepFailed;
}

void set_commands_runner(CommandsRunner r) { runner() = std::move(r); }

int run_commands(JobStream& commands, const std::string& base, const std::string& document, std::string& message,
                 uint32_t& exit_code, int edition) {
  if (runner()) return runner()(commands, base, document, message, exit_code, edition);
  return RunCommands(commands, base, document, message, exit_code, edition);
}

}  // namespace ov::jobwright
