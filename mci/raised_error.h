#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace mci {

// The one failure type of the device classes: a number, the operation that raised it (empty where
// none is named) and a description.
//
// Numbers in use:
//   5      invalid argument or state; default text "Invalid procedure call or argument"
//   6      overflow: a number outside the signed 32-bit range, or 10000 + an MCI code that
//          passes it; text "Overflow"
//   13     type mismatch: a text that is no number or no boolean; text "Type mismatch"
//   380    a window handle that names no window
//   10000  + the MCI code of a failed command; 10000 alone when MCI has no text for a code
//   12345  an unexpected answer of MCI (task of a device, time format)
class RaisedError : public std::exception {
 public:
  RaisedError(std::int32_t number, std::string source, std::string description);

  std::int32_t number() const { return number_; }
  const std::string& source() const { return source_; }
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  std::int32_t number_;
  std::string source_;
  std::string description_;
};

inline constexpr std::int32_t invalid_argument_error = 5;
inline constexpr std::int32_t overflow_error = 6;
inline constexpr std::int32_t type_mismatch_error = 13;
inline constexpr std::int32_t invalid_property_value_error = 380;
inline constexpr std::int32_t mci_error_base = 10000;
inline constexpr std::int32_t unexpected_answer_error = 12345;

// Error 5 with its standard text and no source.
RaisedError invalid_argument();
// Error 6 with its standard text and no source.
RaisedError overflow();
// Error 13 with its standard text and no source.
RaisedError type_mismatch();

}  // namespace mci
