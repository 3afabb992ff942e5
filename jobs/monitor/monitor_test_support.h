// Test support for the monitor table and the programs that use it: a fixture
// that gives each test its own table, registry and status file (ctest runs
// tests in parallel), and a child program with piped standard input and output.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "jobs/monitor/monitor.h"
#include "platform/shm/shm.h"

namespace ov::testing {

class MonitorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovmonXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    const std::string tag = "test" + std::to_string(getpid());
    setenv("ORVANE_MONITOR_TAG", tag.c_str(), 1);
    setenv("XDG_CONFIG_HOME", T.c_str(), 1);
    setenv("ORVANE_STATUS_FILE", (T + "/status").c_str(), 1);
    names = *ov::monitor::monitor_names();
  }
  void TearDown() override {
    ov::monitor::CloseMonitor();
    ov::platform::remove_shared_object(names.buffer);
    ov::platform::remove_shared_object(names.mutex);
    std::filesystem::remove_all(T);
    unsetenv("ORVANE_MONITOR_TAG");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("ORVANE_STATUS_FILE");
  }
  // The table as it stands (count 0 without records when it cannot be read).
  ov::monitor::MonitorSnapshot snapshot() {
    auto s = ov::monitor::SnapshotMonitor(ov::monitor::kRefreshWaitMs);
    EXPECT_TRUE(s.has_value());
    return s.value_or(ov::monitor::MonitorSnapshot{});
  }
  std::string T;
  ov::monitor::MonitorNames names;
};

// A program started with piped standard input and output; killed and reaped
// at the end when it still runs.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::vector<char*> a;
      for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      execv(a[0], a.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~Child() {
    close_input();
    if (m_out >= 0) close(m_out);
    if (m_pid > 0 && !m_reaped) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_pid; }

  // The next line of standard output within ms milliseconds.
  std::optional<std::string> line(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (const size_t nl = m_buf.find('\n'); nl != std::string::npos) {
        std::string l = m_buf.substr(0, nl);
        m_buf.erase(0, nl + 1);
        return l;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char b[256];
      const ssize_t n = read(m_out, b, sizeof b);
      if (n <= 0) return std::nullopt;
      m_buf.append(b, static_cast<size_t>(n));
    }
  }
  void close_input() {
    if (m_in >= 0) close(m_in);
    m_in = -1;
  }
  void signal(int sig) { kill(m_pid, sig); }
  // Exit status, or 100 + the signal that ended it.
  int wait() {
    if (m_reaped) return m_status;
    int w = 0;
    if (waitpid(m_pid, &w, 0) != m_pid) return -1;
    return reaped(w);
  }
  // True once the program has ended; its status stays for wait().
  bool ended() {
    if (m_reaped) return true;
    int w = 0;
    if (waitpid(m_pid, &w, WNOHANG) != m_pid) return false;
    reaped(w);
    return true;
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1;
  bool m_reaped = false;
  int m_status = -1;
  std::string m_buf;
  int reaped(int w) {
    m_reaped = true;
    m_status = WIFEXITED(w) ? WEXITSTATUS(w) : 100 + WTERMSIG(w);
    return m_status;
  }
};

}  // namespace ov::testing
