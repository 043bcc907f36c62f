/*
 * Boils a table of contents down to a disc ID and a fixed-width identity string, using integer
 * arithmetic alone.
 */
#include "platform/mci/drivers/cdaudio/disc_identity.h"

#include <cstdio>

namespace platform::mci::cdaudio {

namespace {

uint32_t digit_sum(uint32_t value) {
  uint32_t sum = 0;
  for (; value > 0; value /= 10) sum += value % 10;
  return sum;
}

}  // namespace

uint32_t disc_id(const disc::TableOfContents& toc) {
  if (toc.tracks.empty()) return 0;
  uint32_t checksum = 0;
  for (const disc::Track& track : toc.tracks)
    checksum += digit_sum(static_cast<uint32_t>(track.start / disc::frames_per_second));
  // Each address is cut to whole seconds before subtracting: at 75 frames a second, 182 to 15075
  // gives 201 - 2 = 199, where dividing the difference would give 198.
  const uint32_t seconds = static_cast<uint32_t>(
      toc.leadout / disc::frames_per_second - toc.tracks.front().start / disc::frames_per_second);
  return (checksum % 0xff) << 24 | (seconds & 0xffff) << 8 |
         (static_cast<uint32_t>(toc.tracks.size()) & 0xff);
}

std::string disc_identity(const disc::TableOfContents& toc) {
  char text[17];
  std::snprintf(text, sizeof text, "%08X%08X", disc_id(toc), static_cast<uint32_t>(toc.leadout));
  return text;
}

}  // namespace platform::mci::cdaudio
