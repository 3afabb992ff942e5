// Test support: runs code that must end the job, with the engine's exit
// routine installed, and returns the exit code and the job output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "abinitio/frame/exit.h"
#include "utils/test_support.h"

namespace ov::frame::testing {

// Runs fn, which must end the process; returns the exit code and leaves the
// printed text in *text.
inline int32_t exit_code_of(const std::function<void()>& fn, std::string* text = nullptr) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  OVSetExitCB(AbInitioExit);
  int32_t code = -1;
  try {
    fn();
    ADD_FAILURE() << "returned instead of ending the process";
  } catch (const ov::testing::ProcessEnd& e) {
    code = e.code;
  }
  if (text) *text = out.text();
  return code;
}

}  // namespace ov::frame::testing
