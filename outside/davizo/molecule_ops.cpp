// The molecule's moves, drawing and edits that the window program asks for.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "outside/davizo/glcontext.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/openbabel_io.h"
#include "platform/glcalls/glcalls.h"

namespace ov::davizo {

namespace {

// Moves the atoms, draws the molecule through OpenGL, adds hydrogens, steps through torsion folds
// and reads output text from storage. Whole-molecule moves change the coordinates directly, while
// requests for slices, bonds, segments and scaling are only turned into a line of text for
// record(). Drawing takes positions from m_contents but handles and colours from the entity lists,
// so an edit that adds atoms must rebuild the entities before the next drawing. Fold counts and
// fold positions are parallel lists indexed by torsion, and are resized together.
constexpr uint32_t kContentsChanged = 1;

std::string real(double v) { return ov::platform::glcalls::format_real(v); }

// Each number brings its own leading space, so callers append this directly to a name or slice.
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

// Turns the atoms about their centroid. Positions are row vectors, which matches OpenGL's element
// order, and only the 3 by 3 part of the matrix is used. If that part has m[1] = 1, m[4] = -1,
// m[10] = 1 and zeros elsewhere, the offset (1, 0, 0) becomes (0, 1, 0).
void CMolecule::DeltaRotate(const double m[16]) {
  double c[3];
  if (GetCentroid(c) == 0) return;
  for (CAtom& a : m_contents.atoms) {
    // The old offset is copied because each new coordinate needs all three old ones.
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

// The distance runs from the origin, not the centroid, to the atom centres. Atoms at (3, 4, 0) and
// (1, 0, 0) give 5; no atoms give 0.
double CMolecule::GetRadius() const {
  double r = 0;
  for (const CAtom& a : m_contents.atoms) r = std::fmax(r, std::sqrt(a.xyz[0] * a.xyz[0] + a.xyz[1] * a.xyz[1] + a.xyz[2] * a.xyz[2]));
  return r;
}

// ---- drawing

namespace {

constexpr uint64_t kStyleWire = 0x1, kStyleBallWire = 0x2, kStyleTube = 0x4, kStyleBallSpoke = 0x8,
                   kStyleSpaceFill = 0x10, kStyleHidden = 0x20, kShowLabels = 0x80;
constexpr int kBondSlot = 11;
constexpr double kTubeRadius = 0.12;   // Angstrom, tubes and their atoms
constexpr double kSpokeRadius = 0.1;   // ball and spoke bonds
constexpr double kLabelHeight = 0.5;   // Angstrom

// The colour of an atom: its entity's own colour word, else its element's
// slot.
void atom_rgb(const CAtom& atom, const CEntity* entity, unsigned char rgb[3]) {
  // A colour word of 0 counts as no colour of its own. An atomic number outside the table uses
  // element slot 0.
  uint32_t word = entity ? entity->GetColorWord() : 0;
  if (!word) {
    const int z = atom.z >= 0 && atom.z < CRadiiPrefs::kCount ? atom.z : 0;
    word = colorPrefs[CColorPrefs::kFirstAtom + z].m_color;
  }
  ColorBytes(word, rgb);
}

double vdw_radius(const CAtom& atom) {
  return radiiPrefs.GetRadius(atom.z >= 0 && atom.z < CRadiiPrefs::kCount ? atom.z : 0);
}

}  // namespace

// Returns 0 when there is nothing to draw, otherwise 1. Selection names nest as molecule, high
// kind, low kind and entity, so each atom or bond is drawn under four names, and every PushName
// needs its PopName on all paths.
int CMolecule::DrawScene(bool fullQuality, bool pick, const std::string&) {
  namespace gc = ov::platform::glcalls;
  gc::note("CMolecule::DrawScene " + m_name);
  if (m_contents.atoms.empty() || (m_show & kStyleHidden)) return 0;
  const gc::GlTable& gl = gc::gl();
  COpenGLContext& glc = *pGLC;
  uint64_t style = m_show & (kStyleWire | kStyleBallWire | kStyleTube | kStyleBallSpoke | kStyleSpaceFill);
  if (!style) style = kStyleBallSpoke;
  // Picking uses the coarse shapes even when full quality is asked for.
  const int detail = fullQuality && !pick ? 1 : 0;
  const int slices = detail ? 16 : 8;

  gl.Enable(GL_LIGHTING);
  gl.PushName(GetHandle());
  // Atoms.
  gl.PushName(KindHigh(kKindAtom));
  gl.PushName(KindLow(kKindAtom));
  for (size_t i = 0; i < m_contents.atoms.size(); ++i) {
    const CAtom& a = m_contents.atoms[i];
    // This relies on rebuild_entities() having run since the atom list last grew.
    const CEntity* entity = m_atomEntities[i].get();
    unsigned char rgb[3];
    atom_rgb(a, entity, rgb);
    gl.PushName(entity->GetHandle());
    // With several style bits set, the first one tested here wins. A van der Waals radius of 1.7
    // gives balls of 1.7, 0.425 or 0.255; the wire style leaves 0, which selects the point below.
    double radius = 0;
    if (style & kStyleSpaceFill)
      radius = vdw_radius(a);
    else if (style & kStyleBallSpoke)
      radius = 0.25 * vdw_radius(a);
    else if (style & kStyleBallWire)
      radius = 0.15 * vdw_radius(a);
    else if (style & kStyleTube)
      radius = kTubeRadius;
    if (radius > 0) {
      glc.SetMaterial(rgb, nullptr);
      glc.DrawSphere(detail, a.xyz, radius);
    } else {
      // Wire: an atom is a point, seen also without bonds.
      gl.Disable(GL_LIGHTING);
      // With lighting on, OpenGL would by default colour from the material and not from this call,
      // hence the switch around the unlit parts.
      gl.Color3ubv(rgb);
      gl.PointSize(4);
      gl.Begin(GL_POINTS);
      gl.Vertex3d(a.xyz[0], a.xyz[1], a.xyz[2]);
      gl.End();
      gl.Enable(GL_LIGHTING);
    }
    gl.PopName();
  }
  gl.PopName();
  gl.PopName();
  // Bonds: space filling hides them.
  if (!(style & kStyleSpaceFill)) {
    gl.PushName(KindHigh(kKindBond));
    gl.PushName(KindLow(kKindBond));
    for (size_t i = 0; i < m_contents.bonds.size() && i < m_bondEntities.size(); ++i) {
      const CBond& b = m_contents.bonds[i];
      // The skip comes before the bond's PushName, so the name stack stays balanced.
      if (b.a < 0 || b.b < 0 || b.a >= NumberOfAtoms() || b.b >= NumberOfAtoms()) continue;
      const CAtom& p = GetAtom(b.a);
      const CAtom& q = GetAtom(b.b);
      const double mid[3] = {(p.xyz[0] + q.xyz[0]) / 2, (p.xyz[1] + q.xyz[1]) / 2, (p.xyz[2] + q.xyz[2]) / 2};
      gl.PushName(m_bondEntities[i]->GetHandle());
      unsigned char pc[3], qc[3];
      atom_rgb(p, m_atomEntities[static_cast<size_t>(b.a)].get(), pc);
      atom_rgb(q, m_atomEntities[static_cast<size_t>(b.b)].get(), qc);
      if (style & kStyleBallSpoke) {
        unsigned char rgb[3];
        ColorBytes(m_bondEntities[i]->GetColorWord() ? m_bondEntities[i]->GetColorWord()
                                                     : colorPrefs[kBondSlot].m_color,
                   rgb);
        glc.SetMaterial(rgb, nullptr);
        glc.DrawCylinder(p.xyz, q.xyz, kSpokeRadius, slices);
      } else if (style & kStyleTube) {
        // Each half in its atom's colour.
        glc.SetMaterial(pc, nullptr);
        glc.DrawCylinder(p.xyz, mid, kTubeRadius, slices);
        glc.SetMaterial(qc, nullptr);
        glc.DrawCylinder(mid, q.xyz, kTubeRadius, slices);
      } else {
        gl.Disable(GL_LIGHTING);
        gl.LineWidth(2);
        gl.Begin(GL_LINES);
        gl.Color3ubv(pc);
        gl.Vertex3d(p.xyz[0], p.xyz[1], p.xyz[2]);
        gl.Vertex3d(mid[0], mid[1], mid[2]);
        gl.Color3ubv(qc);
        gl.Vertex3d(mid[0], mid[1], mid[2]);
        gl.Vertex3d(q.xyz[0], q.xyz[1], q.xyz[2]);
        gl.End();
        gl.LineWidth(1);
        gl.Enable(GL_LIGHTING);
      }
      gl.PopName();
    }
    gl.PopName();
    gl.PopName();
  }
  gl.PopName();
  // Labels, unlit, in the background's opposite colour, not picked.
  if ((m_show & kShowLabels) && !pick && glc.GetFontBase()) {
    unsigned char bg[3], rgb[3];
    ColorBytes(colorPrefs[CColorPrefs::kBackground].m_color, bg);
    for (int k = 0; k < 3; ++k) rgb[k] = static_cast<unsigned char>(255 - bg[k]);
    gl.Disable(GL_LIGHTING);
    gl.Color3ubv(rgb);
    for (size_t i = 0; i < m_contents.atoms.size(); ++i) {
      const CAtom& a = m_contents.atoms[i];
      const std::string& text = a.label;
      // The lift along z clears the ball: for a radius of 1.7 it is 0.51 against a ball and spoke
      // radius of 0.425. For space filling it equals the sphere's radius.
      const double lift = (style & kStyleSpaceFill) ? vdw_radius(a) : 0.3 * vdw_radius(a);
      gl.PushMatrix();
      gl.Translated(a.xyz[0], a.xyz[1], a.xyz[2] + lift);
      // Scaling comes after the translation, so it sizes the text without shifting the label's
      // position.
      gl.Scaled(kLabelHeight, kLabelHeight, kLabelHeight);
      glc.DrawGLString(text);
      gl.PopMatrix();
    }
    gl.Enable(GL_LIGHTING);
  }
  return 1;
}

// ---- edits

int CMolecule::GrowHydrogens() {
  const int added = openbabel_grow_hydrogens(m_contents);
  if (added > 0) {
    // The new atoms need entities before the next DrawScene, which looks them up by atom index. A
    // result of 0 or less skips all three steps.
    touch_geometry();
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
  // A 64-bit mask needs up to 19 characters: 0x, 16 digits and the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(mask));
  record(std::string("ClearEntityShow ") + text);
}
void CMolecule::OnValue(CStatus& status) { record("OnValue " + std::to_string(status.state) + " " + status.value); }
void CMolecule::InitFolds() {
  record("InitFolds");
  m_foldCounts.clear();
  m_foldPositions.clear();
}

// Torsions without an entry up to the given one get 1 fold: on empty lists, SetFoldCount(2, 3)
// gives counts {1, 1, 3} and positions {0, 0, 0}. Counts are kept at 1 or more, which the division
// in GetFoldCount depends on. A negative torsion is ignored.
void CMolecule::SetFoldCount(int torsion, int folds) {
  if (torsion < 0) return;
  if (static_cast<size_t>(torsion) >= m_foldCounts.size()) {
    m_foldCounts.resize(static_cast<size_t>(torsion) + 1, 1);
    m_foldPositions.resize(m_foldCounts.size(), 0);
  }
  m_foldCounts[static_cast<size_t>(torsion)] = std::max(1, folds);
  m_foldPositions[static_cast<size_t>(torsion)] = 0;
}

int64_t CMolecule::GetFoldCount() const {
  // Saturated: the callers cap it far below.
  int64_t n = 1;
  // The division tests for overflow before the product is formed, since signed overflow is
  // undefined. Counts {2, 3} give 6, and an empty list gives 1.
  for (const int c : m_foldCounts) n = n > INT64_MAX / c ? INT64_MAX : n * c;
  return n;
}

// Advances like an odometer with torsion 0 fastest. Counts {2, 3} run (0,0), (1,0), (0,1), (1,1),
// (0,2), (1,2) and then wrap to (0,0). The wrap is not reported, so a caller must count steps
// against GetFoldCount().
void CMolecule::NextFold() {
  for (size_t i = 0; i < m_foldCounts.size(); ++i) {
    if (++m_foldPositions[i] < m_foldCounts[i]) return;
    m_foldPositions[i] = 0;
  }
}

void CMolecule::GetFromFragment(const CMolecule& fragment) {
  if (&fragment == this) return;
  // take() receives a copy, so the fragment keeps its own contents.
  take(Contents(fragment.m_contents));
}
void CMolecule::OnCheck(double value) { record("OnCheck " + real(value)); }

// Returns the whole stream, zero bytes included. An empty result can mean no storage, a stream
// that does not open, or an empty stream.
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
