// Test entry of the window tests: one QApplication for the run, made as the
// programs make theirs (numbers in the "C" locale), on Qt's offscreen platform
// unless another is asked for.  Built with ORVANE_TEST_XVFB it runs on an X
// server of its own instead.  A message box or file dialog that no script
// answers fails the test at once.  Listing the tests needs no application, so
// the build's test discovery runs without a display.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ORVANE_TEST_XVFB
#include "platform/glcalls/glcalls.h"
#endif
#include "platform/window/window_app.h"
#include "window_test_support.h"

#ifdef ORVANE_TEST_XVFB
// The leak check's built-in suppressions (read when the sanitizer starts):
// Mesa's drivers only, which keep blocks of their own to the end.  The
// drivers stay loaded to the check (keep_loaded_libraries below), so their
// frames carry their file names: every leak of ours is still reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dri.so\n"
         "leak:libgallium\n";
}
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
#ifdef ORVANE_TEST_XVFB
  // Xvfb has no GPU: OpenGL is Mesa's software renderer.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  std::string why;
  const auto server = ov::testing::Xvfb::start(&why);
  if (!server) {
    std::fprintf(stderr, "cannot start Xvfb: %s\n", why.c_str());
    return 1;
  }
#else
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  int status = 0;
  {
    const auto app = ov::platform::window::start_window_app(argc, argv);
    ov::testing::fail_unscripted_windows();
    status = RUN_ALL_TESTS();
#ifdef ORVANE_TEST_XVFB
    ov::platform::glcalls::keep_loaded_libraries();
#endif
  }
  return status;
}
