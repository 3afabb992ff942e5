// Test support for documents run by the built job driver: a private
// installation folder with the programs copied into it, documents packed by
// orvdoc, the driver's command line, and what a run leaves in the document
// and the monitor table.  Used by the job driver's tests and by the monitor
// window's, which watch the same real runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/monitor/monitor_test_support.h"
#include "platform/storage/storage.h"
#include "platform/storage/storage_test_support.h"
#include "utils/test_support.h"

namespace ov::testing {

using Streams = std::map<std::string, std::string>;

class JobwrightFixture : public MonitorFixture {
 protected:
  // Work files go under T, so each test has its own temporary folder.
  void SetUp() override {
    MonitorFixture::SetUp();
    setenv("TMPDIR", T.c_str(), 1);
    temp = T + "/orvane-" + std::to_string(getuid());
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    MonitorFixture::TearDown();
  }
  // Copies, not links: the programs find their folder through /proc/self/exe.
  static void install(const std::string& dir, const std::vector<std::string>& programs) {
    std::filesystem::create_directories(dir);
    for (const std::string& p : programs)
      std::filesystem::copy_file(p, dir + "/" + std::filesystem::path(p).filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
  }
  // A document of molecules, each a set of streams, packed by orvdoc.
  std::string document(const std::string& path, const std::map<std::string, Streams>& molecules) {
    const std::string src = T + "/src" + std::to_string(++packed);
    for (const auto& [m, streams] : molecules)
      for (const auto& [s, bytes] : streams) write_file(src + "/Molecules/" + m + "/" + s, bytes);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_EQ(run_command(std::string(ORVDOC_PATH) + " pack '" + src + "' '" + path + "'").status, 0);
    return path;
  }
  // The job driver of dir running doc, as the main window starts it.
  static std::vector<std::string> job_argv(const std::string& dir, const std::string& doc) {
    std::string arg = "*PATH*" + doc + "?PROD?4";
    for (char& c : arg)
      if (c == ' ') c = '*';
    return {dir + "/jobwright", arg};
  }
  // A stream of a molecule; nothing when it is missing.
  static std::optional<std::string> stream(const std::string& doc, const std::string& molecule,
                                           const std::string& name) {
    namespace st = ov::platform::storage;
    const st::Storage root = st::open_document(doc, st::Access::Read, false);
    const st::Storage m = root.open_storage("Molecules", st::Access::Read).open_storage(molecule, st::Access::Read);
    const auto s = m.open_stream(name, st::Access::Read);
    if (!s) return std::nullopt;
    std::string bytes(s->size(), '\0');
    EXPECT_EQ(s->read(bytes.data(), bytes.size()), static_cast<std::ptrdiff_t>(bytes.size()));
    return bytes;
  }
  // A JobLog stream's bytes: the code, little-endian.
  static std::string joblog(uint32_t code) {
    return {static_cast<char>(code), static_cast<char>(code >> 8), static_cast<char>(code >> 16),
            static_cast<char>(code >> 24)};
  }
  // The record of the document that is finished: state and label.
  std::pair<int32_t, std::string> finished(const std::string& doc) {
    for (const ov::monitor::MonitorRecord& r : snapshot().records)
      if (r.pid == 0 && ov::monitor::field_text(r.path) == doc && ov::monitor::is_finished(r.state))
        return {r.state, std::string(ov::monitor::field_text(r.label))};
    return {-1, "no finished record"};
  }
  // The molecule record of doc while a back end runs with `label`.
  std::optional<ov::monitor::MonitorRecord> back_end_record(const std::string& doc, const std::string& label,
                                                            int ms = 10000) {
    for (int i = 0; i < ms / 20; ++i, usleep(20000))
      for (const ov::monitor::MonitorRecord& r : snapshot().records)
        if (ov::monitor::field_text(r.path) == doc && ov::monitor::field_text(r.label) == label &&
            ov::monitor::field_text(r.key)[0] != '\0')
          return r;
    return std::nullopt;
  }
  // A water molecule's input under the keyword line.
  static std::string input(const char* keywords) {
    return std::string(keywords) + "\r\nWater\r\n0 1\r\nO 0 0 0\r\nH 0 0.757 0.587\r\nH 0 -0.757 0.587\r\nENDCART\r\n";
  }
  std::string temp;  // the job driver's work folder
  int packed = 0;
};

}  // namespace ov::testing
