#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/disc/disc_layout.h"
#include "platform/disc/disc_source.h"
#include "platform/disc/writer/patterns.h"

namespace platform::disc {

// What a MemoryDisc holds. The setters chain, as designated initializers that leave fields out
// trip -Wmissing-field-initializers on g++ 12:
//   MemoryDisc::create(MemoryDiscDescription{}.audio(750).data(300).catalog("0123456789012"))
struct MemoryDiscDescription {
  std::vector<TrackLayout> tracks;
  int32_t first_track_start = pregap_frames;
  Pattern pattern = Pattern::counter;
  std::string media_catalog_number;  // 13 digits, or empty for none
  std::string product = "Memory disc";
  std::vector<int> pre_emphasis_tracks;  // numbers of the tracks flagged with pre-emphasis

  MemoryDiscDescription& audio(int32_t sectors);
  MemoryDiscDescription& data(int32_t sectors);
  // The track added last is flagged as recorded with pre-emphasis.
  MemoryDiscDescription& pre_emphasis();
  MemoryDiscDescription& catalog(std::string mcn);
  MemoryDiscDescription& named(std::string product_text);
};

// A drive with a disc generated in memory, for tests. The sectors hold the description's pattern;
// sectors before the first track, of data tracks and those made unreadable read as silence.
//
// Unlike other sources it is thread-safe: a test turns its knobs while a driver uses it from its
// own threads. Keep a std::shared_ptr and give the driver forward_to(disc).
class MemoryDisc final : public DiscSource {
 public:
  explicit MemoryDisc(MemoryDiscDescription description);
  static std::shared_ptr<MemoryDisc> create(MemoryDiscDescription description);

  DriveStatus probe() override;
  std::optional<TableOfContents> read_toc() override;
  // Counts unreadable and data sectors as read (they come back as silence); stops at the leadout.
  int read_audio(int32_t start, int count, std::byte* out) override;
  int64_t unreadable_sectors() const override;
  std::string product() override;
  std::string media_catalog_number() override;
  bool set_tray(bool open) override;
  bool can_eject() const override { return true; }
  void prefer_low_speed() override;
  std::string lock_path() const override { return {}; }

  // Knobs for the test.
  void open_tray() { set_tray(true); }
  void close_tray() { set_tray(false); }
  // Takes the disc out (the door state stays as it is).
  void remove_disc();
  // Puts the disc back, or another disc in its place.
  void insert_disc();
  void insert_disc(MemoryDiscDescription description);
  // While held, a disc in a closed drive is "not ready": probe says so, read_toc has nothing
  // and reads return no sectors.
  void hold_not_ready();
  void release_not_ready();
  // Not ready for the next `probes` probes, as a drive spinning up.
  void not_ready_for_probes(int probes);
  // The drive goes away (unplugged): it finds no disc, reads nothing and cannot move its tray,
  // until it comes back.
  void vanish();
  void come_back();
  // The sectors [first, first + count) read as silence from now on.
  void make_unreadable(int32_t first, int count);
  void clear_unreadable();

  // What the driver did.
  bool tray_is_open() const;
  int prefer_low_speed_calls() const;
  int tray_operations() const;
  int64_t sectors_read() const;

 private:
  bool readable_locked() const;

  mutable std::mutex mutex_;
  MemoryDiscDescription description_;
  TableOfContents toc_;
  std::set<int32_t> unreadable_;
  bool tray_open_ = false;
  bool disc_present_ = true;
  bool not_ready_held_ = false;
  bool vanished_ = false;
  int not_ready_probes_ = 0;
  int prefer_low_speed_calls_ = 0;
  int tray_operations_ = 0;
  int64_t sectors_read_ = 0;
  int64_t unreadable_read_ = 0;
};

}  // namespace platform::disc
