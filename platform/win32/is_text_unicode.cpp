#include "platform/win32/win32.h"

#include <algorithm>

// The four Unicode tests, read as UTF-16 little-endian, as the flags of the tests are documented.
// The callers hand us fixed-size reply buffers that usually hold 8-bit text: the reply, one NUL,
// and the buffer's leftover padding (all spaces or all NULs). The tests are written so that such a
// buffer never passes, except a one-character reply whose UTF-16 reading is that same character:
// - the text is the units before the first NUL unit; what follows it is padding;
// - 8-bit text has no zero byte before its terminator, so at most one zero byte falls among the
//   text units, while UTF-16 text of two or more Latin characters has one in every unit.
namespace platform::win32 {
namespace {

// The statistics test looks at this much of the text, as its documented counterpart does.
constexpr int statistics_window_bytes = 256;

class Utf16View {
 public:
  Utf16View(const unsigned char* bytes, int size) : bytes_(bytes), units_(size / 2) {
    text_units_ = units_;
    for (int i = 0; i < units_; ++i) {
      if (unit(i) == 0) {
        text_units_ = i;
        break;
      }
    }
  }

  uint16_t unit(int i) const {
    return static_cast<uint16_t>(bytes_[2 * i] | bytes_[2 * i + 1] << 8);
  }
  unsigned char low(int i) const { return bytes_[2 * i]; }
  unsigned char high(int i) const { return bytes_[2 * i + 1]; }
  int units() const { return units_; }
  // The units in front of the first NUL unit (all units when there is none).
  int text_units() const { return text_units_; }

