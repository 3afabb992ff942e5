/*
 * Checks the exit path and the stop flag inside a living process. The exit hook throws an Ended
 * with the code and status, so control comes back to the test, which then inspects the printed
 * text and the stored reason. Reason, flag and hook are process-wide, so tests reset the state
 * first and remove the hook when done.
 */
#include "graphics/common/exit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "graphics/common/test_sink.h"
#include "platform/process/process.h"

namespace ov::graphics {
namespace {

struct Ended {
  int32_t code;
  uint32_t status;
};

// Runs graphics_exit with a hook that throws instead of ending the process.
Ended end_with(int code, const char* text, int length, std::string* printed) {
  testing::OutputSink sink;
  // Throwing out of a [[noreturn]] function is allowed, since it leaves without returning.
  ov::platform::set_exit_hook([](int32_t c, uint32_t s) { throw Ended{c, s}; });
  Ended ended{-1, 0};
  try {
    graphics_exit(code, text, length);
  } catch (const Ended& e) {
    ended = e;
  }
  ov::platform::set_exit_hook(nullptr);
  *printed = testing::OutputSink::text();
  return ended;
}

TEST(GraphicsExit, ReasonFromTextLengthOrCode) {
  struct Case {
    int code;
    const char* text;
    int length;
    const char* reason;
  };
  // The last row expects the start reason, which holds only because the state is reset before each
  // case.
  const Case cases[] = {
      {3, "abcdef", 3, "abc"},
      {3, "abcdef", -1, "abcdef"},
      {3, "abcdef", 0, "abcdef"},
      {3, "ab", 9, "ab"},
      {0, nullptr, 0, "Successful completion"},
      {14, nullptr, 0, "No Message Returned"},
  };
  for (const Case& c : cases) {
    ::ov::graphics::testing::reset_graphics_state();
    std::string printed;
    const Ended e = end_with(c.code, c.text, c.length, &printed);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.status, 0xA5000000u | static_cast<uint32_t>(c.code));
    // rfind with position 0 tests for a match at the very start, so nothing may be printed before
    // the reason or between it and the CPU time.
    EXPECT_EQ(printed.rfind(std::string("  Reason for exit: ") + c.reason + "\n  Graphics Program CPU Time : 0", 0),
              0u)
        << printed;
    EXPECT_NE(printed.find("  Graphics Program Wall Time: 0"), std::string::npos);
    EXPECT_NE(printed.substr(printed.size() - 2), "\n\n") << "no empty line after the times";
  }
}

TEST(GraphicsExit, LongReasonIsCutAt255) {
  ::ov::graphics::testing::reset_graphics_state();
  const std::string text(300, 'r');
  std::string printed;
  end_with(1, text.c_str(), -1, &printed);
  EXPECT_EQ(exit_reason(), std::string(255, 'r'));
}

TEST(GraphicsExit, ByReferenceEntriesAndCallBack) {
  ::ov::graphics::testing::reset_graphics_state();
  std::string printed;
  ov::platform::set_exit_hook([](int32_t c, uint32_t s) { throw Ended{c, s}; });
  const int code = 9;
  try {
    graphics_exit_sf(&code, "kernel limit", -1);
    FAIL();
  } catch (const Ended& e) {
    EXPECT_EQ(e.status, 0xA5000009u);
  }
  EXPECT_EQ(exit_reason(), "kernel limit");
  try {
    // No text and code 0 must replace the earlier "kernel limit", which a nonzero code would have
    // kept.
    graphics_exit_callback(0);
    FAIL();
  } catch (const Ended& e) {
    EXPECT_EQ(e.status, 0xA5000000u);
  }
  EXPECT_EQ(exit_reason(), "Successful completion");
  ov::platform::set_exit_hook(nullptr);
}

TEST(StopFlag, SignalsAndRequestSetIt) {
  // The flag is cleared for each signal, so SIGINT cannot pass on what SIGTERM left behind.
  for (int sig : {SIGTERM, SIGINT}) {
    ::ov::graphics::testing::reset_graphics_state();
    install_stop_handlers();
    EXPECT_FALSE(stop_requested());
    // raise returns only after the handler has run, so the check needs no wait.
    std::raise(sig);
    EXPECT_TRUE(stop_requested());
  }
  ::ov::graphics::testing::reset_graphics_state();
  request_stop(0, 0, 0);
  EXPECT_TRUE(stop_requested());
  ::ov::graphics::testing::reset_graphics_state();
}

}  // namespace
}  // namespace ov::graphics
