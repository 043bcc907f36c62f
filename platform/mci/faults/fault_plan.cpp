/*
 * Puts a layer in front of a driver that can refuse a command or replace its reply. with_faults
 * wraps the driver, each successful open wraps the new session, and both pass a text description
 * to FaultPlan::hit, which picks the rule to apply. The sessions share one plan and its counts,
 * guarded by a mutex that is released before the observer or the driver is called.
 */
#include "platform/mci/faults/fault_plan.h"

#include <utility>

#include "platform/mci/faults/command_description.h"

namespace platform::mci::faults {

Fault Fault::refuse(std::string command, MCIERROR error) {
  Fault fault;
  fault.command = std::move(command);
  fault.error = error;
  return fault;
}

Fault Fault::answer(std::string command, std::string reply) {
  Fault fault;
  fault.command = std::move(command);
  fault.reply = std::move(reply);
  return fault;
}

Fault& Fault::from(int call) {
  from_call = call;
  return *this;
}

Fault& Fault::only(int count) {
  calls = count;
  return *this;
}

void FaultPlan::add(Fault fault) {
  std::lock_guard lock(mutex_);
  rules_.push_back(Rule{std::move(fault)});
}

void FaultPlan::clear() {
  std::lock_guard lock(mutex_);
  // The observer and the total in hits_ stay as they are.
  rules_.clear();
}

void FaultPlan::on_command(std::function<void(const std::string&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::optional<FaultPlan::Hit> FaultPlan::hit(const std::string& description) {
  std::function<void(const std::string&)> observer;
  std::optional<Hit> result;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so another thread may set a new observer while this one is being
    // called.
    observer = observer_;
    Rule* winner = nullptr;
    for (Rule& rule : rules_) {
      // Compares the beginning only, so an empty command matches everything.
      if (description.compare(0, rule.fault.command.size(), rule.fault.command) != 0) continue;
      // Counted for each matching rule, even one that a later rule overrides. With from_call 3,
      // calls 1 and 2 end at the next line.
      ++rule.matched;
      if (rule.matched < rule.fault.from_call) continue;
      if (rule.fault.calls && rule.hit >= *rule.fault.calls) continue;
      // The loop goes on, so a later rule replaces this one. Only the final winner uses up one of
      // its calls.
      winner = &rule;
    }
    if (winner) {
      ++winner->hit;
      ++hits_;
      result = Hit{winner->fault.error, winner->fault.reply};
    }
  }
  // Outside the lock: the observer may look at the plan.
  if (observer) observer(description);
  return result;
}

int FaultPlan::hits() const {
  std::lock_guard lock(mutex_);
  return hits_;
}

namespace {

class FaultySession final : public Session {
 public:
  FaultySession(std::unique_ptr<Session> session, std::shared_ptr<FaultPlan> plan)
      : session_(std::move(session)), plan_(std::move(plan)) {}

  DriverReply execute(const DriverCommand& command,
                      const std::shared_ptr<Completion>& done) override {
    const std::optional<FaultPlan::Hit> hit = plan_->hit(describe(command));
    // The wrapped session does not see the command, and done is left untouched.
    if (hit && hit->error != 0) return DriverReply{hit->error, {}, 0};
    DriverReply reply = session_->execute(command, done);
    // An error from the driver itself is kept. A replaced reply has the value 0.
    if (hit && hit->reply && reply.error == 0) reply = DriverReply{0, *hit->reply, 0};
    return reply;
  }

 private:
  std::unique_ptr<Session> session_;
  std::shared_ptr<FaultPlan> plan_;
};

class FaultyDriver final : public Driver {
 public:
  FaultyDriver(std::unique_ptr<Driver> driver, std::shared_ptr<FaultPlan> plan)
      : driver_(std::move(driver)), plan_(std::move(plan)) {}

  std::unique_ptr<Session> open(const std::string& element, bool shareable,
                                MCIERROR& error) override {
    // Both forms begin with "open", so one rule can cover every element.
    const std::optional<FaultPlan::Hit> hit =
        plan_->hit(element.empty() ? "open" : "open " + element);
    if (hit && hit->error != 0) {
      error = hit->error;
      return nullptr;
    }
    std::unique_ptr<Session> session = driver_->open(element, shareable, error);
    if (!session) return nullptr;
    return std::make_unique<FaultySession>(std::move(session), plan_);
  }

 private:
  std::unique_ptr<Driver> driver_;
  std::shared_ptr<FaultPlan> plan_;
};

}  // namespace

std::unique_ptr<Driver> with_faults(std::unique_ptr<Driver> driver,
                                    std::shared_ptr<FaultPlan> plan) {
  return std::make_unique<FaultyDriver>(std::move(driver), std::move(plan));
}

}  // namespace platform::mci::faults
