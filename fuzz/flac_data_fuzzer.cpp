// FLAC data files: the input is written as "data.flac", which a fixed cue sheet names as its WAVE
// file (as rippers write it) with three tracks, the second from 10 sectors in; what opens is read
// back as in the other image targets, every read decoding and seeking in the input.

#include "fuzz/image_fuzz.h"

namespace {

const std::string& sheet() {
  static const std::string path = [] {
    const std::string cue = image_fuzz::folder().file("data.cue");
    std::ofstream(cue, std::ios::binary) << "FILE \"data.flac\" WAVE\n"
                                            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                            "  TRACK 02 AUDIO\n    INDEX 00 00:00:05\n"
                                            "    INDEX 01 00:00:10\n"
                                            "  TRACK 03 AUDIO\n    INDEX 01 00:00:20\n";
    return cue;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& cue = sheet();
  {
    std::ofstream flac(image_fuzz::folder().file("data.flac"), std::ios::binary | std::ios::trunc);
    flac.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(flac.good());
  }
  image_fuzz::exercise(cue);
  return 0;
}
