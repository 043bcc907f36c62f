#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ui::qt {

// Shows a modal message box with an OK button over `owner` (none when null) and returns once it
// is closed. `style` is a style word of ui/toolkit/toolkit.h. A `detail` that is not empty is the
// box's detailed text, which its "Show Details..." button unfolds.
int show_message_box(QWidget* owner, std::string_view text, uint32_t style,
                     std::optional<std::string_view> title, std::string_view detail = {});

}  // namespace ui::qt
