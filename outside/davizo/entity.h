// The objects of a document that carry a kind word and a name: atoms, bonds,
// surfaces, constraints, planes, curves, plots, fits.  What every kind
// shares lives here: the 64-bit kind word, the name, the deleted and
// selected marks, an own colour word, the serial index that card references
// use, the child and parent lists, and the pick handle.
//
// Kind word: exactly one bit set.  The low half holds the main kinds (bond 1,
// atom 4, ..., plot 0x8000, plane 0x10000); the high half holds the
// sub-kinds, so a nucleotide is high 32 (bit 37) and a linear-regression fit
// high 64 (bit 38), which is the one word 0x4000000000.  Callers that speak
// of (low, high) pairs take the two halves of the same word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/davizo/handles.h"

namespace ov::davizo {

inline constexpr uint64_t kKindBond = 0x1;
inline constexpr uint64_t kKindAtom = 0x4;
inline constexpr uint64_t kKindSurface = 0x8;
inline constexpr uint64_t kKindSlice = 0x10;
inline constexpr uint64_t kKindPoint = 0x20;
inline constexpr uint64_t kKindConstraint = 0x80;  // the distance kind; 0x100 and 0x200 the angular ones
inline constexpr uint64_t kKindReaction = 0x200000;
inline constexpr uint64_t kKindGroup = 0x800000;
inline constexpr uint64_t kKindRing = 0x4000000;
inline constexpr uint64_t kKindPeptide = 0x8000000;
inline constexpr uint64_t kKindNucleotide = uint64_t{32} << 32;
inline constexpr uint64_t kKindCurve = 0x800;
inline constexpr uint64_t kKindPlot = 0x8000;
inline constexpr uint64_t kKindPlane = 0x10000;
inline constexpr uint64_t kKindRegression = uint64_t{64} << 32;  // 0x4000000000
inline constexpr uint64_t kAllKinds = ~uint64_t{0};

// The low and high halves of a kind word, and the word made of them.
inline constexpr uint32_t KindLow(uint64_t kind) { return static_cast<uint32_t>(kind); }
inline constexpr uint32_t KindHigh(uint64_t kind) { return static_cast<uint32_t>(kind >> 32); }
inline constexpr uint64_t MakeKind(uint32_t low, uint32_t high) { return (uint64_t{high} << 32) | low; }
static_assert(MakeKind(0, 64) == kKindRegression && KindHigh(kKindRegression) == 64);

class CEntity {
 public:
  CEntity(const std::string& name, uint64_t kind) : m_name(name), m_kind(kind), m_handle(this, HandleKind::Entity) {}
  // Leaves the child lists of its parents and the parent lists of its
  // children: nobody keeps a pointer to a dead entity.
  virtual ~CEntity();
  CEntity(const CEntity&) = delete;
  CEntity& operator=(const CEntity&) = delete;

  uint64_t GetKind() const { return m_kind; }
  void SetKind(uint64_t kind) { m_kind = kind; }
  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  // Marked when the entity is deleted from the scene; its owner destroys it
  // later.
  bool IsDeleted() const { return m_deleted; }
  void SetDeleted(bool deleted) { m_deleted = deleted; }
  bool IsSelected() const { return m_selected; }
  void SetSelected(bool selected) { m_selected = selected; }
  // The entity's own colour word (red in the lowest byte, 0xFF on top when
  // set); 0: it has none and is drawn in the colour of its kind.
  uint32_t GetColorWord() const { return m_colorWord; }
  void SetColorWord(uint32_t color) { m_colorWord = color; }
  // The number card references give it (curves are numbered by their
  // document before they are written).
  // The entity's own model style (display-mask bits of the model-style
  // group); 0: it is drawn in its molecule's style.
  uint64_t GetModelWord() const { return m_modelWord; }
  void SetModelWord(uint64_t model) { m_modelWord = model; }
  int32_t GetSerial() const { return m_serial; }
  void SetSerial(int32_t serial) { m_serial = serial; }

  // Appends the child to this entity's children and this entity to the
  // child's parents (neither list owns).
  virtual void ChildAttach(CEntity* child);
  // Undoes ChildAttach; nothing when the child is not one.
  void ChildDetach(CEntity* child);
  const std::vector<CEntity*>& GetChildren() const { return m_children; }
  const std::vector<CEntity*>& GetParents() const { return m_parents; }
  // The first parent (the plot of a curve), or null.
  CEntity* GetA() const { return m_parents.empty() ? nullptr : m_parents.front(); }

  // Deletes the entity from the scene: it is marked deleted and appended to
  // `deleted`, and so is every child whose parents are all deleted then (a
  // plot takes its curves along, a curve leaves its plot standing).
  virtual void Delete(std::vector<CEntity*>& deleted);

  // The name the scene pushes for it.
  uint32_t GetHandle() const { return m_handle.Get(); }

 private:
  std::string m_name;
  uint64_t m_kind;
  bool m_deleted = false;
  bool m_selected = false;
  uint32_t m_colorWord = 0;
  uint64_t m_modelWord = 0;
  int32_t m_serial = 0;
  std::vector<CEntity*> m_children;
  std::vector<CEntity*> m_parents;
  PickHandle m_handle;
};

// The entity of a pick handle, or null.
inline CEntity* EntityOfHandle(uint32_t handle) {
  return static_cast<CEntity*>(LookupHandle(handle, HandleKind::Entity));
}

}  // namespace ov::davizo
