#include "cdaudio/position_value.h"

#include <charconv>
#include <system_error>

namespace cdaudio {
namespace {

constexpr int significant_digits = 15;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Step 1 of the position rule: blanks are skipped wherever they stand; a sign, digits and a
// fraction are read from the start up to the first character that cannot continue the number.
// False when the number does not fit a double.
bool read_number(std::string_view reply, double& value) {
  std::string number;
  bool at_start = true;
  bool seen_point = false;
  bool seen_digit = false;
  for (char c : reply) {
    if (is_blank(c)) continue;
    if (at_start && (c == '+' || c == '-')) {
      if (c == '-') number += c;
      at_start = false;
      continue;
    }
    at_start = false;
    if (is_digit(c)) {
      number += c;
      seen_digit = true;
    } else if (c == '.' && !seen_point) {
      number += c;
      seen_point = true;
    } else {
      break;
    }
  }
  value = 0;
  if (!seen_digit) return true;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc();
}

const std::string empty_text;

}  // namespace

std::string print_number(double value) {
  if (value == 0) value = 0;  // no minus sign for negative zero
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                          std::chars_format::general, significant_digits);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

PositionValue PositionValue::from_reply(std::string_view reply) {
  double value = 0;
  if (read_number(reply, value) && print_number(value) == reply) return PositionValue(value);
  return PositionValue(std::string(reply));
}

double PositionValue::number() const {
  const double* number = std::get_if<double>(&value_);
  return number ? *number : 0;
}

const std::string& PositionValue::text() const {
  const std::string* text = std::get_if<std::string>(&value_);
  return text ? *text : empty_text;
}

std::string PositionValue::to_text() const {
  if (is_number()) return print_number(number());
  return text();
}

std::partial_ordering operator<=>(const PositionValue& a, const PositionValue& b) {
  if (a.is_empty() && b.is_empty()) return std::partial_ordering::equivalent;
  const bool numeric = a.is_number() || b.is_number();
  const bool textual = a.is_text() || b.is_text();
  if (numeric && textual) {
    return a.is_number() ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  if (numeric) return a.number() <=> b.number();
  // std::string compares by unsigned character code; UTF-8 keeps the order of code points.
  return a.text().compare(b.text()) <=> 0;
}

}  // namespace cdaudio
