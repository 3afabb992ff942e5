/*
 * Looks up six entries of the alignment library when a conformer is constructed and forwards calls
 * to them. One flag, set only once all six were found, guards each forwarding method, so a null
 * function pointer is never called. The path override and the after-alignment callback are
 * function statics shared by all conformers. The path is read during construction, so an override
 * must be set before that.
 */
#include "outside/davizo/conformer.h"

#include <utility>

#include "platform/paths/paths.h"

namespace ov::davizo {
namespace {

std::string& path_override() {
  static std::string path;
  return path;
}
std::function<void(double*, int)>& after_align() {
  static std::function<void(double*, int)> fn;
  return fn;
}

// Keeps the first error: with two entries missing, the message names the one looked up first,
// while the later lookup still returns false.
template <class Fn>
bool bind_entry(const ov::platform::Plugin& library, const char* name, Fn& fn, std::string& error) {
  fn = reinterpret_cast<Fn>(library.symbol(name));
  if (!fn && error.empty()) error = std::string("no entry ") + name;
  return fn != nullptr;
}

}  // namespace

std::string QvauxLibraryPath() {
  return path_override().empty() ? ov::platform::join_path(ov::platform::install_dir(), "libqvaux.so")
                                 : path_override();
}

CConformer::CConformer() : m_library(ov::platform::load_plugin(QvauxLibraryPath())) {
  if (!m_library.loaded()) {
    m_error = m_library.reason();
    return;
  }
  bool ok = bind_entry(m_library, "C_createMol", m_create, m_error);
  // The lookup stands left of && so that it runs even after an earlier miss; ok stays false from
  // then on.
  ok = bind_entry(m_library, "C_setAtom", m_setAtom, m_error) && ok;
  ok = bind_entry(m_library, "C_setBond", m_setBond, m_error) && ok;
  ok = bind_entry(m_library, "C_setMolPtr", m_setMolPtr, m_error) && ok;
  ok = bind_entry(m_library, "C_freeMol", m_free, m_error) && ok;
  ok = bind_entry(m_library, "C_alignMols", m_align, m_error) && ok;
  m_ok = ok;
}

void* CConformer::C_createMol(int atoms, int bonds, int r1, int r2) { return m_ok ? m_create(atoms, bonds, r1, r2) : nullptr; }
int CConformer::C_setAtom(int i, int z, int frozen, int r, double x, double y, double zc) {
  return m_ok ? m_setAtom(i, z, frozen, r, x, y, zc) : 0;
}
int CConformer::C_setBond(int i, int a, int b, int type) { return m_ok ? m_setBond(i, a, b, type) : 0; }
void CConformer::C_setMolPtr(void* molecule) {
  if (m_ok) m_setMolPtr(molecule);
}
void CConformer::C_freeMol() {
  if (m_ok) m_free();
}
int CConformer::C_alignMols(void* const* molecules, int count, int active, const int* marks, double* matrices,
                            int flags) {
  if (!m_ok) return 0;
  const int result = m_align(molecules, count, active, marks, matrices, flags);
  // The callback gets the caller's own array, so it can change the matrices the caller reads
  // afterwards.
  if (result && after_align()) after_align()(matrices, count);
  return result;
}

namespace hooks {
void set_qvaux_path(std::string path) { path_override() = std::move(path); }
void set_align_result(std::function<void(double*, int)> after) { after_align() = std::move(after); }
}  // namespace hooks

}  // namespace ov::davizo
