/*
 * Turns the command line into a cue sheet and its bin file, then prints the total playing time;
 * each way of failing has its own exit status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "platform/disc/disc_source.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "tools/mkdisc/mkdisc_args.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const tools::mkdisc::Parsed parsed = tools::mkdisc::parse_arguments(arguments);
  // Help is tested first because its result carries no request either and would otherwise be
  // reported as an error.
  if (parsed.help) {
    std::fputs(tools::mkdisc::usage_text.data(), stdout);
    return 0;
  }
  if (!parsed.request) {
    std::fprintf(stderr, "mkdisc: %s\nTry 'mkdisc --help'.\n", parsed.error.c_str());
    return 2;
  }
  const tools::mkdisc::Request& request = *parsed.request;
  std::string error;
  if (!platform::disc::write_cue_bin(request.cue_path, request.image, error)) {
    std::fprintf(stderr, "mkdisc: %s\n", error.c_str());
    return 1;
  }
  int32_t sectors = 0;
  for (const auto& track : request.image.tracks) sectors += track.length;
  const int fps = platform::disc::frames_per_second;
  // The sector total is split into minutes, seconds and frames: 2550 sectors at 75 a second print
  // as 00:34:00.
  std::printf("wrote %s and %s: %zu tracks, %02d:%02d:%02d\n", request.cue_path.c_str(),
              platform::disc::bin_path_for(request.cue_path).c_str(), request.image.tracks.size(),
              sectors / (60 * fps), sectors / fps % 60, sectors % fps);
  return 0;
}
