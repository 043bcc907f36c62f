// Any file as an image, through the detection the open makes of a name without a known
// extension (an NRG footer, else a cue sheet, else a TOC file): the input is written as
// "image.img" and as "image", and as the lone data file "lone.bin", whose cue sheet beside it is
// a FIFO.

#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* name : {"image.img", "image", "lone.bin"}) image_fuzz::open_as(data, size, name);
  return 0;
}
