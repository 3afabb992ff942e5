/*
 * Exercises SharedTable and NamedMutex on real objects, looking at them through /dev/shm as well,
 * with forked children standing in for the other processes. The fixture records each name it hands
 * out so that TearDown can unlink it. Children don't use test assertions: the lambda given to
 * spawn returns a small code, which reap hands back to the parent to check. Pipes order the steps
 * between processes.
 */
#include "platform/shm/shm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace ov::platform;

namespace {
// Names of this test process only; every object is unlinked at the end.
class SharedMemory : public ::testing::Test {
 protected:
  std::string name(const std::string& what) {
    std::string n = "/ovshmtest." + std::to_string(getpid()) + "." + what;
    m_names.push_back(n);
    return n;
  }
  void TearDown() override {
    for (const std::string& n : m_names) remove_shared_object(n);
  }
  std::vector<std::string> m_names;
};

// Exit status of a forked child running f (its return value).
template <class F>
pid_t spawn(F f) {
  const pid_t pid = fork();
  // _exit ends the child here, so it never returns into the test runner or reaches TearDown, which
  // would unlink names the parent still uses.
  if (pid == 0) _exit(f());
  return pid;
}
int reap(pid_t pid) {
  int w = 0;
  if (waitpid(pid, &w, 0) != pid) return -1;
  // Death by signal maps above 100, clear of the codes 0 to 3 the children return: SIGKILL (9)
  // gives 109.
  return WIFEXITED(w) ? WEXITSTATUS(w) : 100 + WTERMSIG(w);
}
}  // namespace

TEST_F(SharedMemory, TableIsCreatedOnceAndShared) {
  const std::string n = name("table");
  auto a = SharedTable::open_or_create(n, 92648);
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->created());
  EXPECT_EQ(a->size(), 92648u);
  auto b = SharedTable::open_or_create(n, 92648);
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(b->created());
  // The last valid index of 92648 bytes, so both mappings must reach the full size.
  static_cast<char*>(a->data())[92647] = 'x';
  EXPECT_EQ(static_cast<char*>(b->data())[92647], 'x');
  EXPECT_EQ(static_cast<char*>(b->data())[0], 0);
  struct stat st {};
  ASSERT_EQ(stat(("/dev/shm" + n).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 92648);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SharedMemory, CreatedModeDoesNotDependOnTheUmask) {
  const mode_t old = umask(0);
  const std::string n = name("umask");
  auto a = SharedTable::open_or_create(n, 64);
  // The umask belongs to the whole process, so it is restored before an assertion can leave the
  // test.
  umask(old);
  ASSERT_TRUE(a.has_value());
  struct stat st {};
  ASSERT_EQ(stat(("/dev/shm" + n).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SharedMemory, UnsafeOrForeignObjectsAreRefused) {
  const std::string n = name("mode");
  ASSERT_TRUE(SharedTable::open_or_create(n, 128).has_value());
  // The temporary table is already unmapped, but its object remains, so the next open meets an
  // existing one with mode 0666.
  ASSERT_EQ(chmod(("/dev/shm" + n).c_str(), 0666), 0);
  std::string why;
  EXPECT_FALSE(SharedTable::open_or_create(n, 128, &why).has_value());
  EXPECT_NE(why.find("open to other users (mode 0666)"), std::string::npos) << why;
  EXPECT_FALSE(NamedMutex::open_or_create(n, &why).has_value());

  const std::string s = name("size");
  ASSERT_TRUE(SharedTable::open_or_create(s, 128).has_value());
  EXPECT_FALSE(SharedTable::open_or_create(s, 256, &why).has_value());
  EXPECT_NE(why.find("128 bytes instead of 256"), std::string::npos) << why;

  for (const char* bad : {"", "/", "noslash", "/a/b"}) {
    EXPECT_FALSE(SharedTable::open_or_create(bad, 16, &why).has_value()) << bad;
    EXPECT_FALSE(why.empty());
  }
}

TEST_F(SharedMemory, MutexLocksTimesOutAndIsTakenOverFromADeadHolder) {
  const std::string n = name("mutex");
  auto m = NamedMutex::open_or_create(n);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->lock(100), LockResult::Acquired);
  // A relock by the holder fails instead of hanging until the timeout.
  EXPECT_EQ(m->lock(100), LockResult::Failed);
  m->unlock();

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = spawn([&] {
    auto mine = NamedMutex::open_or_create(n);
    if (!mine || mine->lock(1000) != LockResult::Acquired) return 1;
    const char c = 'l';
    if (write(ready[1], &c, 1) != 1) return 2;
    pause();
    return 0;
  });
  char c = 0;
  // Blocks until the child holds the mutex; otherwise the lock below could win it first.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(m->lock(300), LockResult::TimedOut);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(waited, 0.29);
  kill(holder, SIGKILL);
  // Reaping first makes sure the holder is dead before the next lock.
  EXPECT_EQ(reap(holder), 100 + SIGKILL);
  EXPECT_EQ(m->lock(1000), LockResult::Abandoned);
  m->unlock();
  EXPECT_EQ(m->lock(1000), LockResult::Acquired);  // consistent again
  m->unlock();
  close(ready[0]);
  close(ready[1]);
}

TEST_F(SharedMemory, TwoProcessesCreatingOneMutexAtOnce) {
  for (int round = 0; round < 50; ++round) {
    // A fresh name each round, as only the first opening creates the object.
    const std::string n = name("race" + std::to_string(round));
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    auto racer = [&] {
      // The read returns 0 only once every copy of the write end is closed, including the one this
      // child inherited.
      close(gate[1]);
      char c;
      if (read(gate[0], &c, 1) != 0) return 3;  // wait for the gate to close
      auto m = NamedMutex::open_or_create(n);
      if (!m) return 1;
      if (m->lock(2000) != LockResult::Acquired) return 2;
      // Exiting with the mutex held would give the other racer Abandoned, and so code 2.
      m->unlock();
      return 0;
    };
    const pid_t a = spawn(racer);
    const pid_t b = spawn(racer);
    close(gate[0]);
    close(gate[1]);  // both start now
    EXPECT_EQ(reap(a), 0) << "round " << round;
    EXPECT_EQ(reap(b), 0) << "round " << round;
  }
}
