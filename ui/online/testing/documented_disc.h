#pragma once

// The disc of the database's documentation of the disc ID (six tracks), and a release of it as
// the fixture serves it: what the lookup's tests and its benchmark ask about.

#include <string>

#include "platform/disc/testing/memory_disc.h"
#include "ui/online/testing/fixture_server.h"

namespace ui::online::testing {

inline constexpr const char* documented_id = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-";
inline const std::string disc_path = std::string("/ws/2/discid/") + documented_id;
inline constexpr const char* release_id = "8a9f0b2c-0000-4000-8000-000000000001";
inline const std::string cover_path = std::string("/release/") + release_id + "/front-250";

inline platform::disc::MemoryDiscDescription documented_disc() {
  return platform::disc::MemoryDiscDescription{}
      .audio(15213)
      .audio(16951)
      .audio(14278)
      .audio(16822)
      .audio(17075)
      .audio(14973);
}

inline FixtureRelease documented_release() {
  return {.id = release_id,
          .title = "Tones",
          .artist = "The Generators",
          .date = "1998-05-04",
          .country = "GB",
          .tracks = {{"First"}, {"Second"}, {"Third"}, {"Fourth"}, {"Fifth"}, {"Sixth"}}};
}

}  // namespace ui::online::testing
