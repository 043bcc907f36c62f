// The source that serves an image read into its layout: sectors from the data files, silence
// where none lies, and a tray that opens and closes in memory.

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/disc/disc_layout.h"
#include "platform/disc/image_layout.h"

namespace platform::disc::image {

namespace {

// Serves reads from one fixed layout, which must have passed finish_layout: reads rely on a
// non-empty track list, on track lengths and on extents inside the disc. An open tray hides the
// contents without freeing them, so closing it brings the same disc back.
class ImageSource final : public DiscSource {
 public:
  ImageSource(std::string lock_path, ImageLayout layout)
      : lock_path_(std::move(lock_path)), layout_(std::move(layout)) {
    // extent_at does a binary search and needs this order.
    std::sort(layout_.extents.begin(), layout_.extents.end(),
              [](const Extent& a, const Extent& b) { return a.address < b.address; });
  }

  DriveStatus probe() override { return tray_open_ ? DriveStatus::tray_open : DriveStatus::ready; }

  std::optional<TableOfContents> read_toc() override {
    if (tray_open_) return std::nullopt;
    return layout_.toc;
  }

  // Cuts the request into runs that lie within one track and one extent or gap. Sectors from the
  // leadout on are not counted: with leadout 1000, start 990 and count 20 it returns 10. Silent
  // and unreadable sectors do count.
  int read_audio(int32_t start, int count, std::byte* out) override {
    if (count <= 0) return 0;
    // Cleared in full first, so gaps, data tracks and files that end early need no filling later.
    std::memset(out, 0, static_cast<std::size_t>(count) * bytes_per_sector);
    const TableOfContents& toc = layout_.toc;
    if (tray_open_ || start < 0 || start >= toc.leadout) return 0;
    const int available = static_cast<int>(std::min<int64_t>(count, toc.leadout - start));
    for (int done = 0; done < available;) {
      const int32_t address = start + done;
      int32_t run_end = start + available;
      const Track* track = track_at(toc, address);
      // The lower bound done + 1 makes sure the loop moves on. With start 100 and the first track
      // at 150, done becomes 50.
      if (track == nullptr) {
        // Before the first track: silence up to it.
        done = static_cast<int>(
            std::clamp<int64_t>(toc.tracks.front().start - start, done + 1, available));
        continue;
      }
      run_end = std::min(run_end, track->start + track->length);
      const Extent* extent = extent_at(address, run_end);
      if (extent != nullptr && extent->address <= address) {
        run_end = std::min(run_end, extent->address + extent->count);
        if (track->audio) {
          read_run(*extent, address, run_end - address,
                   out + static_cast<std::size_t>(done) * bytes_per_sector);
        }
      } else if (extent != nullptr) {
        run_end = extent->address;  // a stretch no extent covers is silence
      }
      done = run_end - start;
    }
    return available;
  }

  std::string product() override { return layout_.product; }
  std::string media_catalog_number() override {
    return tray_open_ ? std::string() : layout_.media_catalog_number;
  }
  CdText cd_text() override { return tray_open_ ? CdText() : layout_.cd_text; }
  bool set_tray(bool open) override {
    tray_open_ = open;
    return true;
  }
  bool can_eject() const override { return true; }
  std::string lock_path() const override { return lock_path_; }

 private:
  // The extent holding `address`, else the first one starting after it and before `end`.
  const Extent* extent_at(int32_t address, int32_t end) const {
    const auto& extents = layout_.extents;
    // This finds the first extent starting after address, so only the one before it can hold
    // address; extents are expected not to overlap. With extents 150 to 249 and 300 to 349,
    // address 200 gives the first, and 260 the second if end is above 300.
    auto after = std::upper_bound(extents.begin(), extents.end(), address,
                                  [](int32_t a, const Extent& e) { return a < e.address; });
    if (after != extents.begin()) {
      const Extent& before = *std::prev(after);
      if (address < before.address + before.count) return &before;
    }
    if (after != extents.end() && after->address < end) return &*after;
    return nullptr;
  }

  void read_run(const Extent& extent, int32_t address, int32_t count, std::byte* out) {
    if (extent.file < 0 || extent.stride < bytes_per_sector) return;  // silence
    DataFile& file = layout_.files[static_cast<std::size_t>(extent.file)];
    // With stride 2448, an extent at 150 and address 152, this is offset + 4896.
    const int64_t first = extent.offset + int64_t{address - extent.address} * extent.stride;
    for (int32_t i = 0; i < count;) {
      // Whole runs in one read when sectors lie end to end, else sector by sector.
      const int32_t sectors = extent.stride == bytes_per_sector ? count - i : 1;
      const int64_t at = first + int64_t{i} * extent.stride;
      const int64_t wanted = int64_t{sectors} * bytes_per_sector;
      // What the file still holds here: 0 when at lies past its end, less than wanted when it ends
      // inside the run. The rest keeps the zeros from read_audio.
      const int64_t held = std::clamp<int64_t>(file.size - at, 0, wanted);
      std::byte* into = out + static_cast<std::size_t>(i) * bytes_per_sector;
      if (held > 0 && !read_samples(file, at, into, static_cast<std::size_t>(held))) {
        // A failed read may have written part of the buffer, so all of it is cleared again.
        std::memset(into, 0, static_cast<std::size_t>(wanted));  // unreadable: silence
      } else if (file.order == SampleOrder::big_endian) {
        for (int64_t b = 0; b + 1 < held; b += 2) std::swap(into[b], into[b + 1]);
      }
      i += sectors;
    }
  }

  std::string lock_path_;
  ImageLayout layout_;
  bool tray_open_ = false;
};

}  // namespace

std::unique_ptr<DiscSource> make_image_source(std::string lock_path, ImageLayout layout) {
  return std::make_unique<ImageSource>(std::move(lock_path), std::move(layout));
}

}  // namespace platform::disc::image
