// Work storage of the two-electron class kernels, owned by the integral pass
// that calls them and passed down beside each quartet's record.
//
// Each kernel keeps its pair lists and buffers in one slot of the workspace:
// the slot's record is made on the kernel's first call and its lists grow
// with the contraction lengths, so after warm-up a call allocates nothing.
// One workspace serves one thread; two passes that run at once need two.
#pragma once

#include <array>
#include <memory>

namespace ov::kernels {

// One slot per kernel that keeps work storage.
enum class WorkSlot : int {
  // s/sp classes 1-6 (spkernels.h)
  sx0000, sx0001, sx0011, sx0101, sx0111, sx1111,  // NOLINT
  // general d classes 7-12 and 15, (dd|dd) (dkernels.h)
  sx2000, sx2100, sx2020, sx2010, sx2110, sx2011, sx2111, s2222,  // NOLINT
  // Rys kernels of classes 13, 14, 16-20 (dframe.h)
  sx2200, sx2210, sx2120, sx2211, sx2121, sx2220, sx2221,  // NOLINT
  // planar kernels (planar.h, planar_family.h)
  sy2000, sy2100, sy2200, sy2020, sy2120, sy2211, sy2121, sy2220, sy2221, sy2222,  // NOLINT
  count
};

class Workspace {
 public:
  // The work record W of slot s, made on first need.  Every call for one
  // slot must name the same W.
  template <class W>
  W& get(WorkSlot s) {
    std::unique_ptr<Part>& p = parts_[static_cast<int>(s)];
    if (!p) p = std::make_unique<Holder<W>>();
    return static_cast<Holder<W>*>(p.get())->work;
  }

 private:
  struct Part {
    virtual ~Part() = default;
  };
  template <class W>
  struct Holder final : Part {
    W work{};
  };
  std::array<std::unique_ptr<Part>, static_cast<int>(WorkSlot::count)> parts_;
};

}  // namespace ov::kernels
