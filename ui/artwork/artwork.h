#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>

class QPainter;

// The player's own artwork, drawn in code.
namespace ui::artwork {

inline constexpr int banner_width_px = 260;
inline constexpr int banner_height_px = 40;

// The banner across the top of the window: 260 x 40 in 256 colours on white.
QImage banner_image();

// The compact disc with its musical note, painted into the square from the painter's origin to
// (`size`, `size`) in its current units. The window icon, the banner and the exported icon files
// all come from this one drawing; the painter's state is left as it was.
void paint_window_icon(QPainter& painter, double size);
// A compact disc with a musical note, `size_px` square (drawn for 16, 32 and 48).
QImage window_icon_image(int size_px);
// The window icon with its 16, 32 and 48 pixel images.
QIcon window_icon();

// An information sign in a speech bubble, `size_px` square (drawn for 16 and 32).
QImage banner_pointer_image(int size_px);
// The pointer over the banner; its hot spot is the tip of the bubble's tail.
QCursor banner_cursor();

}  // namespace ui::artwork
