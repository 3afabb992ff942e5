// Test entry of the window tests: one QApplication for the run (CTest sets
// Qt's offscreen platform).  Listing the tests needs no application, so the
// build's test discovery runs without a display.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
