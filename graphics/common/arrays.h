// Sizing of the owned arrays of the graphics records.
//
// Every array of a graphical object, a property or a request is sized here,
// so an allocation failure is one result (false, the caller returns 2) and
// never an exception through the numeric code, and tests can force the
// failure path and count what was handed out.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

namespace ov::graphics {

namespace detail {
// false when the test hook says this request fails; counts the request.
bool allocation_allowed(int64_t bytes);
}  // namespace detail

// Makes `v` hold n value-initialised (zero) elements; false, with `v`
// unchanged, when n is negative or too large or memory fails.
template <class T>
bool size_array(std::vector<T>& v, int64_t n) {
  if (n < 0 || static_cast<uint64_t>(n) > v.max_size()) return false;
  if (!detail::allocation_allowed(n * static_cast<int64_t>(sizeof(T)))) return false;
  try {
    std::vector<T> fresh(static_cast<size_t>(n));
    v.swap(fresh);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// Copies `src` into `dst`; false, with `dst` unchanged, when memory fails.
template <class T>
bool copy_array(std::vector<T>& dst, const std::vector<T>& src) {
  if (!detail::allocation_allowed(static_cast<int64_t>(src.size() * sizeof(T)))) return false;
  try {
    std::vector<T> fresh(src);
    dst.swap(fresh);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Counters of the arrays sized since the start (or the last reset).
struct array_counters {
  int64_t requests;  // allocations asked for
  int64_t bytes;     // bytes handed out
};
array_counters allocation_counters();

namespace testing {
// The allocation after `allowed` more successful ones fails (-1: never).
void fail_allocation_after(int64_t allowed);
void reset_allocation_counters();
}  // namespace testing

}  // namespace ov::graphics
