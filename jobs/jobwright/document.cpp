#include "jobs/jobwright/document.h"

#include "jobs/monitor/monitor.h"

namespace ov::jobwright {

int RunDocument(const std::string& /*document*/, std::string& message, int /*edition*/) {
  message = "Document runs are not available yet";
  return ov::monitor::StepFailed;
}

}  // namespace ov::jobwright
