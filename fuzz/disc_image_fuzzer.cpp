// Cue sheets and TOC files as the cdaudio driver opens them: the input is written as a cue sheet
// and as a TOC file beside small data files (image.bin, image.wav, the FIFO pipe.bin), each opened
// through our image readers the way an element name is, and the table of contents and a few
// sectors of each track are read back.

#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* name : {"image.cue", "image.toc"}) image_fuzz::open_as(data, size, name);
  return 0;
}
