// The record of the calls that reach parts of the window program which are
// stubs or shells for now: the action bar, the property dialogs, the
// structure search, and the main frame's repaint and mode switch.  Each
// appends its call here and does nothing else, so that tests see what the
// document asks of them, with what, and in which order.  The issues that
// build those parts replace the stubs in place and drop their entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ov::benchtop {

class CArborDoc;

struct Call {
  std::string name;                     // "CActionBar::Refresh", ...
  const CArborDoc* document = nullptr;  // the document passed, if any
  uint64_t value = 0;                   // a mask, mode or flag passed, if any
  bool operator==(const Call&) const = default;
};

// The calls in order.  A long session keeps only the latest ones.
inline std::vector<Call>& recorded_calls() {
  static std::vector<Call> calls;
  return calls;
}

// Runs as each call is recorded, while the caller is still in its call
// (tests look at the state of the moment); empty by default.
inline std::function<void(const Call&)>& call_observer() {
  static std::function<void(const Call&)> observer;
  return observer;
}

inline void record_call(std::string name, const CArborDoc* document = nullptr, uint64_t value = 0) {
  constexpr size_t kKept = 4096;
  std::vector<Call>& calls = recorded_calls();
  if (calls.size() >= kKept) calls.erase(calls.begin(), calls.begin() + kKept / 2);
  calls.push_back(Call{std::move(name), document, value});
  if (call_observer()) call_observer()(calls.back());
}

}  // namespace ov::benchtop
