// Helpers shared by the tests of the input reader: collected lines from
// texts, a fatal path caught in-process, and a job folder for the files the
// reader opens itself (the input file, the previous archive).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/input.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace ovtest {

// The collected lines as the main flow leaves them: 80 columns, case-folded.
class Lines {
 public:
  explicit Lines(const std::vector<std::string>& text) : m_lines(text.size()) {
    for (size_t i = 0; i < text.size(); ++i) {
      std::memset(m_lines[i].c, ' ', kInputLineWidth);
      std::memcpy(m_lines[i].c, text[i].data(), std::min<size_t>(text[i].size(), kInputLineWidth));
    }
    caplines_(n(), get());
  }
  char (*get())[kInputLineWidth] { return reinterpret_cast<char(*)[kInputLineWidth]>(m_lines.data()); }
  int32_t n() const { return static_cast<int32_t>(m_lines.size()); }

 private:
  struct Line { char c[kInputLineWidth]; };
  std::vector<Line> m_lines;
};

struct Ended {
  bool ended = false;
  int32_t code = 0;
  std::string text;  // everything printed, the reason line included
  bool has(const std::string& line) const {
    size_t at = 0;
    while (at <= text.size()) {
      size_t nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      std::string l = text.substr(at, nl - at);
      while (!l.empty() && l.back() == ' ') l.pop_back();
      if (l == line) return true;
      at = nl + 1;
    }
    return false;
  }
};

// Runs f with the process end trapped and the output captured.
template <class F>
Ended run_capturing(F f) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  OVSetExitCB(AbInitioExit);
  Ended e;
  try {
    f();
  } catch (const ov::testing::ProcessEnd& end) {
    e.ended = true;
    e.code = end.code;
  }
  ov::out::flush_unit();
  e.text = out.text();
  return e;
}

// A fresh folder T with the job command line "*PATH*T/job", so the
// descriptors INPUT and PREVARC name T/job.ovinput and T/job.ovprevarc.
class JobFolder {
 public:
  JobFolder() {
    char tmpl[] = "/tmp/ovinpXXXXXX";
    if (!mkdtemp(tmpl)) ADD_FAILURE() << "mkdtemp";
    m_dir = tmpl;
    ov::cmdline::set_args({"orbitalis", "*PATH*" + m_dir + "/job"});
  }
  ~JobFolder() {
    ov::cmdline::set_args({"orbitalis"});
    std::filesystem::remove_all(m_dir);
  }
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;

  std::string path(const std::string& suffix) const { return m_dir + "/job" + suffix; }
  void write(const std::string& suffix, const std::string& text) const {
    std::ofstream(path(suffix), std::ios::binary) << text;
  }
  void copy(const std::string& from, const std::string& suffix) const {
    std::filesystem::copy_file(from, path(suffix), std::filesystem::copy_options::overwrite_existing);
  }

 private:
  std::string m_dir;
};

}  // namespace ovtest
