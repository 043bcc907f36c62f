#pragma once
// Watches the file that SDL's disk driver writes the sound output into, for the moment the first
// sound (any sample that is not silence) arrives in it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace bench {

// The offset of the first byte of sound in `bytes`: signed 16-bit silence is all zero bytes.
std::optional<std::size_t> first_sound(std::span<const std::uint8_t> bytes);

class SoundFileWatch {
 public:
  explicit SoundFileWatch(std::string path) : path_(std::move(path)) {}

  // The file's size now, 0 while there is none: what is written after it is new.
  long long size() const;

  // Polls the file every `poll_interval` until a byte of sound appears at `from` or after it,
  // and returns when it was seen. A file that has become shorter than `from` was begun again
  // (the device was opened anew) and is read from its start. Nothing on timeout or when
  // `keep_waiting` says to stop.
  std::optional<std::chrono::steady_clock::time_point> wait_for_sound(
      long long from, std::chrono::microseconds poll_interval,
      std::chrono::steady_clock::time_point deadline, const std::function<bool()>& keep_waiting);

 private:
  std::string path_;
};

}  // namespace bench
