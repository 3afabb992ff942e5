// Named shared memory and a named mutex between the processes of one user.
//
// Both live in POSIX shared-memory objects (shm_open) of mode 0600.  The mutex
// is a process-shared robust pthread mutex in a small object of its own, so a
// holder that dies leaves it abandoned (the next waiter takes it over) rather
// than locked for ever, and the table object keeps exactly the bytes its
// users lay out.  Objects outlive their users until they are unlinked or the
// machine restarts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ov::platform {

// A mapping of a named object of a fixed size, read/write.
class SharedTable {
 public:
  // Maps the object `name` ("/name") of exactly `bytes` bytes, creating it
  // zero-filled when it does not exist (shm_open O_CREAT|O_EXCL, else the
  // existing one).  Nothing when it cannot; *why then says why in one line.
  // An existing object that belongs to another user, is open to group or
  // others, or has another size is refused.
  static std::optional<SharedTable> open_or_create(const std::string& name, size_t bytes,
                                                   std::string* why = nullptr);

  SharedTable(SharedTable&& other) noexcept;
  SharedTable& operator=(SharedTable&& other) noexcept;
  SharedTable(const SharedTable&) = delete;
  SharedTable& operator=(const SharedTable&) = delete;
  ~SharedTable();

  void* data() const { return m_data; }
  size_t size() const { return m_size; }
  // True when this call created the object (its content is all zero).
  bool created() const { return m_created; }

 private:
  SharedTable(void* data, size_t size, bool created) : m_data(data), m_size(size), m_created(created) {}
  void* m_data = nullptr;
  size_t m_size = 0;
  bool m_created = false;
};

// How a lock attempt ended.
enum class LockResult {
  Acquired,
  Abandoned,  // acquired from a holder that died; the mutex is consistent again
  TimedOut,
  Failed,     // the mutex is unusable (not recoverable, or a relock by its holder)
};
inline bool holds(LockResult r) { return r == LockResult::Acquired || r == LockResult::Abandoned; }

// A robust mutex shared by name.
class NamedMutex {
 public:
  // Opens the mutex `name`, creating and initialising it when it does not
  // exist; two processes creating one name at once initialise it exactly
  // once.  Refuses objects as SharedTable does.
  static std::optional<NamedMutex> open_or_create(const std::string& name, std::string* why = nullptr);

  // Waits at most `ms` milliseconds (CLOCK_MONOTONIC, so a clock change does
  // not stretch the wait).
  LockResult lock(int ms);
  void unlock();

 private:
  struct Block;
  explicit NamedMutex(SharedTable&& t) : m_table(std::move(t)) {}
  Block* block() const { return static_cast<Block*>(m_table.data()); }
  SharedTable m_table;
};

// Unlinks a named object; false when it did not exist.  Its users keep their
// mappings.
bool remove_shared_object(const std::string& name);

}  // namespace ov::platform
