#pragma once

#include <string_view>

#include "ui/toolkit/toolkit.h"

// The designed window: sizes in pixels at 96 dots per inch.
namespace ui::qt::design {

inline constexpr int client_width_px = 374;
inline constexpr int client_height_px = 127;

struct Rect {
  int x;
  int y;
  int width;
  int height;
};

// Fonts are bold; an empty family means the window's default font.
struct Font {
  std::string_view family;
  int pixel_size;
};

struct ButtonDesign {
  toolkit::ButtonName name;
  Rect rect;
  Font font;
  // What the button does, for its tooltip and for screen readers, which would otherwise read out
  // its caption's signs.
  std::string_view spoken_name;
};

// The designed faces, MS Sans Serif (the classic default of such forms, here 8, 12 and 9.75 pt)
// and Arial (21.75 pt), are not installed on Linux. Liberation Sans stands in for both: metric
// compatible with Arial, and narrow enough for the labels' texts to fit as designed. It is named
// directly, since a family Qt does not know costs a fontconfig substitution search at start-up.
inline constexpr std::string_view installed_face = "Liberation Sans";

// The window's own font, which the labels use.
inline constexpr Font window_font{installed_face, 11};
inline constexpr Font caption_font{installed_face, 16};
inline constexpr Font small_caption_font{installed_face, 13};
inline constexpr Font display_font{installed_face, 29};

// In tab order.
inline constexpr ButtonDesign buttons[] = {
    {.name = toolkit::ButtonName::cmdPlay,
     .rect = {208, 48, 97, 25},
     .font = caption_font,
     .spoken_name = "Play"},
    {.name = toolkit::ButtonName::cmdPause,
     .rect = {304, 48, 33, 25},
     .font = caption_font,
     .spoken_name = "Pause"},
    {.name = toolkit::ButtonName::cmdStop,
     .rect = {336, 48, 33, 25},
     .font = caption_font,
     .spoken_name = "Stop"},
    {.name = toolkit::ButtonName::cmdPrev,
     .rect = {208, 72, 33, 25},
     .font = small_caption_font,
     .spoken_name = "Previous track"},
    {.name = toolkit::ButtonName::cmdNext,
     .rect = {240, 72, 33, 25},
     .font = small_caption_font,
     .spoken_name = "Next track"},
    {.name = toolkit::ButtonName::cmdRW,
     .rect = {272, 72, 33, 25},
     .font = small_caption_font,
     .spoken_name = "Rewind (hold)"},
    {.name = toolkit::ButtonName::cmdFF,
     .rect = {304, 72, 33, 25},
     .font = small_caption_font,
     .spoken_name = "Fast forward (hold)"},
    {.name = toolkit::ButtonName::cmdEject,
     .rect = {336, 72, 33, 25},
     .font = small_caption_font,
     .spoken_name = "Eject"},
};

inline constexpr Rect play_info_rect{8, 104, 193, 17};
inline constexpr Rect track_info_rect{208, 104, 161, 17};
inline constexpr Rect display_rect{8, 48, 193, 49};
inline constexpr Rect banner_rect{0, 0, client_width_px, 41};

// For screen readers: the banner is a button that opens the about box; the display says what it
// shows in words of its own (the track and the time).
inline constexpr std::string_view banner_spoken_name = "About CD Player";
inline constexpr std::string_view banner_description = "Opens the about box";
inline constexpr std::string_view display_description = "Current track and time";

// The display's fore colour: red 0, green 128, blue 0, on black.
inline constexpr int display_green = 128;

}  // namespace ui::qt::design
