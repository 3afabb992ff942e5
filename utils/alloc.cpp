#include "utils/alloc.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process/process.h"
#include "utils/format.h"
#include "utils/output.h"

OvMemCounters ovmem_f = {0, 0, 0};

namespace {
bool g_fail_next = false;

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
  return static_cast<double*>(p);
}

void memjunk_(void* block, int64_t nwords) {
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
