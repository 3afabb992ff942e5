// Fixtures of the window program's tests: settings of their own (a private
// XDG_CONFIG_HOME, so the key store starts empty) and a fresh default folder
// D, and with them the application started as far as it is built.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "benchtop/app/arbor_app.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/call_record.h"
#include "benchtop/app/main_frame.h"
#include "outside/davizo/prefs.h"
#include "platform/window/window_test_support.h"

namespace benchtop_test {

class PrivateSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(t.path.empty());
    setenv("XDG_CONFIG_HOME", (t.path + "/config").c_str(), 1);
    D = t.path + "/D";
    ASSERT_EQ(mkdir(D.c_str(), 0755), 0);
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  ov::testing::TempFolder t;
  std::string D;
};

// The application with D as the default folder, and an empty call record.
class Application : public PrivateSettings {
 protected:
  void SetUp() override {
    PrivateSettings::SetUp();
    app = std::make_unique<ov::benchtop::CArborApp>();
    ASSERT_TRUE(app->InitInstance());
    ov::davizo::miscPrefs.m_defaultFolder = D;
    ov::benchtop::recorded_calls().clear();
  }
  void TearDown() override {
    ov::benchtop::call_observer() = {};
    app.reset();
    PrivateSettings::TearDown();
  }
  // File New: a new document, active.
  ov::benchtop::CArborDoc* NewDoc() { return dynamic_cast<ov::benchtop::CArborDoc*>(app->OnFileNew()); }
  // A new document of `count` empty molecules, the first one active.
  ov::benchtop::CArborDoc* NewDocWith(int count) {
    ov::benchtop::CArborDoc* doc = NewDoc();
    for (int i = 1; i < count; ++i) doc->AddNewMolecule(-1);
    doc->SetActiveMoleculeByIndex(0);
    return doc;
  }
  ov::benchtop::CMainFrame& main() { return *app->GetMainWnd(); }
  std::unique_ptr<ov::benchtop::CArborApp> app;
};

}  // namespace benchtop_test
