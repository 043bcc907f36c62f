// NRG images: the input is the whole image file, sectors, chunks and footer, opened as
// "image.nrg" through our NRG reader; what opens is read back as in the other image targets.

#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image_fuzz::open_as(data, size, "image.nrg");
  return 0;
}
