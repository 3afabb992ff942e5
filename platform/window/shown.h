// Runs a function once a top-level widget is on the screen: shown, exposed
// and painted once, so a screenshot taken in it sees the widget's pixels.
#pragma once

#include <functional>

class QWidget;

namespace ov::platform::window {

void when_shown(QWidget* widget, std::function<void()> then);

}  // namespace ov::platform::window
