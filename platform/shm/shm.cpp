#include "platform/shm/shm.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/process/process.h"

namespace ov::platform {
namespace {
void say(std::string* why, const std::string& text) {
  if (why) *why = text;
}

std::string octal_mode(mode_t m) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(m & 07777));
  return buf;
}

// An existing object is used only when it is ours alone and has the expected
// size; an object still at size 0 is one whose creator has not sized it yet,
// and sizing it here as well is harmless (both fill with zeros).
bool check_existing(int fd, const std::string& name, size_t bytes, std::string* why) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    say(why, name + ": " + std::strerror(errno));
    return false;
  }
  if (st.st_uid != geteuid()) {
    say(why, name + " belongs to another user; not used");
    return false;
  }
  if (st.st_mode & 077) {
    say(why, name + " is open to other users (mode " + octal_mode(st.st_mode) + "); not used");
    return false;
  }
  if (st.st_size == 0 && ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    say(why, name + ": cannot size it: " + std::strerror(errno));
    return false;
  }
  if (st.st_size != 0 && static_cast<size_t>(st.st_size) != bytes) {
    say(why, name + " has " + std::to_string(st.st_size) + " bytes instead of " + std::to_string(bytes) +
                 "; not used");
    return false;
  }
  return true;
}
}  // namespace

std::optional<SharedTable> SharedTable::open_or_create(const std::string& name, size_t bytes, std::string* why) {
  if (name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos || bytes == 0) {
    say(why, "'" + name + "' is not a usable shared-memory name");
    return std::nullopt;
  }
  // The object can vanish between the exclusive create and the open when
  // another process unlinks it; a few turns settle that.
  for (int turn = 0; turn < 8; ++turn) {
    bool created = true;
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // The umask must not decide the mode.
      if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        say(why, name + ": cannot set it up: " + std::strerror(errno));
        close(fd);
        shm_unlink(name.c_str());
        return std::nullopt;
      }
    } else if (errno == EEXIST) {
      created = false;
      fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
      if (fd < 0 && errno == ENOENT) continue;
      if (fd < 0) {
        say(why, name + ": " + std::strerror(errno));
        return std::nullopt;
      }
      if (!check_existing(fd, name, bytes, why)) {
        close(fd);
        return std::nullopt;
      }
    } else {
      say(why, name + ": " + std::strerror(errno));
      return std::nullopt;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int map_errno = errno;
    close(fd);
    if (p == MAP_FAILED) {
      say(why, name + ": cannot map it: " + std::strerror(map_errno));
      return std::nullopt;
    }
    return SharedTable(p, bytes, created);
  }
  say(why, name + " keeps disappearing while it is opened");
  return std::nullopt;
}

SharedTable::SharedTable(SharedTable&& o) noexcept : m_data(o.m_data), m_size(o.m_size), m_created(o.m_created) {
  o.m_data = nullptr;
  o.m_size = 0;
}

SharedTable& SharedTable::operator=(SharedTable&& o) noexcept {
  if (this != &o) {
    if (m_data) munmap(m_data, m_size);
    m_data = o.m_data;
    m_size = o.m_size;
    m_created = o.m_created;
    o.m_data = nullptr;
    o.m_size = 0;
  }
  return *this;
}

SharedTable::~SharedTable() {
  if (m_data) munmap(m_data, m_size);
}

// The mutex object: a set-up word, then the mutex.  The word is 0 in a fresh
// object, the pid of the process initialising the mutex, or -1 once it is
// ready; a process that finds the word held by a dead pid takes the set-up
// over, since nobody uses the mutex before the word reads -1.
struct NamedMutex::Block {
  std::atomic<int32_t> setup;
  int32_t reserved;
  pthread_mutex_t mutex;
};
static_assert(std::atomic<int32_t>::is_always_lock_free, "the set-up word must work between processes");

std::optional<NamedMutex> NamedMutex::open_or_create(const std::string& name, std::string* why) {
  std::optional<SharedTable> t = SharedTable::open_or_create(name, sizeof(Block), why);
  if (!t) return std::nullopt;
  Block* b = static_cast<Block*>(t->data());
  const int32_t me = static_cast<int32_t>(getpid());
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int32_t word = b->setup.load(std::memory_order_acquire);
    if (word == -1) return NamedMutex(std::move(*t));
    if ((word == 0 || (word > 0 && word != me && !process_alive(word))) &&
        b->setup.compare_exchange_strong(word, me, std::memory_order_acq_rel)) {
      pthread_mutexattr_t a;
      pthread_mutexattr_init(&a);
      int rc = pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
      if (rc == 0) rc = pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
      // Error checking turns a relock by the holder into a failure, not a hang.
      if (rc == 0) rc = pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ERRORCHECK);
      if (rc == 0) rc = pthread_mutex_init(&b->mutex, &a);
      pthread_mutexattr_destroy(&a);
      if (rc != 0) {
        b->setup.store(0, std::memory_order_release);
        say(why, name + ": cannot set up the mutex: " + std::strerror(rc));
        return std::nullopt;
      }
      b->setup.store(-1, std::memory_order_release);
      return NamedMutex(std::move(*t));
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > 2) {
      say(why, name + " is still being set up by process " + std::to_string(word));
      return std::nullopt;
    }
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

LockResult NamedMutex::lock(int ms) {
  if (ms < 0) ms = 0;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  const int rc = pthread_mutex_clocklock(&block()->mutex, CLOCK_MONOTONIC, &until);
  if (rc == 0) return LockResult::Acquired;
  if (rc == EOWNERDEAD) {
    if (pthread_mutex_consistent(&block()->mutex) == 0) return LockResult::Abandoned;
    pthread_mutex_unlock(&block()->mutex);
    return LockResult::Failed;
  }
  if (rc == ETIMEDOUT) return LockResult::TimedOut;
  return LockResult::Failed;
}

void NamedMutex::unlock() { pthread_mutex_unlock(&block()->mutex); }

bool remove_shared_object(const std::string& name) { return shm_unlink(name.c_str()) == 0; }

}  // namespace ov::platform
