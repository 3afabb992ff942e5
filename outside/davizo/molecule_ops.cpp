// The molecule's moves, drawing and edits that the window program asks for.
#include <cmath>

#include "outside/davizo/molecule.h"
#include "outside/davizo/openbabel_io.h"
#include "platform/glcalls/glcalls.h"

namespace ov::davizo {

namespace {

constexpr uint32_t kContentsChanged = 1;

std::string real(double v) { return ov::platform::glcalls::format_real(v); }

std::string matrix(const double m[16]) {
  std::string out;
  for (int i = 0; i < 16; ++i) out += " " + real(m[i]);
  return out;
}

}  // namespace

// ---- moves

void CMolecule::DeltaTranslate(double dx, double dy) {
  for (CAtom& a : m_contents.atoms) {
    a.xyz[0] += dx;
    a.xyz[1] += dy;
  }
  if (!m_contents.atoms.empty()) SetModified(kContentsChanged);
}

void CMolecule::DeltaRotate(const double m[16]) {
  double c[3];
  if (GetCentroid(c) == 0) return;
  for (CAtom& a : m_contents.atoms) {
    const double p[3] = {a.xyz[0] - c[0], a.xyz[1] - c[1], a.xyz[2] - c[2]};
    for (int k = 0; k < 3; ++k) a.xyz[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + c[k];
  }
  SetModified(kContentsChanged);
}

void CMolecule::DeltaTranslateSlice(const std::string& slice, double dx, double dy) {
  record("DeltaTranslateSlice " + slice + " " + real(dx) + " " + real(dy));
}
void CMolecule::DeltaRotateSlice(const std::string& slice, const double m[16]) {
  record("DeltaRotateSlice " + slice + matrix(m));
}
void CMolecule::DeltaScale(double factor) { record("DeltaScale " + real(factor)); }
void CMolecule::DeltaScaleSlice(const std::string& slice, double factor) {
  record("DeltaScaleSlice " + slice + " " + real(factor));
}
void CMolecule::DeltaRotateBond(double angle) { record("DeltaRotateBond " + real(angle)); }
void CMolecule::DeltaTranslateBond(double distance) { record("DeltaTranslateBond " + real(distance)); }
void CMolecule::DeltaRotateSegment(const double m[16]) { record("DeltaRotateSegment" + matrix(m)); }
void CMolecule::DeltaTranslateSegment(double dx, double dy) {
  record("DeltaTranslateSegment " + real(dx) + " " + real(dy));
}

double CMolecule::GetRadius() const {
  double r = 0;
  for (const CAtom& a : m_contents.atoms) r = std::fmax(r, std::sqrt(a.xyz[0] * a.xyz[0] + a.xyz[1] * a.xyz[1] + a.xyz[2] * a.xyz[2]));
  return r;
}

// ---- drawing

int CMolecule::DrawScene(bool, bool, const std::string&) {
  namespace gc = ov::platform::glcalls;
  gc::note("CMolecule::DrawScene " + m_name);
  if (m_contents.atoms.empty()) return 0;
  const gc::GlTable& gl = gc::gl();
  gl.PushName(GetHandle());
  gl.PushName(KindHigh(kKindAtom));
  gl.PushName(KindLow(kKindAtom));
  for (size_t i = 0; i < m_contents.atoms.size(); ++i) {
    const CAtom& a = m_contents.atoms[i];
    gl.PushName(m_atomEntities[i]->GetHandle());
    gl.Begin(GL_POINTS);
    gl.Vertex3d(a.xyz[0], a.xyz[1], a.xyz[2]);
    gl.End();
    gl.PopName();
  }
  gl.PopName();
  gl.PopName();
  gl.PopName();
  return 1;
}

// ---- edits

int CMolecule::GrowHydrogens() {
  const int added = openbabel_grow_hydrogens(m_contents);
  if (added > 0) {
    rebuild_entities();
    SetModified(kContentsChanged);
  }
  return added;
}

int CMolecule::GrowPeptides() {
  record("GrowPeptides");
  return 0;
}
int CMolecule::Group() {
  record("Group");
  return 0;
}
int CMolecule::FindLigands() {
  record("FindLigands");
  return 0;
}
int CMolecule::UpdateBonds() {
  record("UpdateBonds");
  return 0;
}
int CMolecule::DeleteExtraneous(int* count) {
  record("DeleteExtraneous");
  if (count) *count = 0;
  return 0;
}
void CMolecule::Clear() { record("Clear"); }
void CMolecule::Undo() { record("Undo"); }
void CMolecule::ClearUndo() { record("ClearUndo"); }
void CMolecule::Terminate(int first, int last) {
  record("Terminate " + std::to_string(first) + " " + std::to_string(last));
}
void CMolecule::SetEntityColor(uint32_t color) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", color);
  record(std::string("SetEntityColor ") + text);
}
void CMolecule::ClearEntityShow(uint64_t mask) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(mask));
  record(std::string("ClearEntityShow ") + text);
}
void CMolecule::OnValue(CStatus& status) { record("OnValue " + std::to_string(status.state) + " " + status.value); }
void CMolecule::InitFolds() { record("InitFolds"); }
void CMolecule::OnCheck(double value) { record("OnCheck " + real(value)); }

std::string CMolecule::GetOutput(const std::string& name) const {
  if (!m_storage) return {};
  CStream in;
  if (!in.fopen(m_storage, name, "rb")) return {};
  std::string text;
  char block[4096];
  for (size_t n; (n = in.Read(block, sizeof block)) > 0;) text.append(block, n);
  return text;
}

}  // namespace ov::davizo
