// A molecule's surfaces (its graphics list), each found by index or by its
// label.  A surface holds the request that makes it (the graphics request the
// job driver hands to the graphics program), how it is drawn (style, map
// property, phase, iso value, the slice frame), whether it is shown, the
// range of the property values it was computed with, and the range the user
// set for its colour map.
//
// Labels are compared without regard to ASCII case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/davizo/entity.h"

namespace ov::davizo {

class CSurface : public CEntity {
 public:
  CSurface(const std::string& label, const std::string& request) : CEntity(label, kKindSurface), m_request(request) {}

  std::string m_request;
  int32_t m_style = 0;
  int32_t m_mapProperty = 0;
  bool m_phaseSwapped = false;
  double m_isoValue = 0;
  int32_t m_frame = 0;  // the slice's Plane, Sphere or Cylinder
  bool m_display = true;
  std::optional<std::vector<double>> m_centre;  // given by the document for a surface of all molecules
  // The property values the surface was computed with (none before).
  bool m_hasValues = false;
  float m_valueMin = 0, m_valueMax = 0;
  // The colour map's range: an end not set follows the values.
  std::optional<float> m_userMin, m_userMax;
  // Its colour class (0, 1, 2 and others) and the own colours of classes 0
  // and 1 (0: none, the class's slot colour).
  int32_t m_colorClass = 0;
  uint32_t m_classColor[2] = {0, 0};
};

class CGraphics {
 public:
  int GetCount() const { return static_cast<int>(m_surfaces.size()); }
  // Surface `index` (from 0), or null.
  CSurface* GetSurface(int index) const;
  // The surface with that label, or null.
  CSurface* EntityByName(const std::string& label) const;
  // Appends a surface; an empty label takes "Surface%d" with the first
  // number from 1 that the list does not hold.
  CSurface* Add(const std::string& request, const std::string& label, const double* centre);
  // False when there is no such surface.
  bool DeleteGraphic(const std::string& label);
  bool SetSurfaceStyle(const std::string& label, int32_t style);
  bool SetSurfaceMapProperty(const std::string& label, int32_t property);
  bool SwapPhase(const std::string& label);
  bool SetSurfaceIsoValue(const std::string& label, double value);
  bool SetSurfaceFrame(const std::string& label, int32_t frame);
  // The label of surface `index`; empty when there is none.
  std::string GetSurfaceLabel(int index) const;
  // False when there is no such surface.
  bool SetSurfaceDisplay(int index, bool show);
  bool SetSurfaceDisplay(const std::string& label, bool show);
  // Both ends of the colour map's range are set.
  bool IsMinMaxDefined(const std::string& label) const;
  // Sets the colour map's range; a null end follows the values again.
  bool SetSurfaceRange(const std::string& label, const float* minimum, const float* maximum);
  // The range of the surface's property values: non-zero with it, 0 for a
  // surface without values or no such surface.
  int GetSurfaceRange(const std::string& label, float& minimum, float& maximum) const;
  // Bits of changes to the list (32: a range), OR-ed in.
  void SetModified(uint32_t bits) { m_modified |= bits; }
  uint32_t GetModified() const { return m_modified; }

 private:
  // `change` on the surface of that label; false when there is none.
  bool with(const std::string& label, const std::function<void(CSurface&)>& change);
  std::vector<std::unique_ptr<CSurface>> m_surfaces;
  uint32_t m_modified = 0;
};

}  // namespace ov::davizo
