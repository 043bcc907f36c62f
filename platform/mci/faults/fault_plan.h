#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/mci/driver/driver.h"

// Faults put between the MCI runtime and a driver, for tests: commands that fail with a chosen
// error from their Nth call on, and replies that are not what the device would say.
namespace platform::mci::faults {

// Made with the chained helpers, as designated initializers that leave fields out trip
// -Wmissing-field-initializers on g++ 12:
//   Fault::refuse("status item=position", 263).from(3).only(2)
struct Fault {
  static Fault refuse(std::string command, MCIERROR error);
  static Fault answer(std::string command, std::string reply);
  Fault& from(int call);
  Fault& only(int count);

  // The beginning of the description of the commands it hits (see describe()), for example
  // "status item=position" or "set format=milliseconds"; "open" hits opens of the drive.
  std::string command;
  // Refuses the command with this error without passing it on; 0 passes it on.
  MCIERROR error = 0;
  // Passes the command on and answers this text instead of the driver's reply (error 0 only).
  std::optional<std::string> reply;
  // Hits from this matching call on, counted from when the fault was added (1: the next one).
  int from_call = 1;
  // Hits this many calls, then lets them through again; forever when unset.
  std::optional<int> calls;
};

// When several faults would hit one command, the one added last does. Thread-safe: a test changes
// the plan while the driver is used from other threads.
class FaultPlan {
 public:
  void add(Fault fault);
  // Takes every fault away: from now on commands go through as they are.
  void clear();
  // Sees the description of every command and open before it is matched, on the thread that
  // sends it (for tests that log the commands among their own events).
  void on_command(std::function<void(const std::string& description)> observer);

  // What the fault that hits `description` does: the error or the reply, or nothing.
  struct Hit {
    MCIERROR error = 0;
    std::optional<std::string> reply;
  };
  std::optional<Hit> hit(const std::string& description);
  // How many faults have hit so far.
  int hits() const;

 private:
  struct Rule {
    Fault fault;
    int matched = 0;
    int hit = 0;
  };
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::function<void(const std::string&)> observer_;
  int hits_ = 0;
};

// `driver` with `plan` in front of it.
std::unique_ptr<Driver> with_faults(std::unique_ptr<Driver> driver,
                                    std::shared_ptr<FaultPlan> plan);

}  // namespace platform::mci::faults
