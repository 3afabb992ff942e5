/*
 * Reads and writes the colour word of a picked entity. Reading and writing both ask own_word where
 * the word is stored, so they meet the same place; where it finds none, they use the entity's
 * GetColorWord and SetColorWord. The rest is arithmetic on the word's 8-bit channels.
 */
#include "benchtop/display/own_color.h"

#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/plot.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/services.h"

namespace ov::benchtop {

namespace dz = ov::davizo;

namespace {
constexpr uint32_t kDisplayChanged = 32;

// Null sends the caller to the entity's own accessors, which also happens for a surface whose
// class is neither 0 nor 1. *surface is true only when a class colour is returned.
uint32_t* own_word(dz::CEntity* e, bool* surface) {
  *surface = false;
  if (auto* c = dynamic_cast<CCurve*>(e)) return &c->color.m_color;
  if (auto* p = dynamic_cast<CPlot*>(e)) return &p->color.m_color;
  if (auto* s = dynamic_cast<dz::CSurface*>(e)) {
    if (s->m_colorClass == 0 || s->m_colorClass == 1) {
      *surface = true;
      return &s->m_classColor[s->m_colorClass];
    }
  }
  return nullptr;
}
}  // namespace

int SurfaceClass(const dz::CEntity* e) {
  const auto* s = dynamic_cast<const dz::CSurface*>(e);
  return s ? s->m_colorClass : -1;
}

uint32_t GetOwnColor(const dz::CEntity* e) {
  if (!e) return 0;
  bool surface = false;
  if (uint32_t* w = own_word(const_cast<dz::CEntity*>(e), &surface)) return *w;
  return e->GetColorWord();
}

bool SetOwnColor(dz::CEntity* e, uint32_t color, dz::CMolecule* molecule) {
  // An equal colour returns before anything is marked as modified.
  if (!e || GetOwnColor(e) == color) return false;
  bool surface = false;
  if (uint32_t* w = own_word(e, &surface)) {
    *w = color;
  } else {
    e->SetColorWord(color);
  }
  if (molecule) {
    if (surface)
      molecule->GetGraphics().SetModified(kDisplayChanged);
    else
      molecule->SetModified(kDisplayChanged);
  }
  return true;
}

void SetStackColors(dz::CMolecule* molecule, uint32_t color) {
  if (!molecule) return;
  for (dz::CEntity* e : molecule->GetPickStack()) SetOwnColor(e, color, molecule);
}

int ChannelPercent(uint32_t color, int channel) {
  float rgb[3], set = 0;
  dz::UnpackColor(color, rgb[0], rgb[1], rgb[2], set);
  return static_cast<int>(rgb[channel] * 100.0f);
}

// 100 gives 255.001, cut to 255; 50 gives 127.5005, cut to 127.
uint32_t PercentByte(int percent) { return static_cast<uint32_t>(percent * 2.55001); }

uint32_t WithChannel(uint32_t color, int channel, uint32_t byte) {
  // Channel 1 shifts by 8: byte 0x80 put into 0x00112233 gives 0x00118033.
  const int shift = 8 * channel;
  return (color & ~(uint32_t{0xFF} << shift)) | ((byte & 0xFF) << shift);
}

}  // namespace ov::benchtop
