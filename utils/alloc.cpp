#include "utils/alloc.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/process/process.h"
#include "utils/format.h"
#include "utils/output.h"

OvMemCounters ovmem_f = {0, 0, 0};

namespace {
bool g_fail_next = false;

// Every block memgrab_ handed out and memjunk_ has not taken back, with its
// label.  The job-long blocks of the engine are kept until the process
// ends; the registry releases them there, so the leak check of the
// sanitizer build sees a process that gives back all it took.
struct HeldBlock {
  std::string label;
  int64_t words = 0;
};
struct Registry {
  std::mutex lock;
  std::unordered_map<void*, HeldBlock> held;
  bool exit_hook = false;  // release_held_blocks is registered with atexit
  bool released = false;   // the process end has released the blocks
};
// Never destroyed: static destructors that run after the release may still
// give blocks back.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

void release_at_exit() { ov::alloc::release_held_blocks(); }

// Ends through the exit call-back; when there is none, or it returns, through
// the process end with the same code.
[[noreturn]] void fatal(int code) {
  FORT_EXIT(code);
  pc_exit(code, ov::platform::program_tag());
}

std::string label8(const char* label) {
  std::string s;
  for (int i = 0; i < 8 && label && label[i]; ++i) s.push_back(label[i]);
  return ov::fmt::A(s, 8);
}
}  // namespace

namespace ov::alloc {
void fail_next_allocation() { g_fail_next = true; }
void reset_counters() { ovmem_f = {0, 0, 0}; }

std::map<std::string, int64_t> held_words() {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  std::map<std::string, int64_t> words;
  for (const auto& [block, b] : r.held) words[b.label] += b.words;
  return words;
}

void release_held_blocks() {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const auto& [block, b] : r.held) {
    std::free(block);
    ovmem_f.current -= 8 * b.words;
  }
  r.held.clear();
  r.released = true;
}
}  // namespace ov::alloc

double* memgrab_(int64_t nwords, const char* label, int abort) {
  if (nwords == 0) return nullptr;
  void* p = nullptr;
  if (nwords > 0 && !g_fail_next && static_cast<uint64_t>(nwords) <= SIZE_MAX / 8)
    p = std::malloc(static_cast<size_t>(nwords) * 8);
  g_fail_next = false;
  if (!p) {
    if (abort != 1) return nullptr;
    ov::out::write_line("");
    ov::out::write_line("  Allocation of " + ov::fmt::I(nwords, 10) + " words of memory failed");
    ov::out::write_line("     Requested by " + label8(label));
    fatal(9);
  }
  ovmem_f.total += 8 * nwords;
  ovmem_f.current += 8 * nwords;
  if (ovmem_f.current > ovmem_f.peak) ovmem_f.peak = ovmem_f.current;
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.held[p] = HeldBlock{label8(label), nwords};
  if (!r.exit_hook) {
    r.exit_hook = true;
    std::atexit(release_at_exit);
  }
  return static_cast<double*>(p);
}

void memjunk_(void* block, int64_t nwords) {
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.held.erase(block) == 0 && r.released) return;  // given back at the process end already
  }
  std::free(block);
  ovmem_f.current -= 8 * nwords;
}

void* memget_(int64_t nbytes) {
  if (nbytes <= 0) return nullptr;
  return std::malloc(static_cast<size_t>(nbytes));
}

int memfre_(void* block) {
  std::free(block);
  return 0;
}

int64_t ovmemq_(int which) {
  switch (which) {
    case 1: return ovmem_f.current;
    case 2: return ovmem_f.peak;
    case 3: return ovmem_f.total;
    default: return 0;
  }
}

void memchk_(int64_t need, int64_t have) {
  if (need <= have) return;
  ov::out::write_line("");
  ov::out::write_line("  ***ERROR*** Insufficient scratch space to satisfy extension");
  ov::out::write_line("      to " + ov::fmt::I(need, 10) + " words. Current limit is " +
                      ov::fmt::I(have, 10) + " words.");
  ov::out::write_line("            See EXTRAMEM keyword for more help");
  ov::out::write_line("");
  fatal(9);
}

void do_bzero_(int64_t nbytes, void* array) {
  if (nbytes > 0) std::memset(array, 0, static_cast<size_t>(nbytes));
}
void dobzero_(int64_t nbytes, void* array) { do_bzero_(nbytes, array); }
