#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cdaudio/mci_cd_player.h"
#include "cdaudio/testing/device_ids.h"
#include "mci/testing/recording_mci_services.h"

namespace cdaudio {

inline std::string alias_of(const MciCDPlayer* player) {
  return "CDPlayer_" + std::to_string(reinterpret_cast<std::intptr_t>(player));
}

// A player on the recording double. commands() gives what was sent after the open, with the
// alias written back as "<ID>".
struct PlayerFixture {
  std::shared_ptr<mci::testing::RecordingMciServices> services =
      std::make_shared<mci::testing::RecordingMciServices>();
  std::shared_ptr<MciCDPlayer> player = MciCDPlayer::Create(services);
  std::string alias = alias_of(player.get());

  std::vector<std::string> commands() const {
    std::vector<std::string> sent;
    const auto all = services->sent_commands();
    for (std::size_t i = 1; i < all.size(); ++i) sent.push_back(cdaudio::testing::with_ids(all[i]));
    return sent;
  }
};

inline std::string describe(const PositionValue& value) {
  if (value.is_number()) return "number " + print_number(value.number());
  if (value.is_text()) return "text \"" + value.text() + "\"";
  return "empty";
}

inline std::string describe(bool value) { return value ? "true" : "false"; }
inline std::string describe(std::int32_t value) { return std::to_string(value); }
inline std::string describe(TimeFormatCode value) {
  return "format " + std::to_string(static_cast<std::int32_t>(value));
}

// Table rows print as their names in test output. In the unnamed namespace so that lookup finds it
// for the rows that the test files declare there.
namespace {
template <typename Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
}  // namespace

}  // namespace cdaudio
