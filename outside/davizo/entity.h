// The objects of a document that carry a kind word and a name: atoms, bonds,
// surfaces, constraints, planes, curves, plots, fits.  Only what every kind
// shares lives here: the 64-bit kind word, the name and the deleted mark.
//
// Kind word: exactly one bit set.  The low half holds the main kinds (bond 1,
// atom 4, ..., plot 0x8000, plane 0x10000); the high half holds the
// sub-kinds, so a nucleotide is high 32 (bit 37) and a linear-regression fit
// high 64 (bit 38), which is the one word 0x4000000000.  Callers that speak
// of (low, high) pairs take the two halves of the same word.
#pragma once

#include <cstdint>
#include <string>

namespace ov::davizo {

inline constexpr uint64_t kKindBond = 0x1;
inline constexpr uint64_t kKindAtom = 0x4;
inline constexpr uint64_t kKindConstraint = 0x80;
inline constexpr uint64_t kKindCurve = 0x800;
inline constexpr uint64_t kKindPlot = 0x8000;
inline constexpr uint64_t kKindPlane = 0x10000;
inline constexpr uint64_t kKindRegression = uint64_t{64} << 32;  // 0x4000000000

// The low and high halves of a kind word, and the word made of them.
inline constexpr uint32_t KindLow(uint64_t kind) { return static_cast<uint32_t>(kind); }
inline constexpr uint32_t KindHigh(uint64_t kind) { return static_cast<uint32_t>(kind >> 32); }
inline constexpr uint64_t MakeKind(uint32_t low, uint32_t high) { return (uint64_t{high} << 32) | low; }
static_assert(MakeKind(0, 64) == kKindRegression && KindHigh(kKindRegression) == 64);

class CEntity {
 public:
  CEntity(const std::string& name, uint64_t kind) : m_name(name), m_kind(kind) {}
  virtual ~CEntity() = default;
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

 private:
  std::string m_name;
  uint64_t m_kind;
  bool m_deleted = false;
};

}  // namespace ov::davizo
