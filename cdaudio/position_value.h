#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <variant>

namespace cdaudio {

// A position or length: a number (milliseconds), a text (the device's msf or tmsf text), or
// empty (neither).
//
// Comparison: two texts by character code from the left, a text that starts another being the
// smaller; two numbers as numbers; empty as the empty text against a text and as 0 against a
// number (and equal to another empty). A number is smaller than any text.
class PositionValue {
 public:
  PositionValue() = default;
  PositionValue(double number) : value_(number) {}
  PositionValue(std::string text) : value_(std::move(text)) {}
  PositionValue(const char* text) : value_(std::string(text)) {}

  // The position rule: the reply's number when that number prints back as exactly the reply,
  // otherwise the reply as text.
  static PositionValue from_reply(std::string_view reply);

  bool is_empty() const { return std::holds_alternative<std::monostate>(value_); }
  bool is_number() const { return std::holds_alternative<double>(value_); }
  bool is_text() const { return std::holds_alternative<std::string>(value_); }
  // The number; 0 unless is_number().
  double number() const;
  // The text; empty unless is_text().
  const std::string& text() const;
  // The value as a device command writes it: the text itself, a number in the general form
  // (see print_number), empty as the empty text.
  std::string to_text() const;

  friend std::partial_ordering operator<=>(const PositionValue& a, const PositionValue& b);
  friend bool operator==(const PositionValue& a, const PositionValue& b) {
    return (a <=> b) == std::partial_ordering::equivalent;
  }

 private:
  std::variant<std::monostate, double, std::string> value_;
};

// A number in the general form: at most 15 significant digits, no leading zeros, no trailing zeros
// in a fraction, a period before the fraction, a minus sign only below 0; whole numbers below
// 10^15 as their plain digits. Independent of the locale.
std::string print_number(double value);

}  // namespace cdaudio
