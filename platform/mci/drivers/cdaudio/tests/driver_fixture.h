/*
 * Builds driver commands for tests and gives them a fixture that runs a real driver on an
 * in-memory disc. The command helpers only fill in a DriverCommand; nothing happens until a
 * session executes it. The fixture ties disc, clock and sink together through the Backends
 * callbacks, and derived fixtures change the drive or the output by overriding the two virtual
 * factories. A test opens a session, sends commands through the static helpers, and polls the mode
 * wherever the driver's worker has to act first.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio/audio_sink.h"
#include "platform/audio/testing/test_clock.h"
#include "platform/disc/testing/forwarding_source.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"
#include "testing/support/eventually.h"

namespace platform::mci::cdaudio::testing {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a test waits for the drive's worker before it gives up.
inline constexpr milliseconds worker_timeout_ms{5000};

// The disc most tests use: two audio tracks and a data track.
//   track 1 audio at 150 (00:02:00), 4537 sectors (01:00:37)
//   track 2 audio at 4687 (01:02:37), 2250 sectors (00:30:00)
//   track 3 data at 6937 (01:32:37), 1125 sectors (00:15:00); leadout 8062 (01:47:37)
inline disc::MemoryDiscDescription three_track_disc() {
  // Each start is the sum of what lies before it: 150 + 4537 = 4687, then + 2250 = 6937, then +
  // 1125 = the leadout at 8062. Tests compare against these numbers, so changing a length shifts
  // all later addresses.
  return disc::MemoryDiscDescription{}
      .audio(4537)
      .audio(2250)
      .data(1125)
      .catalog("0123456789012")
      .named("Test drive 1.0");
}

// Commands as the runtime builds them.
inline DriverCommand command(Verb verb) {
  DriverCommand c;
  c.verb = verb;
  return c;
}
inline DriverCommand status(StatusItem item, std::optional<int32_t> track = std::nullopt) {
  DriverCommand c = command(Verb::status);
  c.status_item = item;
  c.track = track;
  return c;
}
inline DriverCommand play(std::optional<std::string> from = std::nullopt,
                          std::optional<std::string> to = std::nullopt) {
  DriverCommand c = command(Verb::play);
  // An end that is not given leaves its field untouched, so "play" without "from" stays distinct
  // from one with an empty text.
  if (from) c.from = *from;
  if (to) c.to = *to;
  return c;
}
inline DriverCommand seek_to(std::string to) {
  DriverCommand c = command(Verb::seek);
  c.to = std::move(to);
  return c;
}
// A seek names its target by text, by to_start or by to_end; each seek helper fills just one of
// them.
inline DriverCommand seek_to_start() {
  DriverCommand c = command(Verb::seek);
  c.to_start = true;
  return c;
}
inline DriverCommand seek_to_end() {
  DriverCommand c = command(Verb::seek);
  c.to_end = true;
  return c;
}
inline DriverCommand set_time_format(TimeFormat format) {
  DriverCommand c = command(Verb::set);
  c.time_format = format;
  return c;
}
inline DriverCommand set_door(bool open) {
  DriverCommand c = command(Verb::set);
  c.door_open = open;
  return c;
}
inline DriverCommand set_audio(AudioChannels channels, bool on) {
  DriverCommand c = command(Verb::set);
  c.audio_channels = channels;
  c.audio_on = on;
  return c;
}
inline DriverCommand set_volume(int32_t volume) {
  DriverCommand c = command(Verb::set);
  c.volume = volume;
  return c;
}
inline DriverCommand info(InfoItem item) {
  DriverCommand c = command(Verb::info);
  c.info_item = item;
  return c;
}
inline DriverCommand info_emphasis(int32_t track) {
  DriverCommand c = info(InfoItem::emphasis);
  c.track = track;
  return c;
}
inline DriverCommand capability(CapabilityItem item) {
  DriverCommand c = command(Verb::capability);
  c.capability_item = item;
  return c;
}

// A driver on a memory disc and a test clock, with the clock-only sink.
class DriverTest : public ::testing::Test {
 protected:
  // Runs after the derived fixture is constructed, so overrides of the factories and the members
  // they use are ready.
  void SetUp() override { start_driver(three_track_disc()); }

  void start_driver(disc::MemoryDiscDescription description) {
    disc_ = disc::MemoryDisc::create(std::move(description));
    Backends backends;
    backends.clock = clock_;
    // Runs at each open of the source, not here: every source forwards to the same disc_, so the
    // disc's state outlasts a close and reopen.
    backends.open_source = [this](const std::string&) {
      ++source_opens_;
      return wrap_source(disc::forward_to(disc_));
    };
    backends.open_sink = [this] { return make_sink(); };
    // Short, so that tests polling with becomes() see a change of the drive soon.
    backends.probe_interval = milliseconds{2};
    driver_ = make_driver(std::move(backends));
  }

  // Shares clock_ with the driver, so one advance_ms() moves both.
  virtual std::unique_ptr<audio::AudioSink> make_sink() { return audio::make_clock_sink(clock_); }
  virtual std::unique_ptr<disc::DiscSource> wrap_source(std::unique_ptr<disc::DiscSource> source) {
    return source;
  }

  std::unique_ptr<Session> open(bool shareable = true) {
    MCIERROR error = 0;
    auto session = driver_->open("", shareable, error);
    // EXPECT, since ASSERT cannot be used in a function that returns a value. After a failed open
    // the test runs on, possibly with a null session.
    EXPECT_EQ(error, 0u);
    EXPECT_NE(session, nullptr);
    return session;
  }

  // Runs a command that must succeed and gives its reply text.
  static std::string text(Session& session, const DriverCommand& c,
                          std::shared_ptr<Completion> done = nullptr) {
    const DriverReply reply = session.execute(c, done);
    EXPECT_EQ(reply.error, 0u) << "reply " << reply.text;
    return reply.text;
  }
  // Hands back the code unchecked, for commands that should be refused.
  static MCIERROR error(Session& session, const DriverCommand& c) {
    return session.execute(c, std::make_shared<Completion>()).error;
  }
  static std::string mode(Session& session) { return text(session, status(StatusItem::mode)); }

  // Waits for the worker to bring the drive into `expected` mode (it probes every 2 ms).
  static bool becomes(Session& session, const std::string& expected) {
    // Every poll goes through text(), so a failing status command also fails the test. A mode that
    // passes between two polls can be missed.
    return support::eventually([&] { return mode(session) == expected; }, worker_timeout_ms);
  }

  void advance_ms(int64_t ms) { clock_->advance(milliseconds{ms}); }

  std::shared_ptr<audio::TestClock> clock_ = std::make_shared<audio::TestClock>();
  std::shared_ptr<disc::MemoryDisc> disc_;
  // Declared after clock_ and disc_, so it is destroyed before them.
  std::unique_ptr<Driver> driver_;
  int source_opens_ = 0;
};

}  // namespace platform::mci::cdaudio::testing
