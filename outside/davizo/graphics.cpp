/*
 * Keeps a molecule's surfaces in an owning list and edits them by label or by index. The label
 * setters mostly pass their change to with, so their result tells only whether the surface was
 * found; values are stored as given. The modified bits stay untouched here: a caller records its
 * change through SetModified.
 */
#include "outside/davizo/graphics.h"

#include <algorithm>
#include <functional>

#include "outside/davizo/services.h"

namespace ov::davizo {

bool CGraphics::with(const std::string& label, const std::function<void(CSurface&)>& change) {
  CSurface* s = EntityByName(label);
  if (s) change(*s);
  return s != nullptr;
}

CSurface* CGraphics::GetSurface(int index) const {
  return index >= 0 && index < GetCount() ? m_surfaces[static_cast<size_t>(index)].get() : nullptr;
}

// The first match in list order wins. Add accepts a label already in use, so a later surface of
// the same label stays hidden from the label calls until the first is deleted.
CSurface* CGraphics::EntityByName(const std::string& label) const {
  for (const auto& s : m_surfaces)
    if (EqualNoCase(s->GetName(), label)) return s.get();
  return nullptr;
}

CSurface* CGraphics::Add(const std::string& request, const std::string& label, const double* centre) {
  std::string name = label;
  // With "surface1" and "Surface3" in the list, 1 is taken, as case does not count, and the new
  // name is Surface2. A label that is not empty skips the loop.
  for (int n = 1; name.empty(); ++n)
    if (!EntityByName("Surface" + std::to_string(n))) name = "Surface" + std::to_string(n);
  auto surface = std::make_unique<CSurface>(name, request);
  if (centre) surface->m_centre = std::vector<double>(centre, centre + 3);
  m_surfaces.push_back(std::move(surface));
  // A growing vector moves its unique_ptrs, not the surfaces, so this pointer holds until the
  // surface is deleted.
  return m_surfaces.back().get();
}

bool CGraphics::DeleteGraphic(const std::string& label) {
  const auto it = std::find_if(m_surfaces.begin(), m_surfaces.end(),
                               [&](const auto& s) { return EqualNoCase(s->GetName(), label); });
  if (it == m_surfaces.end()) return false;
  // Destroys the surface and shifts the later ones down by one index.
  m_surfaces.erase(it);
  return true;
}

bool CGraphics::SetSurfaceStyle(const std::string& label, int32_t style) {
  return with(label, [&](CSurface& s) { s.m_style = style; });
}

bool CGraphics::SetSurfaceMapProperty(const std::string& label, int32_t property) {
  return with(label, [&](CSurface& s) { s.m_mapProperty = property; });
}

bool CGraphics::SwapPhase(const std::string& label) {
  return with(label, [&](CSurface& s) { s.m_phaseSwapped = !s.m_phaseSwapped; });
}

bool CGraphics::SetSurfaceIsoValue(const std::string& label, double value) {
  return with(label, [&](CSurface& s) { s.m_isoValue = value; });
}

bool CGraphics::SetSurfaceFrame(const std::string& label, int32_t frame) {
  return with(label, [&](CSurface& s) { s.m_frame = frame; });
}

std::string CGraphics::GetSurfaceLabel(int index) const {
  const CSurface* s = GetSurface(index);
  return s ? s->GetName() : std::string();
}

bool CGraphics::SetSurfaceDisplay(int index, bool show) {
  CSurface* s = GetSurface(index);
  if (s) s->m_display = show;
  return s != nullptr;
}

bool CGraphics::SetSurfaceDisplay(const std::string& label, bool show) {
  return with(label, [&](CSurface& s) { s.m_display = show; });
}

bool CGraphics::IsMinMaxDefined(const std::string& label) const {
  const CSurface* s = EntityByName(label);
  return s && s->m_userMin && s->m_userMax;
}

bool CGraphics::SetSurfaceRange(const std::string& label, const float* minimum, const float* maximum) {
  CSurface* s = EntityByName(label);
  if (!s) return false;
  s->m_userMin = minimum ? std::optional<float>(*minimum) : std::nullopt;
  s->m_userMax = maximum ? std::optional<float>(*maximum) : std::nullopt;
  return true;
}

int CGraphics::GetSurfaceRange(const std::string& label, float& minimum, float& maximum) const {
  const CSurface* s = EntityByName(label);
  // On 0 both outputs keep what the caller had in them.
  if (!s || !s->m_hasValues) return 0;
  minimum = s->m_valueMin;
  maximum = s->m_valueMax;
  return 1;
}

}  // namespace ov::davizo
