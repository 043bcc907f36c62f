// The command-string parser of the MCI runtime: tokenizer, command table and typed arguments, then
// the positions a command carries as the cdaudio driver reads them in each time format, then the
// whole of mciSendStringA on a runtime whose cdaudio driver finds no drive (so nothing ever opens
// and every input starts from the same state). The input is the command text up to its first NUL;
// the byte after the NUL, when there is one, is the size of the reply buffer. The first four bytes
// also serve as the packed position of a command message.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/mci/command_parser.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"
#include "platform/mci/drivers/cdaudio/positions.h"
#include "platform/mci/mci.h"
#include "platform/mci/request.h"
#include "platform/mci/testing/runtime_testing.h"
#include "platform/mci/tokenizer.h"

namespace {

namespace mci = platform::mci;
namespace disc = platform::disc;
using mci::TimeFormat;

constexpr std::array time_formats{TimeFormat::milliseconds, TimeFormat::msf, TimeFormat::tmsf};

// Two audio tracks and a data track, the first at 00:02:00.
const disc::TableOfContents& test_disc() {
  static const disc::TableOfContents toc{
      .tracks = {{.number = 1, .start = 150, .length = 3000, .audio = true},
                 {.number = 2, .start = 3150, .length = 4500, .audio = true},
                 {.number = 3, .start = 7650, .length = 750, .audio = false}},
      .leadout = 8400};
  return toc;
}

// Every error the parser answers has a text of its own.
void check_error_has_text(mci::MCIERROR error) {
  if (error == 0) return;
  std::array<char, 128> text{};
  FUZZ_CHECK(mci::mciGetErrorStringA(error, text.data(), text.size()) != 0);
  FUZZ_CHECK(text[0] != '\0');
}

// Written back with every quoted token in quotes, the tokens read the same.
void check_tokens_round_trip(const std::vector<mci::Token>& tokens) {
  std::string again;
  for (const mci::Token& token : tokens) {
    if (!again.empty()) again += ' ';
    if (!token.quoted) {
      again += token.text;
      continue;
    }
    again += '"';
    for (char c : token.text) again += c == '"' ? std::string("\"\"") : std::string(1, c);
    again += '"';
  }
  std::vector<mci::Token> reread;
  FUZZ_CHECK(mci::tokenize(again, reread) == 0);
  FUZZ_CHECK(reread.size() == tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    FUZZ_CHECK(reread[i].text == tokens[i].text);
    FUZZ_CHECK(reread[i].quoted == tokens[i].quoted);
  }
}

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// A position the driver accepts, written back in the same format, names the same address. For
// ms, a text past the driver's limit may be refused (a packed ms number reaches further).
void check_position(const mci::PositionArg& position, TimeFormat format) {
  const disc::TableOfContents& toc = test_disc();
  int32_t address = -1;
  const mci::MCIERROR error = mci::cdaudio::parse_position(position, format, toc, address);
  check_error_has_text(error);
  if (error != 0) return;
  FUZZ_CHECK(address >= 0);
  const std::string text = mci::cdaudio::format_position(address, format, toc);
  int32_t again = -1;
  const mci::MCIERROR reread = mci::cdaudio::parse_position(text, format, toc, again);
  if (format == TimeFormat::milliseconds && std::holds_alternative<uint32_t>(position) &&
      reread != 0) {
    return;
  }
  FUZZ_CHECK(reread == 0);
  FUZZ_CHECK(again == address);
}

void install_driver_without_drives() {
  static const bool installed = [] {
    mci::cdaudio::Backends backends;
    backends.open_source = [](const std::string&) {
      return mci::cdaudio::SourceFailure{mci::MCIERR_DEVICE_NOT_INSTALLED, ""};
    };
    mci::install_driver("cdaudio", mci::cdaudio::make_driver(std::move(backends)));
    return true;
  }();
  (void)installed;
}

// The runtime answers a parse error as the parser does, and whatever it answers fits the buffer:
// NUL-terminated within `reply_size` bytes, which is exactly what is allocated so that a write
// past it is caught.
void check_send(std::string_view command, mci::MCIERROR parse_error, std::size_t reply_size) {
  install_driver_without_drives();
  const std::string text(command);
  std::vector<char> reply(reply_size, '#');
  const mci::MCIERROR error =
      mci::mciSendStringA(text.c_str(), reply.empty() ? nullptr : reply.data(),
                          static_cast<mci::UINT>(reply.size()), 0);
  check_error_has_text(error);
  if (parse_error != 0) FUZZ_CHECK(error == parse_error);
  if (reply.empty()) return;
  FUZZ_CHECK(std::find(reply.begin(), reply.end(), '\0') != reply.end());
  // A failed command leaves the empty text.
  if (error != 0) FUZZ_CHECK(reply.front() == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t end = std::min(bytes.find('\0'), bytes.size());
  const std::string_view command = bytes.substr(0, end);
  const std::size_t reply_size =
      end + 1 < bytes.size() ? static_cast<unsigned char>(bytes[end + 1]) : 128;

  std::vector<mci::Token> tokens;
  const mci::MCIERROR token_error = mci::tokenize(command, tokens);
  check_error_has_text(token_error);
  if (token_error == 0) check_tokens_round_trip(tokens);

  mci::Request request;
  const mci::MCIERROR error = mci::parse_command_string(command, request);
  check_error_has_text(error);
  if (token_error != 0) FUZZ_CHECK(error == token_error);

  // Keywords and command names are case-insensitive, and no value changes what a parse answers.
  mci::Request upper_request;
  FUZZ_CHECK(mci::parse_command_string(ascii_upper(command), upper_request) == error);

  if (error == 0) {
    for (const auto& position : {request.command.from, request.command.to}) {
      if (!position) continue;
      for (const TimeFormat format : time_formats) check_position(*position, format);
    }
  }

  check_send(command, error, reply_size);

  uint32_t packed = 0;
  if (size > 0) std::memcpy(&packed, data, std::min(size, sizeof packed));
  for (const TimeFormat format : time_formats) check_position(mci::PositionArg{packed}, format);
  return 0;
}
