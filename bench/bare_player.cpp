// bare_player: the least a player needs to play part of a disc image through SDL, as the floor
// the player's own playback is measured against. It opens a cue sheet with libcdio's image
// driver, reads the audio sectors of the first track with cdio_read_audio_sectors into a plain
// ring on a reader thread, and hands them to SDL's audio callback; nothing else. The reader
// refills the ring only once half of it is free, so it wakes twice per ring, not per buffer.
//
//   bare_player IMAGE.cue SECONDS [--buffer-frames N] [--ring-frames N]
//
// Exit status 0 played, 1 the image or the sound device could not be opened, 2 usage error.
#include <SDL.h>
#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int sample_rate_hz = 44100;
constexpr int bytes_per_frame = 4;
constexpr int frames_per_sector = CDIO_CD_FRAMESIZE_RAW / bytes_per_frame;

constexpr std::string_view usage =
    "usage: bare_player IMAGE.cue SECONDS [--buffer-frames N] [--ring-frames N]\n";

struct Options {
  const char* image = nullptr;
  long seconds = 0;
  long buffer_frames = 1024;
  long ring_frames = sample_rate_hz;
};

bool whole_number(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value > 0;
}

bool parse(int argc, char** argv, Options& options) {
  if (argc < 3 || !whole_number(argv[2], options.seconds)) return false;
  options.image = argv[1];
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    long* value = name == "--buffer-frames" ? &options.buffer_frames
                  : name == "--ring-frames" ? &options.ring_frames
                                            : nullptr;
    if (value == nullptr || !whole_number(argv[i + 1], *value)) return false;
  }
  // Whole sectors in each half of the ring, and a device buffer SDL can take.
  return argc % 2 == 1 && options.buffer_frames <= 32768 &&
         options.ring_frames >= 2 * frames_per_sector;
}

// Single reader, single writer; the lock is held only to move the counts.
class Ring {
 public:
  explicit Ring(std::size_t sectors) : bytes_(sectors * CDIO_CD_FRAMESIZE_RAW) {}

  std::size_t capacity() const { return bytes_.size(); }

  // SDL's callback: copies what there is, silence for the rest.
  void take(Uint8* out, std::size_t length) {
    std::size_t available = 0;
    {
      std::lock_guard lock(mutex_);
      available = std::min(length, filled_);
    }
    for (std::size_t done = 0; done < available;) {
      const std::size_t at = (read_at_ + done) % bytes_.size();
      const std::size_t run = std::min(available - done, bytes_.size() - at);
      std::memcpy(out + done, bytes_.data() + at, run);
      done += run;
    }
    std::memset(out + available, 0, length - available);
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      read_at_ = (read_at_ + available) % bytes_.size();
      filled_ -= available;
      taken_ += available;
      wake = filled_ <= bytes_.size() / 2;
    }
    if (wake) changed_.notify_one();
  }

  // The reader: waits until at least half the ring is free.
  std::size_t wait_for_room() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return filled_ <= bytes_.size() / 2; });
    return bytes_.size() - filled_;
  }

  // Where the reader writes next; it moves only by commit(), so only the reader changes it.
  std::size_t write_offset() {
    std::lock_guard lock(mutex_);
    return (read_at_ + filled_) % bytes_.size();
  }
  Uint8* at(std::size_t offset) { return bytes_.data() + offset; }

  void commit(std::size_t length) {
    std::lock_guard lock(mutex_);
    filled_ += length;
  }

  std::size_t taken() {
    std::lock_guard lock(mutex_);
    return taken_;
  }

 private:
  std::vector<Uint8> bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t read_at_ = 0;
  std::size_t filled_ = 0;
  std::size_t taken_ = 0;
};

void fill(void* user, Uint8* out, int length) {
  static_cast<Ring*>(user)->take(out, static_cast<std::size_t>(length));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs(usage.data(), stderr);
    return 2;
  }
  cdio_loglevel_default = CDIO_LOG_ERROR;
  CdIo_t* cdio = cdio_open_cue(options.image);
  if (cdio == nullptr) {
    std::fprintf(stderr, "bare_player: cannot open %s\n", options.image);
    return 1;
  }
  const lsn_t first = cdio_get_track_lsn(cdio, 1);
  const lsn_t track_end = cdio_get_track_last_lsn(cdio, 1);
  if (first == CDIO_INVALID_LSN || track_end == CDIO_INVALID_LSN) {
    std::fprintf(stderr, "bare_player: %s has no first track\n", options.image);
    cdio_destroy(cdio);
    return 1;
  }
  const lsn_t end = std::min<lsn_t>(
      track_end + 1,
      first + static_cast<lsn_t>(options.seconds * sample_rate_hz / frames_per_sector));
  // Whole sectors in each half, so a refill never wraps inside a sector.
  const std::size_t half_sectors =
      static_cast<std::size_t>(options.ring_frames / 2 / frames_per_sector);
  Ring ring(2 * half_sectors);

  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "bare_player: %s\n", SDL_GetError());
    cdio_destroy(cdio);
    return 1;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = sample_rate_hz;
  wanted.format = AUDIO_S16LSB;
  wanted.channels = 2;
  wanted.samples = static_cast<Uint16>(options.buffer_frames);
  wanted.callback = fill;
  wanted.userdata = &ring;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device == 0) {
    std::fprintf(stderr, "bare_player: %s\n", SDL_GetError());
    SDL_Quit();
    cdio_destroy(cdio);
    return 1;
  }

  lsn_t next = first;
  bool failed = false;
  // The first half is read before the device starts, so its first buffer is sound.
  const auto read_into_ring = [&](std::size_t room) {
    // Never across the ring's end: the rest waits for the next refill.
    const std::size_t write_at = ring.write_offset();
    std::size_t sectors =
        std::min({room, ring.capacity() - write_at, half_sectors * CDIO_CD_FRAMESIZE_RAW}) /
        CDIO_CD_FRAMESIZE_RAW;
    sectors = std::min<std::size_t>(sectors, static_cast<std::size_t>(end - next));
    if (sectors == 0) return;
    if (cdio_read_audio_sectors(cdio, ring.at(write_at), next, static_cast<uint32_t>(sectors)) !=
        DRIVER_OP_SUCCESS) {
      std::fprintf(stderr, "bare_player: cannot read sector %d\n", static_cast<int>(next));
      failed = true;
      next = end;
      return;
    }
    next += static_cast<lsn_t>(sectors);
    ring.commit(sectors * CDIO_CD_FRAMESIZE_RAW);
  };
  read_into_ring(ring.capacity());
  SDL_PauseAudioDevice(device, 0);
  std::thread reader([&] {
    while (next < end) read_into_ring(ring.wait_for_room());
  });
  reader.join();
  const std::size_t total = static_cast<std::size_t>(end - first) * CDIO_CD_FRAMESIZE_RAW;
  // Until the callback has taken the last sector: a wait of one ring at most.
  while (ring.taken() < total && !failed) SDL_Delay(10);
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  cdio_destroy(cdio);
  return failed ? 1 : 0;
}
