#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disc/writer/cue_bin_writer.h"

namespace tools::mkdisc {

inline constexpr std::string_view usage_text =
    "Usage: mkdisc [--pattern tone|counter|silence] [--mcn DIGITS] [--title TEXT]\n"
    "              [--performer TEXT] [--track-title N=TEXT] [--track-performer N=TEXT]\n"
    "              OUT.cue LEN...\n"
    "\n"
    "Writes a CD image: the cue sheet OUT.cue and its data file OUT.bin beside it.\n"
    "Each LEN is one track, in disc order:\n"
    "  20       seconds (decimals allowed: 2.5)\n"
    "  3:05     minutes and seconds\n"
    "  300f     frames, that is sectors (75 a second)\n"
    "  data:LEN a data track (Mode 1, raw 2352-byte sectors) instead of an audio track\n"
    "\n"
    "Options:\n"
    "  --pattern P  what the audio tracks hold: tone (a pitch of its own per track, the default),\n"
    "               counter (every sample frame holds its own position on the disc) or silence\n"
    "  --mcn DIGITS the disc's media catalogue number, 13 digits\n"
    "  --title TEXT the disc's title, written into the cue sheet as CD-Text\n"
    "  --performer TEXT\n"
    "               the disc's performer\n"
    "  --track-title N=TEXT, --track-performer N=TEXT\n"
    "               the title or performer of track N (1 for the first); may be given for\n"
    "               each track\n"
    "  --help       shows this text\n"
    "\n"
    "Exit status: 0 written, 1 the files could not be written, 2 bad command line.\n";

// What the command line asks for.
struct Request {
  std::string cue_path;
  platform::disc::ImageDescription image;
};

struct Parsed {
  std::optional<Request> request;  // empty for --help or an error
  bool help = false;
  std::string error;  // set on a usage error
};

// A track length in sectors from "20", "2.5", "3:05" or "300f"; nullopt when malformed or not
// at least one sector.
std::optional<int32_t> parse_length(std::string_view text);

// Reads the arguments after the program name.
Parsed parse_arguments(const std::vector<std::string>& arguments);

}  // namespace tools::mkdisc
