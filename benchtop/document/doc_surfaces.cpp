// The surfaces of the document's molecules (Surfaces dialog and Object
// Properties): one surface of every molecule under Global Surfaces, or the
// active molecule's.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

#include "benchtop/document/arbor_doc.h"

namespace ov::benchtop {

namespace dz = ov::davizo;

namespace {
constexpr uint32_t kRangeChanged = 32;  // the graphics list's modified bit of a new range
constexpr const char* kExchangeExtension = ".oxf";
}  // namespace

void CArborDoc::AddSurface(const std::string& request) {
  if (!m_bGlobalSurfaces) {
    if (m_pActiveMolecule) m_pActiveMolecule->AddGraphic(request, "", nullptr);
    return;
  }
  std::string name;
  for (int n = 1; name.empty(); ++n) {
    const std::string candidate = "Surface" + std::to_string(n);
    const bool known = std::any_of(m_molecules.begin(), m_molecules.end(),
                                   [&](const auto& m) { return m->GetGraphics().EntityByName(candidate) != nullptr; });
    if (!known) name = candidate;
  }
  double centre[3];
  GetCentroid(centre);
  for (auto& m : m_molecules) m->AddGraphic(request, name, centre);
}

void CArborDoc::DeleteSurface(const std::string& label) {
  ForMolecules(m_bGlobalSurfaces, [&](CMolecule& m) { m.GetGraphics().DeleteGraphic(label); });
}

// A document file addresses surfaces by label (the active molecule's
// surface at `index` names the one of every molecule); an exchange file by
// index on each molecule's list.  Other documents have no surfaces to show.
int CArborDoc::SetSurfaceDisplay(int index, bool show) {
  ClearPickStack();
  if (m_pActiveMolecule && EqualNoCase(m_extension, kDocumentExtension)) {
    if (m_bGlobalSurfaces) {
      const std::string label = m_pActiveMolecule->GetGraphics().GetSurfaceLabel(index);
      for (auto& m : m_molecules) m->SetSurfaceDisplay(label, show);
      if (!m_pActiveMolecule->GetGraphics().IsMinMaxDefined(label)) SetSurfaceRange(label, nullptr, nullptr);
    } else {
      m_pActiveMolecule->GetGraphics().SetSurfaceDisplay(index, show);
    }
  } else if (m_pActiveMolecule && EqualNoCase(m_extension, kExchangeExtension)) {
    ForMolecules(m_bGlobalSurfaces, [&](CMolecule& m) { m.GetGraphics().SetSurfaceDisplay(index, show); });
  }
  RefreshFrame();
  return kDone;
}

void CArborDoc::SetSurfaceRange(const std::string& label, const float* minimum, const float* maximum) {
  if (m_bGlobalSurfaces && m_molecules.size() > 1) {
    for (auto& m : m_molecules) {
      m->GetGraphics().SetSurfaceRange(label, minimum, maximum);
      m->GetGraphics().SetModified(kRangeChanged);
    }
    if (!minimum && !maximum) {
      // One colour map for all: the smallest minimum and the largest
      // maximum of the molecules' values.
      float lo = FLT_MAX, hi = -FLT_MAX;
      for (const auto& m : m_molecules) {
        float a = 0, b = 0;
        if (!m->GetGraphics().GetSurfaceRange(label, a, b)) continue;
        lo = std::fmin(lo, a);
        hi = std::fmax(hi, b);
      }
      if (lo != FLT_MAX || hi != -FLT_MAX)
        for (auto& m : m_molecules) m->GetGraphics().SetSurfaceRange(label, &lo, &hi);
    }
  } else if (m_pActiveMolecule) {
    m_pActiveMolecule->GetGraphics().SetSurfaceRange(label, minimum, maximum);
    m_pActiveMolecule->GetGraphics().SetModified(kRangeChanged);
  }
  RefreshFrame();
}

// The graphics lists of the molecules (Global Surfaces), then RefreshFrame;
// nothing at all without an active molecule.
void CArborDoc::ForSurfaces(const std::function<void(dz::CGraphics&)>& call) {
  if (!m_pActiveMolecule) return;
  ForMolecules(m_bGlobalSurfaces, [&](CMolecule& m) { call(m.GetGraphics()); });
  RefreshFrame();
}

void CArborDoc::SetSurfaceStyle(const std::string& label, int32_t style) {
  ForSurfaces([&](dz::CGraphics& g) { g.SetSurfaceStyle(label, style); });
}

void CArborDoc::SetSurfaceMapProperty(const std::string& label, int32_t property) {
  ForSurfaces([&](dz::CGraphics& g) { g.SetSurfaceMapProperty(label, property); });
}

void CArborDoc::SwapSurfacePhase(const std::string& label) {
  ForSurfaces([&](dz::CGraphics& g) { g.SwapPhase(label); });
}

void CArborDoc::SetSurfaceIsoValue(const std::string& label, double value) {
  ForSurfaces([&](dz::CGraphics& g) { g.SetSurfaceIsoValue(label, value); });
}

void CArborDoc::SetSurfaceFrame(const std::string& label, int32_t frame) {
  ForSurfaces([&](dz::CGraphics& g) { g.SetSurfaceFrame(label, frame); });
}

}  // namespace ov::benchtop
