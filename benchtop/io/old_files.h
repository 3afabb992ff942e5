// The view fit of a scene list (old_files.cpp), apart from the window so that
// it can be checked on its own.
#pragma once

namespace ov::benchtop {

// The zoom that brings the widened scene bounds x and y (min, max) inside the
// orthographic box (left, right, bottom, top), times 0.9: 1 while they fit,
// else the smallest ratio of a box side to the bound that passes it.
double FitSceneZoom(const double x[2], const double y[2], double left, double right, double bottom, double top);

}  // namespace ov::benchtop
