#include "utils/alloc.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/process/process.h"
#include "utils/format.h"
#include "utils/output.h"

OvMemCounters ovmem_f = {0, 0, 0};

namespace {
bool g_fail_next = false;

// The job-long blocks: the arrays of the program's first and second level
// (labels "OV1 ..." and "OV2 ...") and the atom labels of the job set-up
// ("OV LABELS", kept as "OV LABEL"), which live until the process ends.  They
// are held here with their labels and released at the process end, so the
// leak check of the sanitizer build sees a process that gives back all it
// took; every other block is its caller's to give back, and a block it
// forgets still shows as a leak.
bool job_long(const std::string& label) {
  return label.compare(0, 4, "OV1 ") == 0 || label.compare(0, 4, "OV2 ") == 0 || label == "OV LABEL";
}

struct HeldBlock {
  std::string label;
  int64_t words = 0;
};
struct Registry {
  std::mutex lock;
  std::unordered_map<void*, HeldBlock> held;
  std::unordered_set<void*> released;  // freed by release_held_blocks, not yet handed out again
  bool exit_hook = false;              // release_held_blocks is registered with atexit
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
    r.released.insert(block);
  }
  r.held.clear();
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
  r.released.erase(p);
  const std::string name = label8(label);
  if (job_long(name)) {
    r.held[p] = HeldBlock{name, nwords};
    if (!r.exit_hook) {
      r.exit_hook = true;
      std::atexit(release_at_exit);
    }
  }
  return static_cast<double*>(p);
}

void memjunk_(void* block, int64_t nwords) {
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.released.erase(block) != 0) return;  // given back at the process end already
    r.held.erase(block);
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
