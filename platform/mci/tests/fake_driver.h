#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mci/driver/driver.h"

namespace platform::mci::testing {

// What the fake driver saw, and the knobs of its behaviour. Shared by the driver, its sessions
// and the test; every member under `mutex`.
struct FakeLog {
  std::mutex mutex;
  std::vector<DriverCommand> commands;
  // Completions of play commands, which the fake leaves for the test to finish.
  std::vector<std::shared_ptr<Completion>> plays;
  struct Open {
    std::string element;
    bool shareable = false;
  };
  std::vector<Open> opens;
  int open_sessions = 0;
  MCIERROR open_error = 0;  // when not 0, open fails with it
  std::function<DriverReply(const DriverCommand&)> answer = [](const DriverCommand& c) {
    DriverReply reply;
    if (c.verb == Verb::status) {
      reply.text = "stopped";
      reply.value = 525;
    } else if (c.verb == Verb::info) {
      reply.text = "Fake drive";
    }
    return reply;
  };

  std::vector<DriverCommand> take_commands() {
    std::lock_guard lock(mutex);
    return std::exchange(commands, {});
  }
  std::shared_ptr<Completion> last_play() {
    std::lock_guard lock(mutex);
    return plays.empty() ? nullptr : plays.back();
  }
  int sessions() {
    std::lock_guard lock(mutex);
    return open_sessions;
  }
};

// A play runs until the test finishes its completion; a stop or a seek aborts the plays still
// running, as a real drive would. Every other command is over at once.
class FakeSession final : public Session {
 public:
  explicit FakeSession(std::shared_ptr<FakeLog> log) : log_(std::move(log)) {}
  ~FakeSession() override {
    std::lock_guard lock(log_->mutex);
    --log_->open_sessions;
  }

  DriverReply execute(const DriverCommand& command,
                      const std::shared_ptr<Completion>& done) override {
    std::vector<std::shared_ptr<Completion>> aborted;
    DriverReply reply;
    {
      std::lock_guard lock(log_->mutex);
      log_->commands.push_back(command);
      reply = log_->answer(command);
      if (reply.error != 0) return reply;
      if (command.verb == Verb::stop || command.verb == Verb::seek) {
        aborted = std::exchange(log_->plays, {});
      }
      if (command.verb == Verb::play) log_->plays.push_back(done);
    }
    for (const auto& play : aborted) play->finish(CompletionReason::aborted);
    if (command.verb != Verb::play) done->finish(CompletionReason::successful);
    return reply;
  }

 private:
  std::shared_ptr<FakeLog> log_;
};

class FakeDriver final : public Driver {
 public:
  explicit FakeDriver(std::shared_ptr<FakeLog> log) : log_(std::move(log)) {}

  std::unique_ptr<Session> open(const std::string& element, bool shareable,
                                MCIERROR& error) override {
    std::lock_guard lock(log_->mutex);
    log_->opens.push_back({.element = element, .shareable = shareable});
    error = log_->open_error;
    if (error != 0) return nullptr;
    ++log_->open_sessions;
    return std::make_unique<FakeSession>(log_);
  }

 private:
  std::shared_ptr<FakeLog> log_;
};

}  // namespace platform::mci::testing
