#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace platform::win32 {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t reply_buffer_bytes = 128;

Bytes eight_bit(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes utf16le(const std::u16string& text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  }
  return bytes;
}

// What MCI leaves in the channel's buffer: the reply, its NUL, the rest of the 128 spaces.
Bytes padded(Bytes text) {
  text.push_back(0);
  text.resize(reply_buffer_bytes, ' ');
  return text;
}

Bytes terminated(Bytes text) {
  text.push_back(0);
  return text;
}

Bytes padded_utf16(const std::u16string& text) {
  Bytes bytes = utf16le(text + u'\0');
  bytes.resize(reply_buffer_bytes, ' ');
  return bytes;
}

struct TextCase {
  std::string name;
  Bytes bytes;
  bool unicode;     // the verdict with mask 15
  bool statistics;  // the verdict of the statistics test alone
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::string case_name(const std::string& text) {
  std::string name;
  for (unsigned char c : text) name += std::isalnum(c) ? static_cast<char>(c) : '_';
  return name.empty() ? "empty" : name;
}

std::vector<TextCase> text_cases() {
  const std::vector<std::string> replies = {"open",
                                            "true",
                                            "false",
                                            "tmsf",
                                            "msf",
                                            "milliseconds",
                                            "00:02:00",
                                            "01:00:00:00",
                                            "2000",
                                            "stopped",
                                            "playing",
                                            "not ready",
                                            "audio",
                                            "other",
                                            "seeking",
                                            "paused",
                                            "0",
                                            "5",
                                            "",
                                            "Virtual CD-ROM drive",
                                            "MCI CD Audio Driver ",
                                            "CD ",
                                            "0123456789012",
                                            "2a0b5c11",
                                            "tab\tat end\t",
                                            "line\r\n",
                                            "\xc4udio"};
  std::vector<TextCase> cases;
  for (const auto& reply : replies) {
    const std::string name = case_name(reply);
    cases.push_back({name + "_padded", padded(eight_bit(reply)), false, false});
    // A one-character reply with only its NUL is also that character in UTF-16.
    const bool one_ascii_char = reply.size() == 1;
    cases.push_back({name + "_terminated", terminated(eight_bit(reply)), one_ascii_char, false});
    cases.push_back({name + "_unterminated", eight_bit(reply), false, false});
  }
  const std::vector<std::u16string> utf16_texts = {u"playing", u"00:02:00", u"01:00:00:00",
                                                   u"stopped", u"milliseconds"};
  for (const auto& text : utf16_texts) {
    std::string name = "utf16_";
    for (char16_t c : text) name += std::isalnum(c) ? static_cast<char>(c) : '_';
    cases.push_back({name + "_padded", padded_utf16(text), true, true});
    cases.push_back({name + "_unterminated", utf16le(text), true, true});
  }
  cases.push_back({"utf16_with_spaces", padded_utf16(u"not ready"), true, true});
  cases.push_back(
      {"utf16_latin1_letters", padded_utf16(u"\u00c4rger \u00fcber \u00d6l"), true, true});
  cases.push_back({"utf16_signature_only", utf16le(u"\uFEFF"), true, false});
  cases.push_back({"all_zero_buffer", Bytes(reply_buffer_bytes, 0), false, false});
  cases.push_back({"all_spaces_buffer", Bytes(reply_buffer_bytes, ' '), false, false});
  cases.push_back({"odd_length_utf16",
                   [] {
                     Bytes b = utf16le(u"playing");
                     b.push_back(0);
                     return b;
                   }(),
                   false, false});
  return cases;
}

class IsTextUnicodeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(IsTextUnicodeTest, VerdictWithMask15AndStatisticsAlone) {
  const auto& c = GetParam();
  const int size = static_cast<int>(c.bytes.size());
  int mask = IS_TEXT_UNICODE_UNICODE_MASK;
  EXPECT_EQ(IsTextUnicode(c.bytes.data(), size, &mask) != 0, c.unicode);
  EXPECT_EQ(mask != 0, c.unicode) << "mask " << mask;
  EXPECT_EQ(mask & ~IS_TEXT_UNICODE_UNICODE_MASK, 0);

  int statistics = IS_TEXT_UNICODE_STATISTICS;
  EXPECT_EQ(IsTextUnicode(c.bytes.data(), size, &statistics) != 0, c.statistics);
  EXPECT_EQ(statistics, c.statistics ? IS_TEXT_UNICODE_STATISTICS : 0);

  // A null mask runs the same four tests.
  EXPECT_EQ(IsTextUnicode(c.bytes.data(), size, nullptr) != 0, c.unicode);
}

INSTANTIATE_TEST_SUITE_P(Texts, IsTextUnicodeTest, ::testing::ValuesIn(text_cases()),
                         [](const auto& info) { return info.param.name; });

struct MaskCase {
  std::string name;
  Bytes bytes;
  int expected_mask;  // the tests that pass when all four are selected
};

std::vector<MaskCase> mask_cases() {
  return {
      {"ascii_letters", padded_utf16(u"playing"),
       IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS},
      {"ascii_with_space", padded_utf16(u"not ready"),
       IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_CONTROLS},
      {"signature_and_text", padded_utf16(u"\uFEFFplaying"),
       IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_SIGNATURE},
      {"ideographic_space", padded_utf16(u"\u4E2D\u3000\u6587"), IS_TEXT_UNICODE_CONTROLS},
      {"inner_tab", utf16le(u"x\ty"),
       IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_CONTROLS},
  };
}

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class IsTextUnicodeMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(IsTextUnicodeMaskTest, ReportsEachPassingTest) {
  const auto& c = GetParam();
  int mask = IS_TEXT_UNICODE_UNICODE_MASK;
  EXPECT_NE(IsTextUnicode(c.bytes.data(), static_cast<int>(c.bytes.size()), &mask), 0);
  EXPECT_EQ(mask, c.expected_mask);
  // Selecting only the tests that fail gives no.
  int failing = IS_TEXT_UNICODE_UNICODE_MASK & ~c.expected_mask;
  if (failing != 0) {
    EXPECT_EQ(IsTextUnicode(c.bytes.data(), static_cast<int>(c.bytes.size()), &failing), 0);
    EXPECT_EQ(failing, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, IsTextUnicodeMaskTest, ::testing::ValuesIn(mask_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(IsTextUnicode, NoBytesIsNoText) {
  int mask = IS_TEXT_UNICODE_UNICODE_MASK;
  EXPECT_EQ(IsTextUnicode(nullptr, 128, &mask), 0);
  EXPECT_EQ(mask, 0);
  const unsigned char bytes[2] = {'a', 0};
  mask = IS_TEXT_UNICODE_UNICODE_MASK;
  EXPECT_EQ(IsTextUnicode(bytes, 0, &mask), 0);
  EXPECT_EQ(IsTextUnicode(bytes, -2, &mask), 0);
}

}  // namespace
}  // namespace platform::win32
