#pragma once

#include <string>

namespace ui::testing {

// Why the virtual display or its window manager could not start; empty when both run and the
// test program's QApplication is on that display.
const std::string& desktop_skip_reason();

}  // namespace ui::testing
