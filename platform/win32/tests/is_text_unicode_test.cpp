/*
 * Runs IsTextUnicode over tables of buffers and compares its verdicts. The helpers build each text
 * as 8-bit or UTF-16 bytes and surround it with what a reply buffer may hold behind it: spaces,
 * NULs, an older reply or nothing. The first table checks the overall verdict and that of the
 * statistics test alone, the second the exact set of tests that pass. Both tables feed
 * parameterized tests that take their names from the entries; calls with no usable bytes are
 * tested separately at the end.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/support/case_name.h"

#include "platform/win32/win32.h"

namespace platform::win32 {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t reply_buffer_bytes = 128;

Bytes eight_bit(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Writes the low byte first, so U+041F becomes 1F 04.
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
  // "open" becomes 4 letters, one NUL and 123 spaces. The resize would cut a longer text, so
  // replies have to stay below 128 bytes.
  text.push_back(0);
  text.resize(reply_buffer_bytes, ' ');
  return text;
}

Bytes terminated(Bytes text) {
  text.push_back(0);
  return text;
}

Bytes padded_utf16(const std::u16string& text) {
  // The added NUL is a whole unit, two zero bytes: "playing" takes 14 bytes, then 2 zeros and 112
  // spaces.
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

// GoogleTest prints a failing parameter through this function, giving the name instead of a dump
// of the bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::string case_name(const std::string& text) {
  std::string name;
  // Test names may hold only letters, digits and underscores, so "00:02:00" becomes 00_02_00. The
  // unsigned type keeps bytes from 0x80 up within the range std::isalnum accepts.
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
  // Replies in other scripts and code pages, as a device with a product name of its own gives them.
  const std::vector<std::pair<std::string, std::string>> named_replies = {
      {"latin1_umlauts",
       "\xc4rger \xfc"
       "ber \xd6l"},
      {"latin1_registered_sign", "Graveur DVD\xae"},
      {"latin1_accents",
       "Lecteur \xe0 \xe9"
       "criture"},
      {"utf8_umlaut", "\xc3\x84udio"},
      {"utf8_accents",
       "Lecteur \xc3\xa0 \xc3\xa9"
       "criture"},
      {"utf8_cyrillic", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xbe\xd0\xb4"},
      {"utf8_cyrillic_with_ascii",
       "\xd0\x92\xd0\xb8\xd1\x80\xd1\x82\xd1\x83\xd0\xb0\xd0\xbb\xd1\x8c\xd0\xbd\xd1\x8b"
       "\xd0\xb9 CD-ROM"},
      {"utf8_greek", "\xce\x9f\xce\xb4\xce\xb7\xce\xb3\xcf\x8c\xcf\x82"},
      {"utf8_chinese", "\xe8\x99\x9a\xe6\x8b\x9f\xe5\x85\x89\xe9\xa9\xb1"},
      {"utf8_japanese", "\xe4\xbb\xae\xe6\x83\xb3\xe3\x83\x89\xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x96"},
      {"utf8_korean", "\xea\xb0\x80\xec\x83\x81 \xeb\x93\x9c\xeb\x9d\xbc\xec\x9d\xb4\xeb\xb8\x8c"},
  };
  std::vector<std::pair<std::string, std::string>> all_replies;
  // These replies are named after their own text; the others bring a name, as their bytes would
  // mostly turn into underscores.
  for (const auto& reply : replies) all_replies.emplace_back(case_name(reply), reply);
  all_replies.insert(all_replies.end(), named_replies.begin(), named_replies.end());

  std::vector<TextCase> cases;
  for (const auto& [name, reply] : all_replies) {
    // "CD " is the delicate one: its space and the terminator read as the unit 0x0020, a UTF-16
    // space, which the controls test has to pass over.
    cases.push_back({name + "_padded", padded(eight_bit(reply)), false, false});
    // A one-character reply with only NULs behind it is also that character in UTF-16.
    const bool one_ascii_char = reply.size() == 1;
    // Replies of even length make an odd byte count here ("open" and its NUL are 5 bytes), which
    // is refused before any test runs.
    cases.push_back({name + "_terminated", terminated(eight_bit(reply)), one_ascii_char, false});
    // The empty reply gives no bytes and "0" a single one, both too few for a UTF-16 unit.
    cases.push_back({name + "_unterminated", eight_bit(reply), false, false});
    Bytes zero_padded = eight_bit(reply);
    zero_padded.resize(reply_buffer_bytes, 0);
    // The empty reply starts with a NUL unit, so there is no text to judge.
    cases.push_back({name + "_zero_padded", zero_padded, one_ascii_char, false});
    // Behind the terminator, what the buffer held before: another reply.
    Bytes before_older = terminated(eight_bit(reply));
    const Bytes older = eight_bit("older reply");
    before_older.insert(before_older.end(), older.begin(), older.end());
    // Two terminators can put two zero bytes among the text units: with "0" they are bytes 1 and
    // 13. The Latin rule then still fails, because the high bytes change too often.
    cases.push_back({name + "_before_older_text", padded(before_older), false, false});
  }
  const std::vector<std::u16string> utf16_texts = {u"playing", u"00:02:00", u"01:00:00:00",
                                                   u"stopped", u"milliseconds"};
  for (const auto& text : utf16_texts) {
    std::string name = "utf16_";
    for (char16_t c : text) name += std::isalnum(c) ? static_cast<char>(c) : '_';
    // "playing" has 7 zero high bytes that never change, while its low bytes change 6 times; 3 * 0
    // < 6 passes the statistics.
    cases.push_back({name + "_padded", padded_utf16(text), true, true});
    cases.push_back({name + "_unterminated", utf16le(text), true, true});
  }
  // Text without a zero byte: the statistics judge it by its form as UTF-16 and by the 8-bit
  // reply that its bytes cannot be.
  const std::vector<std::pair<std::string, std::u16string>> other_scripts = {
      {"cyrillic", u"\u041f\u0440\u0438\u0432\u043e\u0434"},
      {"cyrillic_words",
       u"\u0412\u0438\u0440\u0442\u0443\u0430\u043b\u044c\u043d\u044b\u0439 "
       u"\u043f\u0440\u0438\u0432\u043e\u0434"},
      {"greek", u"\u039f\u03b4\u03b7\u03b3\u03cc\u03c2"},
      {"chinese", u"\u865a\u62df\u5149\u9a71"},
      {"chinese_two", u"\u5149\u9a71"},
      {"japanese", u"\u4eee\u60f3\u30c9\u30e9\u30a4\u30d6"},
      {"korean", u"\ub4dc\ub77c\uc774\ube0c"},
      {"cyrillic_and_latin", u"\u041f\u0440\u0438\u0432\u043e\u0434 CD-ROM"},
  };
  for (const auto& [name, text] : other_scripts) {
    // The Cyrillic word is 12 bytes without a zero. The zeros at bytes 12 and 13, followed by
    // spaces, rule out an 8-bit reply, which has one terminator.
    cases.push_back({"utf16_" + name + "_padded", padded_utf16(text), true, true});
  }
  // Without trailing spaces the text bytes have to decide. The high bytes 0x04 of Cyrillic and
  // 0x03 of Greek are control characters, which 8-bit text does not hold.
  for (const auto& [name, text] : {other_scripts[0], other_scripts[1], other_scripts[2]}) {
    cases.push_back({"utf16_" + name + "_unterminated", utf16le(text), true, true});
    Bytes zero_padded = utf16le(text);
    zero_padded.resize(reply_buffer_bytes, 0);
    cases.push_back({"utf16_" + name + "_zero_padded", zero_padded, true, true});
  }
  cases.push_back({"utf16_with_spaces", padded_utf16(u"not ready"), true, true});
  cases.push_back(
      {"utf16_latin1_letters", padded_utf16(u"\u00c4rger \u00fcber \u00d6l"), true, true});
  // FF FE could also be two Latin-1 letters, so the statistics decline and the signature test
  // alone gives the yes.
  cases.push_back({"utf16_signature_only", utf16le(u"\uFEFF"), true, false});
  cases.push_back({"all_zero_buffer", Bytes(reply_buffer_bytes, 0), false, false});
  // The units read 0x2020, neither ASCII nor the UTF-16 space 0x0020.
  cases.push_back({"all_spaces_buffer", Bytes(reply_buffer_bytes, ' '), false, false});
  cases.push_back({"odd_length_utf16",
                   [] {
                     // 14 bytes and one more make 15, and an odd count cannot be UTF-16.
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
  // The mask goes in as the tests to run and comes back as the tests that passed, so it has to
  // agree with the return value.
  int mask = IS_TEXT_UNICODE_UNICODE_MASK;
  EXPECT_EQ(IsTextUnicode(c.bytes.data(), size, &mask) != 0, c.unicode);
  EXPECT_EQ(mask != 0, c.unicode) << "mask " << mask;
  EXPECT_EQ(mask & ~IS_TEXT_UNICODE_UNICODE_MASK, 0);

  // A fresh variable, as the call above has overwritten its mask.
  int statistics = IS_TEXT_UNICODE_STATISTICS;
  EXPECT_EQ(IsTextUnicode(c.bytes.data(), size, &statistics) != 0, c.statistics);
  EXPECT_EQ(statistics, c.statistics ? IS_TEXT_UNICODE_STATISTICS : 0);

  // A null mask runs the same four tests.
  EXPECT_EQ(IsTextUnicode(c.bytes.data(), size, nullptr) != 0, c.unicode);
}

INSTANTIATE_TEST_SUITE_P(Texts, IsTextUnicodeTest, ::testing::ValuesIn(text_cases()),
                         support::case_name);

struct MaskCase {
  std::string name;
  Bytes bytes;
  int expected_mask;  // the tests that pass when all four are selected
};

std::vector<MaskCase> mask_cases() {
  // Behind a signature, ASCII16 fails on 0xFEFF, yet the statistics pass: the high bytes change
  // once and the low bytes 7 times, and 3 * 1 < 7. In "not ready" and the tab case the first zero
  // byte belongs to unit 0, so the later space or tab counts as a control. The first zero of the
  // ideographic space is a low byte, which excludes no unit.
  return {
      {"ascii_letters", padded_utf16(u"playing"),
       IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS},
      {"ascii_with_space", padded_utf16(u"not ready"),
       IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_CONTROLS},
      {"signature_and_text", padded_utf16(u"\uFEFFplaying"),
       IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_SIGNATURE},
      // The zero byte of U+3000 reads as the end of 8-bit text.
      {"ideographic_space", padded_utf16(u"\u4E2D\u3000\u6587"), IS_TEXT_UNICODE_CONTROLS},
      {"cyrillic", padded_utf16(u"\u041f\u0440\u0438\u0432\u043e\u0434"),
       IS_TEXT_UNICODE_STATISTICS},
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
  // A case that passes all four tests would leave nothing to select.
  if (failing != 0) {
    EXPECT_EQ(IsTextUnicode(c.bytes.data(), static_cast<int>(c.bytes.size()), &failing), 0);
    EXPECT_EQ(failing, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, IsTextUnicodeMaskTest, ::testing::ValuesIn(mask_cases()),
                         support::case_name);

TEST(IsTextUnicode, NoBytesIsNoText) {
  int mask = IS_TEXT_UNICODE_UNICODE_MASK;
  EXPECT_EQ(IsTextUnicode(nullptr, 128, &mask), 0);
  // The mask is written even when the input is refused, so the caller never reads its own
  // selection back as a result.
  EXPECT_EQ(mask, 0);
  // With size 2 these bytes would pass as the letter a; the size alone makes the answer no.
  const unsigned char bytes[2] = {'a', 0};
  // The call above cleared the mask. Without setting it again, the next call would select no test
  // and return 0 for any bytes.
  mask = IS_TEXT_UNICODE_UNICODE_MASK;
  EXPECT_EQ(IsTextUnicode(bytes, 0, &mask), 0);
  EXPECT_EQ(IsTextUnicode(bytes, -2, &mask), 0);
}

}  // namespace
}  // namespace platform::win32
