// The own colour word of a picked entity as the colour editors see it: a
// curve's or plot's colour record, a surface's class colour (classes 0 and
// 1), or the entity's own word; 0 means none (its slot's colour shows).
#pragma once

#include <cstdint>

namespace ov::davizo {
class CEntity;
class CMolecule;
}  // namespace ov::davizo

namespace ov::benchtop {

// A surface's colour class, -1 for an entity that is not a surface.
int SurfaceClass(const ov::davizo::CEntity* entity);
uint32_t GetOwnColor(const ov::davizo::CEntity* entity);
// Stores the word when it differs and marks the change (the surface's
// graphics or the molecule with 32; the molecule may be null); true when it
// changed.
bool SetOwnColor(ov::davizo::CEntity* entity, uint32_t color, ov::davizo::CMolecule* molecule);
// Every entity of the molecule's pick stack takes the colour (0 clears).
void SetStackColors(ov::davizo::CMolecule* molecule, uint32_t color);

// The colour editors' arithmetic: the percentage of a channel (0 red, 1
// green, 2 blue) of a colour word, cut to an integer; the byte of a
// percentage (x 2.55001, cut); the word's channel replaced.
int ChannelPercent(uint32_t color, int channel);
uint32_t PercentByte(int percent);
uint32_t WithChannel(uint32_t color, int channel, uint32_t byte);

}  // namespace ov::benchtop
