// The internal consistency failures of the scattered-data routines.  They
// are thrown, never ended on: the interpolator runs inside the plot drawing
// of the main window, where ending the program would lose unsaved documents.
// CScatterInterpolator::SetPoints and ::EvaluateGrid catch them and leave
// the code in their status field.
//
// Codes: 706, 707, 710 inconsistent region lines during the polygon walk;
// 712, 713 a broken cell walk during an insertion; 715 a site 0 passed to
// BisectorCrossing; 732, 733 a broken cell walk during a trace; 734 a
// non-positive capacity, line count or node count; 735, 736 status 7 or 8
// from an insertion; 737, 740 status 4 or 8 when re-centring; 742 a site 0
// in SiteOffset; 766 a failed gradient fit; 767 a site 0 in a record met by
// the fit; 770 a site count that differs from the coordinate step's.
#pragma once

#include <stdexcept>
#include <string>

namespace ov::benchtop {

class ScatterStop : public std::runtime_error {
 public:
  explicit ScatterStop(int code)
      : std::runtime_error("scattered-data interpolation stopped with code " + std::to_string(code)), m_code(code) {}
  int code() const { return m_code; }

 private:
  int m_code;
};

}  // namespace ov::benchtop
