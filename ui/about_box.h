#pragma once

#include <string_view>

namespace ui {

// The text of the about box: six lines joined by CR LF.
std::string_view about_text();

}  // namespace ui
