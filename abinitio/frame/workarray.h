// The running word pointer with which a driver carves its regions from the
// caller's work array.
#pragma once

#include <cstdint>

#include "utils/alloc.h"

namespace ov::frame {

// Regions come one after another from word 1; a region of n reals takes n
// words, an integer region of n entries n/2 + 1 words.  Every region is
// checked against the work size before it is handed out, so nothing is
// written past the end: too little work ends the job through memchk_
// (code 9, with the EXTRAMEM hint).
class WorkArray {
 public:
  WorkArray(double* work, int64_t size) : m_work(work), m_size(size) {}

  double* reals(int64_t n) {
    double* p = m_work + m_next;
    m_next += n;
    memchk_(m_next, m_size);
    return p;
  }
  int32_t* ints(int64_t n) { return reinterpret_cast<int32_t*>(reals(n / 2 + 1)); }
  int64_t* longs(int64_t n) { return reinterpret_cast<int64_t*>(reals(n)); }

  // Words handed out so far, and a return to an earlier mark.
  int64_t mark() const { return m_next; }
  void reset(int64_t mark) { m_next = mark; }
  // The words behind the pointer (not handed out: the caller passes them on
  // as the free scratch of a routine that checks its own needs).
  double* rest() const { return m_work + m_next; }
  int64_t left() const { return m_size - m_next; }

 private:
  double* m_work;
  int64_t m_size;
  int64_t m_next = 0;
};

}  // namespace ov::frame
