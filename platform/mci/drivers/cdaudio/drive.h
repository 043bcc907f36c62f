#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/audio_sink.h"
#include "platform/disc/disc_source.h"
#include "platform/mci/driver/driver.h"

namespace platform::mci::cdaudio {

// Sample frames [first, end), counted from disc address 0.
struct FrameRange {
  int64_t first = 0;
  int64_t end = 0;
  friend bool operator==(const FrameRange&, const FrameRange&) = default;
};

// The disc source and the lock that serialises every call into it: the worker's probes and door
// moves, and the sink's sector reads.
struct SourceAccess {
  std::mutex mutex;
  std::unique_ptr<disc::DiscSource> source;
  // Counts the discs seen: what was read of one disc is never taken for another's.
  uint64_t disc_generation = 0;
  // The sample frames of the disc now in that are to be de-emphasised (make_disc_pcm).
  std::vector<FrameRange> deemphasised;
};

// One drive of the process, shared by all the sessions open on it.
//
// The worker thread owns the traffic with the disc source: it probes the drive every
// probe_interval (at once when a command asks), reads the table of contents when a disc becomes
// ready, moves the tray, notices a new disc or a lost one and the end of play. Commands run on
// the caller's thread against the state the worker keeps; they never call the source.
// Completions finish on the worker or the caller's thread with no lock held; their listeners may
// send commands, and may close the drive's last session (the drive then ends once they return).
//
// A command that needs the disc, sent while the worker's look at a disc is still in flight (the
// first after the open, after the tray closed, while a disc spins up), waits for that look to end,
// at most `disc_wait`, and then answers as the disc is; a look that found no disc answers at once.
// Status items that the window polls never wait.
//
// A drive that is gone (unplugged) is looked for again with `find_again`, when given, at each probe
// until a drive is there; that drive then takes its place.
class Drive {
 public:
  using FindAgain = std::function<std::unique_ptr<disc::DiscSource>()>;

  Drive(std::unique_ptr<disc::DiscSource> source, std::unique_ptr<audio::AudioSink> sink,
        std::chrono::milliseconds probe_interval, std::chrono::milliseconds disc_wait,
        FindAgain find_again = {});
  ~Drive();  // shuts down, then waits for the worker and the sound output to end
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  // Stops play, aborts what is pending and tells the worker to end, without waiting for it: the
  // worker may be inside a drive call that takes seconds.
  void shut_down();

  // Waits at most `timeout` for the worker's first probe (and the TOC read, if a disc is ready).
  void wait_for_first_probe(std::chrono::milliseconds timeout);

  const std::string& lock_path() const { return lock_path_; }
  // Whether the drive behind may take seconds to answer (see DiscSource::may_answer_slowly).
  bool may_answer_slowly() const { return may_answer_slowly_; }
  // Whether the caller is the worker (running a completion's listeners).
  bool on_worker_thread() const { return std::this_thread::get_id() == worker_.get_id(); }

  // Runs one command of a session whose time format is `format` (set time format changes it).
  DriverReply execute(const DriverCommand& command, TimeFormat& format,
                      const std::shared_ptr<Completion>& done);

 private:
  using Finishes = std::vector<std::pair<std::shared_ptr<Completion>, CompletionReason>>;

  // What one pass of the worker found out, gathered without holding the state lock.
  struct Probe {
    disc::DriveStatus status = disc::DriveStatus::not_ready;
    std::optional<disc::TableOfContents> toc;
    std::string media_catalog_number;
    disc::CdText cd_text;
    bool tray_moved = false;
    bool same_disc = false;  // still ready since the last pass: the TOC was not read again
    // Another drive took the place of one that was gone: its product and tray.
    std::optional<std::string> product;
    bool can_eject = false;
  };

  void run();
  Probe probe_source(std::optional<bool> door, bool have_toc);
  void apply_probe(Probe probe, Finishes& finishes);
  std::chrono::milliseconds next_wait_locked() const;
  void wake_worker_locked();

  // Play state; all *_locked members expect mutex_ held.
  bool disc_ready_locked() const { return toc_.has_value(); }
  // A disc is in the drive and being looked at: still spinning up, or not looked at yet.
  bool disc_coming_locked() const { return !toc_ && drive_status_ == disc::DriveStatus::not_ready; }
  // Waits, releasing `lock`, while a disc is coming, at most disc_wait_; never on the worker,
  // which is the one that would end the wait.
  void wait_for_disc(std::unique_lock<std::mutex>& lock);
  int32_t position_locked() const;
  void place_locked(int32_t address);  // a new position, by command or disc, not by playing
  // The first sample of a play from frame `from`.
  int64_t play_start_locked(int32_t from) const;
  void refresh_play_locked(Finishes& finishes);
  void stop_play_locked(CompletionReason reason, Finishes& finishes);
  void finish_play_done_locked(CompletionReason reason, Finishes& finishes);
  static void run_finishes(Finishes& finishes);

  // Command handlers, called under mutex_.
  DriverReply play(const DriverCommand& command, TimeFormat format,
                   const std::shared_ptr<Completion>& done, Finishes& finishes);
  DriverReply seek(const DriverCommand& command, TimeFormat format, Finishes& finishes);
  DriverReply set(const DriverCommand& command, TimeFormat& format,
                  const std::shared_ptr<Completion>& done, bool& pending, Finishes& finishes);
  DriverReply status(const DriverCommand& command, TimeFormat format) const;
  DriverReply info(const DriverCommand& command) const;
  DriverReply capability(const DriverCommand& command) const;
  // The channels and the gain, on the sink: at each play and each change.
  void apply_output_locked();

  const std::shared_ptr<SourceAccess> access_;
  const std::string lock_path_;
  const bool may_answer_slowly_;
  const bool deemphasis_on_;  // MCI_CDAUDIO_DEEMPHASIS, read when the drive is opened
  const std::chrono::milliseconds probe_interval_;
  const std::chrono::milliseconds disc_wait_;
  const FindAgain find_again_;  // on the worker only

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable probed_;  // at the end of each pass of the worker
  bool quit_ = false;
  bool wake_requested_ = false;
  bool first_probe_done_ = false;

  // What the worker saw.
  disc::DriveStatus drive_status_ = disc::DriveStatus::not_ready;
  std::optional<disc::TableOfContents> toc_;  // only while a readable disc is in
  std::string media_catalog_number_;
  disc::CdText cd_text_;
  std::string product_;
  bool can_eject_ = false;

  // Play and position.
  std::unique_ptr<audio::AudioSink> sink_;
  std::shared_ptr<audio::PcmSource> pcm_;
  int32_t position_ = 0;  // the position while not playing
  // The sample heard last when play was stopped or paused, while the position is still there.
  std::optional<int64_t> resume_sample_;
  bool playing_ = false;
  int32_t play_to_ = 0;
  std::vector<std::shared_ptr<Completion>> play_done_;
  bool low_speed_wanted_ = false;
  // Why a play ended by itself with a failure, for the worker to report: always from the
  // drive's own thread, never inside a command that merely noticed it.
  std::string play_failure_;

  // Door moves waiting for the worker.
  std::optional<bool> door_request_;
  std::vector<std::shared_ptr<Completion>> door_done_;

  bool left_on_ = true;
  bool right_on_ = true;
  int volume_ = audio::unity_gain;  // setaudio's, for the drive's life

  std::thread worker_;  // last: starts once everything above exists
};

}  // namespace platform::mci::cdaudio
