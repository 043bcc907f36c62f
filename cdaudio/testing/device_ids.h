#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace cdaudio::testing {

// `command` with each player's own alias ("CDPlayer_" and the instance's address) written as
// "<ID>", so that the commands a test expects need not know where an instance lives.
inline std::string with_ids(std::string command) {
  constexpr std::string_view prefix = "CDPlayer_";
  constexpr std::string_view id = "<ID>";
  for (auto at = command.find(prefix); at != std::string::npos; at = command.find(prefix, at)) {
    auto end = at + prefix.size();
    if (end < command.size() && command[end] == '-') ++end;
    const auto digits = end;
    while (end < command.size() && std::isdigit(static_cast<unsigned char>(command[end]))) ++end;
    if (end == digits) {
      at += prefix.size();
      continue;
    }
    command.replace(at, end - at, id);
    at += id.size();
  }
  return command;
}

}  // namespace cdaudio::testing
