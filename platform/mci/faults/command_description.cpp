/*
 * Turns a driver command into one line of text, the verb first and then the fields that are set,
 * in a fixed order. Since fault rules match on the beginning of that line, wording and order are
 * part of the contract.
 */
#include "platform/mci/faults/command_description.h"

#include <variant>

namespace platform::mci::faults {
namespace {

// A packed number is printed raw in decimal, not split into its time parts: 515 gives "#515".
std::string position(const PositionArg& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return "#" + std::to_string(std::get<uint32_t>(value));
}

}  // namespace

std::string describe(const DriverCommand& c) {
  std::string out{name_of(c.verb)};
  if (c.from) out += " from=" + position(*c.from);
  if (c.to) out += " to=" + position(*c.to);
  if (c.to_start) out += " to_start";
  if (c.to_end) out += " to_end";
  // The item goes before the track, so "status item=position" is a beginning shared by the queries
  // with and without a track.
  if (c.verb == Verb::status) out += " item=" + std::string{name_of(c.status_item)};
  if (c.track) out += " track=" + std::to_string(*c.track);
  if (c.verb == Verb::capability) out += " item=" + std::string{name_of(c.capability_item)};
  if (c.verb == Verb::info) out += " item=" + std::string{name_of(c.info_item)};
  if (c.time_format) out += " format=" + std::string{name_of(*c.time_format)};
  if (c.door_open) out += *c.door_open ? " door=open" : " door=closed";
  if (c.audio_channels) out += " audio=" + std::string{name_of(*c.audio_channels)};
  if (c.audio_on) out += *c.audio_on ? ":on" : ":off";
  if (c.volume) out += " volume=" + std::to_string(*c.volume);
  return out;
}

}  // namespace platform::mci::faults
