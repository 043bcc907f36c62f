#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "mci/mci_device.h"
#include "mci/testing/recording_mci_services.h"

namespace mci {

struct ChannelFixture {
  std::shared_ptr<testing::RecordingMciServices> services =
      std::make_shared<testing::RecordingMciServices>();
  MCIDevice channel{services};
};

// What an operation is expected to raise.
struct Raised {
  std::int32_t number;
  std::string source;
  std::string description;
};

inline ::testing::AssertionResult raises(const std::function<void()>& action,
                                         const Raised& expected) {
  try {
    action();
  } catch (const RaisedError& error) {
    if (error.number() == expected.number && error.source() == expected.source &&
        error.description() == expected.description) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "raised " << error.number() << " [" << error.source()
                                         << "] \"" << error.description() << "\"";
  }
  return ::testing::AssertionFailure() << "raised nothing";
}

// Table rows print as their names in test output. In the unnamed namespace so that lookup finds it
// for the rows that the test files declare there.
namespace {
template <typename Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
}  // namespace

// Bytes of a UTF-16LE text as MCI would leave them in a reply buffer, written out by hand so the
// tests do not lean on the conversion they check.
inline constexpr bool with_nul = true;
inline std::string utf16le(std::u16string text, bool nul = false) {
  if (nul) text += u'\0';
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

inline const Raised invalid_argument_raised{5, "", "Invalid procedure call or argument"};
inline const Raised type_mismatch_raised{13, "", "Type mismatch"};
inline const Raised overflow_raised{6, "", "Overflow"};

}  // namespace mci
