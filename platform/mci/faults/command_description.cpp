#include "platform/mci/faults/command_description.h"

#include <array>
#include <cstddef>
#include <variant>

namespace platform::mci::faults {
namespace {

constexpr std::array verbs{"open",   "close",  "play", "seek", "stop",      "pause",
                           "resume", "status", "set",  "info", "capability"};
constexpr std::array status_items{
    "current_track", "length", "media_present",  "mode",        "number_of_tracks",
    "position",      "ready",  "start_position", "time_format", "type_track"};
constexpr std::array capability_items{"can_eject", "can_play",        "can_record",
                                      "can_save",  "compound_device", "device_type",
                                      "has_audio", "has_video",       "uses_files"};
constexpr std::array info_items{"product", "identity", "upc"};
constexpr std::array time_formats{"milliseconds", "msf", "tmsf"};
constexpr std::array channels{"all", "left", "right"};

template <typename Enum, std::size_t n>
std::string name(const std::array<const char*, n>& names, Enum value) {
  return names.at(static_cast<std::size_t>(value));
}

std::string position(const PositionArg& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return "#" + std::to_string(std::get<uint32_t>(value));
}

}  // namespace

std::string describe(const DriverCommand& c) {
  std::string out = name(verbs, c.verb);
  if (c.from) out += " from=" + position(*c.from);
  if (c.to) out += " to=" + position(*c.to);
  if (c.to_start) out += " to_start";
  if (c.to_end) out += " to_end";
  if (c.verb == Verb::status) out += " item=" + name(status_items, c.status_item);
  if (c.track) out += " track=" + std::to_string(*c.track);
  if (c.verb == Verb::capability) out += " item=" + name(capability_items, c.capability_item);
  if (c.verb == Verb::info) out += " item=" + name(info_items, c.info_item);
  if (c.time_format) out += " format=" + name(time_formats, *c.time_format);
  if (c.door_open) out += *c.door_open ? " door=open" : " door=closed";
  if (c.audio_channels) out += " audio=" + name(channels, *c.audio_channels);
  if (c.audio_on) out += *c.audio_on ? ":on" : ":off";
  return out;
}

}  // namespace platform::mci::faults
