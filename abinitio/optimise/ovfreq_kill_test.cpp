// A termination request (SIGTERM through the engine's handler) during the
// first unique atom ends the frequency run with code 14 after that atom's
// checkpoint.  Its own program: the request, once raised, stays raised.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/startup.h"
#include "abinitio/optimise/ovfreq.h"
#include "abinitio/optimise/testing/freq_harness.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/test_support.h"

namespace {

namespace fs = std::filesystem;
using ov::opt::testing::FreqHarness;
using ov::opt::testing::freq_calls;

TEST(OvFreqKill, SigtermEndsWith14AfterTheAtomsCheckpoint) {
  char tmpl[] = "/tmp/ovfreqkillXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string T = tmpl;
  ov::cmdline::set_args({"orbitalis", "*PATH*" + T + "/job"});
  OVSetExitCB(AbInitioExit);
  f_signal_();
  const auto model = ov::opt::testing::water_model();
  ov::opt::testing::install_model(&model);
  freq_calls = {};
  // The request arrives during the second gradient of the first atom.
  freq_calls.on_call = [](int64_t count) {
    if (count == 2) raise(SIGTERM);
  };
  FreqHarness h({8, 1, 1}, ov::opt::testing::model_water_geometry(), true);
  int32_t code = -1;
  std::vector<std::string> lines;
  {
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    try {
      ovfreq_(h.a);
    } catch (const ov::testing::ProcessEnd& e) {
      code = e.code;
    }
    lines = out.lines();
  }
  EXPECT_EQ(code, 14);
  EXPECT_EQ(freq_calls.count, 4);  // the first atom finished
  const auto at = std::find(lines.begin(), lines.end(), "  Termination request received");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at - 1), "");
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), "  Intermediate archive written as fort.12");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("User Termination") != std::string::npos; }));
  std::ifstream in(T + "/job.ovarchive");
  std::string t1, t2, job;
  std::getline(in, t1);
  std::getline(in, t2);
  std::getline(in, job);
  EXPECT_EQ(ov::fmt::rtrim(t2), "  NUMERICAL FREQUENCY:  CHECKPOINT");
  EXPECT_EQ(job.substr(28, 4), "   1");
  ov::opt::testing::install_model(nullptr);
  ov::cmdline::set_args({});
  fs::remove_all(T);
}

}  // namespace
