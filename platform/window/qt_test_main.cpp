// Test entry of the window tests: one QApplication for the run, made as the
// programs make theirs (numbers in the "C" locale), on Qt's offscreen platform
// unless another is asked for.  Built with ORVANE_TEST_XVFB it runs on an X
// server of its own instead.  A message box or file dialog that no script
// answers fails the test at once.  Listing the tests needs no application, so
// the build's test discovery runs without a display.
#include <QApplication>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window/window_app.h"
#include "window_test_support.h"

#ifdef ORVANE_TEST_XVFB
namespace {
// Mesa's OpenGL driver keeps allocations of its own to the end and is
// unloaded before the leak check, which then cannot name it (nor see what
// its data still points to).  Held loaded, its frames carry its file name,
// which the suppressions below match: every leak of ours is still reported.
void keep_gl_drivers_loaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
}  // namespace

// The leak check's built-in suppressions (read when the sanitizer starts):
// Mesa's drivers only.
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
    keep_gl_drivers_loaded();
#endif
  }
  return status;
}
