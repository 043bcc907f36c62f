#pragma once

// What the tests of the driver with its real output share: SDL's disk driver writes what would be
// heard into a file, and the counter pattern on the disc tells which sample each frame of it is.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/testing/disk_output.h"
#include "platform/disc/writer/patterns.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"
#include "testing/support/eventually.h"
#include "testing/support/temp_folder.h"

namespace platform::mci::cdaudio::testing {

using audio::testing::PcmRun;
using audio::testing::sounding_runs;
using disc::samples_per_sector;
using Runs = std::vector<PcmRun>;

inline constexpr milliseconds play_timeout_ms{20'000};

// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
 public:
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::string& value) {
    if (!saved_.contains(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    set(name, "");
    unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A play with no from: it starts where the device stands.
inline DriverCommand play_to(std::string to) {
  DriverCommand c = command(Verb::play);
  c.to = std::move(to);
  return c;
}

inline int64_t sample(int32_t address) { return int64_t{address} * samples_per_sector; }

// "mm:ss:ff" as a disc address.
inline int32_t address_of(const std::string& msf) {
  return (std::stoi(msf.substr(0, 2)) * 60 + std::stoi(msf.substr(3, 2))) * 75 +
         std::stoi(msf.substr(6, 2));
}

// The default backends, on the SDL output, over a memory disc with the counter pattern.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    environment_.set("MCI_CDAUDIO_OUTPUT", "sdl");
    environment_.set("SDL_AUDIODRIVER", "disk");
    paced_ms(0);
    next_output();
  }
  void TearDown() override {
    session_.reset();
    driver_.reset();
  }

  // Each opening of the device truncates its file: a play that opens it anew needs a new one.
  void next_output() {
    outputs_.push_back(folder_.file("output-" + std::to_string(outputs_.size()) + ".raw"));
    environment_.set("SDL_DISKAUDIOFILE", outputs_.back());
  }
  // How long the disk driver waits after each buffer; 0 runs as fast as the disc is read.
  void paced_ms(int ms) { environment_.set("SDL_DISKAUDIODELAY", std::to_string(ms)); }

  Backends backends() {
    disc_ = disc::MemoryDisc::create(description_);
    Backends backends = default_backends();
    backends.open_source = [this](const std::string&) { return disc::forward_to(disc_); };
    backends.probe_interval = milliseconds{2};
    return backends;
  }
  void open(Backends with = {}) {
    driver_ = make_driver(with.open_source ? std::move(with) : backends());
    MCIERROR error = 0;
    session_ = driver_->open("", true, error);
    ASSERT_EQ(error, 0u);
    ASSERT_NE(session_, nullptr);
  }

  std::string run(const DriverCommand& c, std::shared_ptr<Completion> done = nullptr) {
    const DriverReply reply = session_->execute(c, done);
    EXPECT_EQ(reply.error, 0u) << reply.text;
    return reply.text;
  }
  std::string mode() { return run(status(StatusItem::mode)); }
  int32_t position() { return address_of(run(status(StatusItem::position))); }

  std::shared_ptr<Completion> play_range(const std::string& from, const std::string& to) {
    auto done = std::make_shared<Completion>();
    run(play(from, to), done);
    return done;
  }
  // Polls the heard position while the paced output runs.
  bool plays_past(int32_t address) {
    bool past = false;
    support::eventually(
        [&] {
          if (mode() != "playing") return true;
          past = position() > address;
          return past;
        },
        play_timeout_ms);
    return past;
  }

  // Once the device is closed (end of the range, stop, pause) its file is complete.
  Runs runs(std::size_t output) const {
    return sounding_runs(audio::testing::read_frames(outputs_.at(output)));
  }
  std::vector<disc::StereoFrame> sounding_frames(std::size_t output) const {
    std::vector<disc::StereoFrame> frames = audio::testing::read_frames(outputs_.at(output));
    std::erase(frames, disc::StereoFrame{});
    return frames;
  }

  disc::MemoryDiscDescription description_ = three_track_disc();  // the disc backends() makes
  support::TempFolder folder_{"cdaudio-sound"};
  Environment environment_;
  std::vector<std::string> outputs_;
  std::shared_ptr<disc::MemoryDisc> disc_;
  std::unique_ptr<Driver> driver_;
  std::unique_ptr<Session> session_;
};

}  // namespace platform::mci::cdaudio::testing
