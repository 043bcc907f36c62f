// Reply cleaning of the MCI channel: the input is the raw bytes a device leaves in the reply
// buffer (or the error-text buffer), read through MCIDevice with the real IsTextUnicode. Two
// shapes built from the input are checked against what they must read as: 8-bit text as the
// runtime writes it (text, NUL, the buffer's padding) and UTF-16 text ending in a NUL unit.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "mci/code_page.h"
#include "mci/mci_device.h"
#include "mci/raised_error.h"
#include "mci/testing/recording_mci_services.h"

namespace {

using mci::testing::RecordingMciServices;

constexpr mci::MCIERROR failed_code = 263;  // any code: the channel asks for its text

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Whatever the buffer holds, the reply is UTF-8 text without a NUL.
void check_clean(const std::string& reply) {
  FUZZ_CHECK(reply.find('\0') == std::string::npos);
  FUZZ_CHECK(is_utf8(reply));
}

std::string send(const std::shared_ptr<RecordingMciServices>& services) {
  mci::MCIDevice device(services);
  device.Attach("cd");
  return device.SendCommand("status <ID> mode");
}

void check_raw_reply(std::string_view bytes) {
  auto services = std::make_shared<RecordingMciServices>();
  services->reply_bytes(std::string(bytes));
  check_clean(send(services));
}

void check_raw_error_text(std::string_view bytes) {
  auto services = std::make_shared<RecordingMciServices>();
  services->fail(failed_code);
  services->error_bytes(failed_code, std::string(bytes));
  try {
    send(services);
    FUZZ_CHECK(!"a failed command raises");
  } catch (const mci::RaisedError& error) {
    FUZZ_CHECK(error.number() == mci::mci_error_base + static_cast<std::int32_t>(failed_code));
    check_clean(error.description());
  }
}

// 8-bit text reads as itself. A reply opening with the bytes of the UTF-16 byte-order mark passes
// the signature test by design, so it is read as UTF-16.
void check_8bit_reply(std::string_view bytes) {
  std::string text(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
  text.resize(std::min<std::size_t>(text.size(), mci::MCIDevice::reply_buffer_bytes - 1));
  if (text.starts_with("\xFF\xFE")) return;
  auto services = std::make_shared<RecordingMciServices>();
  services->reply(text);
  FUZZ_CHECK(send(services) == mci::from_code_page(text));
}

// UTF-16 text of printable ASCII characters reads as those characters.
void check_utf16_reply(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c >= 0x20 && c <= 0x7E) text += c;
  }
  text.resize(std::min<std::size_t>(text.size(), mci::MCIDevice::reply_buffer_bytes / 2 - 1));
  if (text.empty()) return;
  std::string utf16;
  for (char c : text) utf16 += {c, '\0'};
  utf16 += {'\0', '\0'};
  auto services = std::make_shared<RecordingMciServices>();
  services->reply_bytes(utf16);
  FUZZ_CHECK(send(services) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_raw_reply(bytes);
  check_raw_error_text(bytes);
  check_8bit_reply(bytes);
  check_utf16_reply(bytes);
  return 0;
}
