/*
 * Turns control enumerators into fixed texts and splits a message box style word into icon and
 * foreground. The functions keep no state, and the returned views refer to string literals, so
 * callers may hold them for as long as the program runs.
 */
#include "ui/toolkit/toolkit.h"

namespace ui::toolkit {

std::string_view name_of(ButtonName button) {
  switch (button) {
    case ButtonName::cmdPlay:
      return "cmdPlay";
    case ButtonName::cmdPause:
      return "cmdPause";
    case ButtonName::cmdStop:
      return "cmdStop";
    case ButtonName::cmdPrev:
      return "cmdPrev";
    case ButtonName::cmdNext:
      return "cmdNext";
    case ButtonName::cmdRW:
      return "cmdRW";
    case ButtonName::cmdFF:
      return "cmdFF";
    case ButtonName::cmdEject:
      return "cmdEject";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "";
}

// Everything but lblPlayInfo gets the second name, so a new enumerator needs its own branch here.
std::string_view name_of(LabelName label) {
  return label == LabelName::lblPlayInfo ? "lblPlayInfo" : "lblTrackInfo";
}

std::string_view name_of(PictureName picture) {
  return picture == PictureName::picDisplay ? "picDisplay" : "picBanner";
}

std::string_view name_of(TimerName timer) {
  return timer == TimerName::tmrUpdate ? "tmrUpdate" : "tmrMove";
}

std::string_view initial_caption_of(ButtonName button) {
  switch (button) {
    case ButtonName::cmdPlay:
      return ">";
    case ButtonName::cmdPause:
      return "||";
    case ButtonName::cmdStop:
      return "x";
    case ButtonName::cmdPrev:
      return "|<<";
    case ButtonName::cmdNext:
      return ">>|";
    case ButtonName::cmdRW:
      return "<<";
    case ButtonName::cmdFF:
      return ">>";
    case ButtonName::cmdEject:
      return "ejc";
  }
  return "";
}

std::string_view initial_caption_of(LabelName label) {
  return label == LabelName::lblPlayInfo ? "Loading cd..." : "";
}

MessageBoxStyle decode_style(uint32_t style) {
  // The icon is the second nibble: 16, 32, 48 or 64.
  constexpr uint32_t icon_mask = 0xF0;
  MessageBoxStyle decoded;
  // The icon field is compared whole, since 48 is 16 + 32 and a test of bit 16 alone would take it
  // for stop. 65552 & 0xF0 gives 16, while 0x70 matches no case and ends as none.
  switch (style & icon_mask) {
    case mb_iconstop:
      decoded.icon = MessageIcon::stop;
      break;
    case mb_iconquestion:
      decoded.icon = MessageIcon::question;
      break;
    case mb_iconexclamation:
      decoded.icon = MessageIcon::exclamation;
      break;
    case mb_iconinformation:
      decoded.icon = MessageIcon::information;
      break;
    default:
      decoded.icon = MessageIcon::none;
      break;
  }
  // This bit lies outside the icon mask, so both parts decode independently: 65600 is 65536 + 64,
  // giving information and bring.
  decoded.foreground = (style & mb_setforeground) != 0 ? Foreground::bring : Foreground::leave;
  return decoded;
}

}  // namespace ui::toolkit
