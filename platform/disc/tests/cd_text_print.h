#pragma once

#include <ostream>

#include "platform/disc/disc_source.h"

namespace platform::disc {

// CD-Text in failure output: "disc {Tones / Generators} 1 {First / } 2 {Second / Guest}".
inline void PrintTo(const CdText& cd_text, std::ostream* out) {
  *out << "disc {" << cd_text.disc.title << " / " << cd_text.disc.performer << "}";
  for (std::size_t i = 0; i < cd_text.tracks.size(); ++i) {
    *out << " " << i + 1 << " {" << cd_text.tracks[i].title << " / " << cd_text.tracks[i].performer
         << "}";
  }
}

}  // namespace platform::disc
