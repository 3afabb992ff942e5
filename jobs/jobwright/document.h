// Running one document: every molecule's command script, step by step.
#pragma once

#include <string>

namespace ov::jobwright {

// Runs the document at `document` and returns the step results ORed together
// (StepCompleted, StepFailed, StepStopped of jobs/monitor/monitor.h); the last
// message goes to `message` (at most 1023 characters are kept by the table).
// Until the document streams are readable this refuses every document.
int RunDocument(const std::string& document, std::string& message, int edition);

}  // namespace ov::jobwright
