// FLAC files that carry their cue sheet: the input is written as "image.flac", with no cue sheet
// beside it, and opened as a disc of its own through its CUESHEET block; what opens is read back
// as in the other image targets.

#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image_fuzz::open_as(data, size, "image.flac");
  return 0;
}
