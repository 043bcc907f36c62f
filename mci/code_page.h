#pragma once

#include <string>
#include <string_view>

// Our texts are UTF-8. MCI takes 8-bit text in the system code page, which on this platform is
// ISO-8859-1 (Latin-1) in both directions: each byte is the character of the same code.
namespace mci {

// UTF-8 to Latin-1. A character outside Latin-1 and each byte of a broken sequence become '?'.
std::string to_code_page(std::string_view utf8);

// Latin-1 to UTF-8; every byte, NUL included, gives one character.
std::string from_code_page(std::string_view bytes);

// UTF-16 little-endian to UTF-8, two bytes to a character; a lone surrogate becomes U+FFFD and an
// odd last byte is dropped.
std::string from_utf16le(std::string_view bytes);

}  // namespace mci
