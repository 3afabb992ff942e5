// The point group of the active molecule, from the symmetry library, and
// the status pane's copy of it.
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "benchtop/document/arbor_doc.h"
#include "outside/davizo/stream.h"
#include "outside/qvsym/qvsym.h"
#include "platform/process/process.h"
#include "platform/window/message_box.h"
#include "utils/output.h"

namespace ov::benchtop {

namespace win = ov::platform::window;

namespace {

bool g_failAllocation = false;

// An end of the symmetry code (its exit call-back or the process end it
// would reach) becomes this exception, caught before it leaves the search.
struct SymmetryEnded {};

[[noreturn]] void end_search(int) { throw SymmetryEnded{}; }

// The symmetry code's printed lines go to the core library's error log.
std::string g_pendingLine;
void log_output(const char* text) {
  for (const char* c = text; *c; ++c) {
    if (*c == '\n') {
      ov::davizo::LogError(g_pendingLine);
      g_pendingLine.clear();
    } else {
      g_pendingLine += *c;
    }
  }
}

// Installs the call-backs for one search and puts the earlier ones back.
class SearchGuard {
 public:
  SearchGuard()
      : m_output(OVGetOutputCB()), m_exit(OVGetExitCB()), m_processExit(ov::platform::exit_hook()) {
    OVSetOutputCB(log_output);
    OVSetExitCB(end_search);
    ov::platform::set_exit_hook([](int32_t code, uint32_t) { end_search(code); });
  }
  ~SearchGuard() {
    if (!g_pendingLine.empty()) ov::davizo::LogError(g_pendingLine);
    g_pendingLine.clear();
    OVSetOutputCB(m_output);
    OVSetExitCB(m_exit);
    ov::platform::set_exit_hook(m_processExit);
  }
  SearchGuard(const SearchGuard&) = delete;
  SearchGuard& operator=(const SearchGuard&) = delete;

 private:
  OVOutputFn m_output;
  OVExitFn m_exit;
  ov::platform::ExitHook m_processExit;
};

template <class T>
std::unique_ptr<T[]> allocate(size_t count) {
  if (g_failAllocation) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

}  // namespace

bool CArborDoc::FindPointGroup(std::string& text) const {
  const CMolecule* molecule = m_pActiveMolecule;
  if (!molecule) return false;
  const int32_t n = molecule->NumberOfAtoms();
  if (n == 0) {
    text = "Molecule contains no atoms.";
    return false;
  }
  const size_t count = static_cast<size_t>(n);
  std::unique_ptr<double[]> xyz = allocate<double>(3 * count);
  std::unique_ptr<double[]> work = allocate<double>(3 * count);
  std::unique_ptr<int32_t[]> z = allocate<int32_t>(count);
  if (!xyz || !work || !z) {
    win::MessageBox("Out of memory, Cannot find symmetry.", win::MB_ICONINFORMATION);
    text = "Out of memory. Cannot find symmetry.";
    return false;
  }
  for (int32_t i = 0; i < n; ++i) {
    z[static_cast<size_t>(i)] = molecule->GetAtomNumber(i);
    molecule->GetAtomXYZ(i, &xyz[3 * static_cast<size_t>(i)]);
  }
  double orientation[9];
  char name[8];
  std::memset(name, 0, sizeof name);
  int32_t order = 0;
  double tolerance = 1e-5;
  const int32_t usesym = 1, force = 0;
  try {
    SearchGuard guard;
    ov::qvsym::symaxs_(n, z.get(), xyz.get(), work.get(), orientation, name, order, tolerance, usesym, force, 3);
    ov::qvsym::prettygroup_(name, order);
  } catch (const SymmetryEnded&) {
    ov::davizo::LogError("The symmetry search ended early: no point group.");
    return false;
  }
  text.assign(name, strnlen(name, sizeof name));
  return true;
}

std::string CArborDoc::GetPointGroupPane() const {
  const CMolecule* molecule = m_pActiveMolecule;
  if (!molecule) return "   ";
  // Forget the molecules the document no longer holds.
  for (auto it = m_pointGroups.begin(); it != m_pointGroups.end();) {
    bool held = false;
    for (const auto& m : m_molecules) held = held || m.get() == it->first;
    it = held ? std::next(it) : m_pointGroups.erase(it);
  }
  auto& [geometry, shown] = m_pointGroups[molecule];
  if (geometry != molecule->GetGeometryCount() || shown.empty()) {
    std::string text;
    shown = FindPointGroup(text) ? text : "   ";
    if (shown.empty()) shown = "   ";
    geometry = molecule->GetGeometryCount();
  }
  return shown;
}

namespace hooks {
void set_point_group_allocation_fails(bool fail) { g_failAllocation = fail; }
}  // namespace hooks

}  // namespace ov::benchtop
