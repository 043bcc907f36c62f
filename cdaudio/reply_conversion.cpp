/*
 * Turns device replies into booleans and 32-bit integers, leaving number parsing and its errors to
 * mci::to_int32.
 */
#include "cdaudio/reply_conversion.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "mci/decimal_text.h"

namespace cdaudio {
namespace {

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// `word` must be lower case, since only `text` is folded: "TRUE" matches "true", never "True".
bool equals_ignoring_case(std::string_view text, std::string_view word) {
  return std::equal(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

bool reply_to_bool(std::string_view reply) {
  const std::string_view word = trim_blanks(reply);
  if (equals_ignoring_case(word, "true")) return true;
  if (equals_ignoring_case(word, "false")) return false;
  // Gets the untrimmed reply; "-1" gives true, "0" false, and "maybe" raises a type mismatch.
  return mci::to_int32(reply) != 0;
}

std::int32_t reply_to_int32(std::string_view reply) {
  return mci::to_int32(reply, mci::Fraction::rounded_half_even);
}

}  // namespace cdaudio
