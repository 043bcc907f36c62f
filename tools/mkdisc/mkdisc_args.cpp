/*
 * Turns the argument strings into a checked image description or one error message. A single pass
 * applies the options as they come and sets the other arguments aside; the first of those is then
 * taken as the output path and the rest as track lengths. Lengths become sector counts through the
 * small number readers at the top. Rules that concern the image as a whole are left to
 * check_image_description, which runs last, when options and tracks are both known.
 */
#include "tools/mkdisc/mkdisc_args.h"

#include <charconv>
#include <cmath>

#include "platform/disc/disc_source.h"
#include "platform/disc/writer/patterns.h"

namespace tools::mkdisc {
namespace {

using platform::disc::frames_per_second;

// Accepts the text only if from_chars consumes it to the end, so "20x" fails, as do an empty text
// and a value too big for int64_t. from_chars reads a minus sign, hence the test for negative
// values.
std::optional<int64_t> whole_number(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < 0) {
    return std::nullopt;
  }
  return value;
}

// Reads the digits on both sides of the dot as whole numbers and scales the second by its digit
// count, so that leading zeros count: "2.05" gives 2 + 5/100. Both sides need digits, so "2." and
// ".5" are refused.
std::optional<double> seconds(std::string_view text) {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) {
    const auto whole = whole_number(text);
    return whole ? std::optional<double>(static_cast<double>(*whole)) : std::nullopt;
  }
  const auto whole = whole_number(text.substr(0, dot));
  const std::string_view decimals = text.substr(dot + 1);
  const auto fraction = whole_number(decimals);
  if (!whole || !fraction || decimals.size() > 6) return std::nullopt;
  return static_cast<double>(*whole) +
         static_cast<double>(*fraction) / std::pow(10.0, static_cast<double>(decimals.size()));
}

constexpr int64_t max_track_number = 99;

// Longer than a whole disc: kept out of int32_t overflow, refused later as too long.
constexpr int64_t longest_sectors = int64_t{100} * 60 * frames_per_second;

}  // namespace

// The suffix f is tested before the colon, so "3:05f" is malformed rather than a time. Times are
// rounded to the nearest sector, halves upwards: 2.5 s * 75 = 187.5 gives 188.
std::optional<int32_t> parse_length(std::string_view text) {
  int64_t sectors = 0;
  if (!text.empty() && text.back() == 'f') {
    const auto frames = whole_number(text.substr(0, text.size() - 1));
    if (!frames) return std::nullopt;
    sectors = *frames;
  } else if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    const auto minutes = whole_number(text.substr(0, colon));
    const std::string_view second_text = text.substr(colon + 1);
    const auto secs = seconds(second_text);
    if (!minutes || !secs || *secs >= 60.0 || second_text.find_first_of('.') == 0) {
      return std::nullopt;
    }
    // Returns before the multiplication, so a huge minute count never reaches llround. Up to
    // 100:59.99 still passes here and is caught by the last check below.
    if (*minutes > 100) return longest_sectors + 1;
    sectors = std::llround((static_cast<double>(*minutes) * 60.0 + *secs) * frames_per_second);
  } else {
    const auto secs = seconds(text);
    if (!secs) return std::nullopt;
    if (*secs > 6000.0) return longest_sectors + 1;
    sectors = std::llround(*secs * frames_per_second);
  }
  // Also catches times that round down to nothing: 0.006 s * 75 = 0.45 gives 0 sectors.
  if (sectors < 1) return std::nullopt;
  // Every over-long length comes back as the same 450001, which fits int32_t.
  if (sectors > longest_sectors) return longest_sectors + 1;
  return static_cast<int32_t>(sectors);
}

// Stops at the first problem or at --help, whichever comes first on the command line. The request
// is built in a local and moved into the result only at the end, so a failed parse never carries a
// half-filled one.
Parsed parse_arguments(const std::vector<std::string>& arguments) {
  Parsed parsed;
  Request request;
  const auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    std::string value;
    bool has_value = false;
    if (argument.rfind("--", 0) == 0 && argument.size() > 2) {
      // Splits at the first equals sign only: "--track-title=3=Third=3" leaves the value
      // "3=Third=3".
      if (const auto equals = argument.find('='); equals != std::string::npos) {
        value = argument.substr(equals + 1);
        argument.resize(equals);
        has_value = true;
      }
    } else {
      positional.push_back(argument);
      continue;
    }
    if (argument == "--help") {
      parsed.help = true;
      return parsed;
    }
    // The name is checked before a value is fetched, so an unknown option in last place is
    // reported as unknown, not as lacking a value.
    if (argument != "--pattern" && argument != "--mcn" && argument != "--title" &&
        argument != "--performer" && argument != "--track-title" &&
        argument != "--track-performer") {
      return fail("unknown option " + argument);
    }
    if (!has_value) {
      if (i + 1 >= arguments.size()) return fail(argument + " needs a value");
      // Advancing i keeps the loop from reading the value again as an argument of its own.
      value = arguments[++i];
    }
    if (argument == "--pattern") {
      const auto pattern = platform::disc::parse_pattern(value);
      if (!pattern) return fail("unknown pattern \"" + value + "\" (tone, counter or silence)");
      request.image.pattern = *pattern;
    } else if (argument == "--mcn") {
      request.image.media_catalog_number = value;
    } else if (argument == "--title") {
      request.image.title = value;
    } else if (argument == "--performer") {
      request.image.performer = value;
    } else {
      const auto equals = value.find('=');
      // Without an equals sign substr takes the whole value; the test below then refuses it.
      const auto track = whole_number(std::string_view(value).substr(0, equals));
      if (equals == std::string::npos || !track || *track < 1 || *track > max_track_number) {
        return fail(argument + " needs N=TEXT, N a track number from 1 to 99: \"" + value + "\"");
      }
      auto& track_text = request.image.track_text;
      // Grows the list but never shrinks it, since tracks may be named in any order; skipped
      // tracks keep empty entries. The reference to the entry is taken after the resize, which may
      // move the elements.
      if (track_text.size() < static_cast<std::size_t>(*track)) {
        track_text.resize(static_cast<std::size_t>(*track));
      }
      platform::disc::CdTextEntry& entry = track_text[static_cast<std::size_t>(*track) - 1];
      (argument == "--track-title" ? entry.title : entry.performer) = value.substr(equals + 1);
    }
  }
  if (positional.empty()) return fail("no output file given");
  request.cue_path = positional.front();
  // At least one character must precede ".cue". The size test also has to come first, as size() -
  // 4 would wrap around for a shorter path.
  if (request.cue_path.size() < 5 ||
      request.cue_path.compare(request.cue_path.size() - 4, 4, ".cue") != 0) {
    return fail("the output file must end in .cue: " + request.cue_path);
  }
  if (positional.size() < 2) return fail("no track lengths given");
  for (std::size_t i = 1; i < positional.size(); ++i) {
    // A view, so that cutting off "data:" leaves positional[i] whole for the error message.
    std::string_view text = positional[i];
    platform::disc::TrackKind kind = platform::disc::TrackKind::audio;
    if (text.rfind("data:", 0) == 0) {
      kind = platform::disc::TrackKind::data;
      text.remove_prefix(5);
    }
    const auto length = parse_length(text);
    if (!length) return fail("bad track length \"" + positional[i] + "\"");
    request.image.tracks.push_back({*length, kind});
  }
  if (std::string problem = platform::disc::check_image_description(request.image);
      !problem.empty()) {
    return fail(problem);
  }
  parsed.request = std::move(request);
  return parsed;
}

}  // namespace tools::mkdisc