 private:
  const unsigned char* bytes_;
  int units_;
  int text_units_;
};

// Zero-extended 7-bit characters only.
bool passes_ascii16(const Utf16View& text) {
  if (text.text_units() == 0) return false;
  for (int i = 0; i < text.text_units(); ++i) {
    const uint16_t unit = text.unit(i);
    if (unit < 0x01 || unit > 0x7F) return false;
  }
  return true;
}

// Latin text in UTF-16 keeps its high bytes nearly constant (mostly zero) while its low bytes
// vary: we ask for the high bytes to change less than a third as often as the low bytes, and for
// at least two zero bytes among the text units, which no NUL-terminated 8-bit text has.
bool looks_like_latin_utf16(const Utf16View& text, int units) {
  if (units < 2) return false;
  int zero_bytes = 0;
  int low_changes = 0;
  int high_changes = 0;
  for (int i = 0; i < units; ++i) {
    zero_bytes += (text.low(i) == 0) + (text.high(i) == 0);
    if (i == 0) continue;
    low_changes += text.low(i) != text.low(i - 1);
    high_changes += text.high(i) != text.high(i - 1);
  }
  return zero_bytes >= 2 && 3 * high_changes < low_changes;
}

bool is_c0_control(unsigned value) {
  return value < 0x20 && value != '\t' && value != '\n' && value != '\r';
}

// Characters that text does not hold: controls other than tab and line ends, unpaired surrogates
// and the two non-characters at the end of the plane.
bool is_well_formed_utf16(const Utf16View& text, int units) {
  if (units < 1) return false;
  for (int i = 0; i < units; ++i) {
    const uint16_t unit = text.unit(i);
    if (is_c0_control(unit) || (unit >= 0x7F && unit <= 0x9F) || unit == 0xFFFE || unit == 0xFFFF) {
      return false;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units || text.unit(i + 1) < 0xDC00 || text.unit(i + 1) > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

bool is_valid_utf8(const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    std::size_t length = 0;
    uint32_t lowest = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      lowest = 0x10000;
    } else {
      return false;
    }
    if (size - i < length) return false;
    uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      code = code << 6 | (bytes[i + k] & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// 8-bit text as replies hold it: ASCII, Latin-1 or UTF-8, so no controls besides tab and line
// ends, and no bytes 0x80 to 0x9F outside UTF-8, as Latin-1 has no characters there.
bool could_be_8_bit_text(const unsigned char* bytes, std::size_t size) {
  bool upper_controls = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (is_c0_control(bytes[i]) || bytes[i] == 0x7F) return false;
    upper_controls = upper_controls || (bytes[i] >= 0x80 && bytes[i] <= 0x9F);
  }
  return !upper_controls || is_valid_utf8(bytes, size);
}

// Whether the bytes could be an 8-bit reply as MCI leaves it in a buffer: the text, one zero byte
// and the rest of the buffer. Followed by the buffer's spaces, as the channel fills its buffers
// with, any text is such a reply. Two zero bytes at an even offset, a UTF-16 NUL, followed by
// those spaces are none: an 8-bit reply has one terminator. Otherwise the text itself decides.
bool could_be_8_bit_reply(const unsigned char* bytes, int size) {
  const auto* end = bytes + size;
  const auto* terminator = std::find(bytes, end, 0);
  const auto text_size = static_cast<std::size_t>(terminator - bytes);
  auto spaces_from = [end](const unsigned char* from) {
    return std::all_of(from, end, [](unsigned char b) { return b == ' '; });
  };
  if (terminator != end) {
    if (spaces_from(terminator + 1)) return true;
    if (text_size % 2 == 0 && terminator + 1 != end && terminator[1] == 0 &&
        terminator + 2 != end && spaces_from(terminator + 2)) {
      return false;
    }
  }
  return could_be_8_bit_text(bytes, text_size);
}

// Statistics: Latin text with its zero high bytes, or well-formed UTF-16 text of any script whose
// bytes cannot be the 8-bit reply they would otherwise be. The second rule takes Cyrillic, Greek or
// CJK text, which has no zero byte, as UTF-16; a buffer that holds a plausible 8-bit reply never
// passes it, so the cleaning of an 8-bit reply never garbles it.
bool passes_statistics(const Utf16View& text, const unsigned char* bytes, int size) {
  const int units = std::min(text.text_units(), statistics_window_bytes / 2);
  if (looks_like_latin_utf16(text, units)) return true;
  return is_well_formed_utf16(text, units) && !could_be_8_bit_reply(bytes, size);
}

bool is_control_unit(uint16_t unit) {
  return unit == 0x000D || unit == 0x000A || unit == 0x0020 || unit == 0x3000 || unit == 0x0009;
}

// A UTF-16 control character (CR, LF, space, ideographic space, tab). A unit whose high byte is the
// buffer's first zero byte does not count: in 8-bit text that byte is the terminator, and "x \0"
// would otherwise read as a UTF-16 space.
bool passes_controls(const Utf16View& text, const unsigned char* bytes, int size) {
  const auto first_zero = std::find(bytes, bytes + size, 0) - bytes;
  const int zero_unit = first_zero % 2 == 1 ? static_cast<int>(first_zero / 2) : -1;
  for (int i = 0; i < text.text_units(); ++i) {
    if (i != zero_unit && is_control_unit(text.unit(i))) return true;
  }
  return false;
}

bool passes_signature(const Utf16View& text) { return text.units() > 0 && text.unit(0) == 0xFEFF; }

}  // namespace

BOOL IsTextUnicode(const void* bytes, int size, int* mask) {
  const int selected = mask ? *mask : IS_TEXT_UNICODE_UNICODE_MASK;
  int passed = 0;
  // An odd byte count cannot be UTF-16.
  if (bytes != nullptr && size >= 2 && size % 2 == 0) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    const Utf16View text(data, size);
    if ((selected & IS_TEXT_UNICODE_ASCII16) && passes_ascii16(text)) {
      passed |= IS_TEXT_UNICODE_ASCII16;
    }
    if ((selected & IS_TEXT_UNICODE_STATISTICS) && passes_statistics(text, data, size)) {
      passed |= IS_TEXT_UNICODE_STATISTICS;
    }
    if ((selected & IS_TEXT_UNICODE_CONTROLS) && passes_controls(text, data, size)) {
      passed |= IS_TEXT_UNICODE_CONTROLS;
    }
    if ((selected & IS_TEXT_UNICODE_SIGNATURE) && passes_signature(text)) {
      passed |= IS_TEXT_UNICODE_SIGNATURE;
    }
  }
  if (mask) *mask = passed;
  return passed != 0 ? 1 : 0;
}

}  // namespace platform::win32
