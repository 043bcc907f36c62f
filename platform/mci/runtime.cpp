/*
 * Runs a parsed request against the process's open devices. Open, close and sysinfo are handled
 * directly; other requests resolve their device word first, then go to that device's session, or
 * to a session opened for the one command when the word is just a known type. An executed command
 * carries a Completion, and waits, notices and lingering plays all hang on it. The table's lock
 * guards a device's pending notice, break key and yield procedure, while its session is used under
 * the device's own mutex. Sessions of auto-opened plays are kept apart from the table and go to
 * the reaper when their play ends.
 */
#include "platform/mci/runtime.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/driver_registry.h"
#include "platform/mci/mci_messages.h"
#include "platform/mci/session_reaper.h"
#include "platform/mci/text.h"
#include "platform/win32/win32.h"

namespace platform::mci {
namespace {

Outcome failed(MCIERROR error) {
  Outcome outcome;
  outcome.error = error;
  return outcome;
}

// This is a thread ID, so two threads of one process count as different creators.
HTASK current_task() { return static_cast<HTASK>(::gettid()); }

void post_notice(HWND window, MCIDEVICEID id, CompletionReason reason) {
  // Without a window there is nobody to tell; the notice is dropped and the command is unaffected.
  if (window == 0) return;
  win32::PostMessageA(window, MM_MCINOTIFY, static_cast<uintptr_t>(reason),
                      static_cast<intptr_t>(id));
}

// Status, info and capability are over when the driver answers; the driver need not finish
// their completion itself.
void finish_if_immediate(Verb verb, Completion& done) {
  if (verb == Verb::status || verb == Verb::info || verb == Verb::capability) {
    done.finish(CompletionReason::successful);
  }
}

// A decimal device ID; false for anything else (blanks and signs included).
bool parse_device_id(const std::string& text, MCIDEVICEID& id) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc{}) id = 0;  // too large: names no device
  // Still true for an overflow: 4294967296 then makes resolve look up ID 0 instead of going on to
  // try the digits as a type name.
  return true;
}

// The session is left empty: the caller fills it and has to check it before use. Waits can be
// broken with VK_CANCEL until a break request changes the key.
std::shared_ptr<Device> new_device(std::string name, std::string type) {
  auto device = std::make_shared<Device>();
  device->name = std::move(name);
  device->type = std::move(type);
  device->creator = current_task();
  device->break_key = win32::VK_CANCEL;
  return device;
}

class Runtime {
 public:
  Outcome run(const Request& request, HWND callback);
  MCIDEVICEID id_of(const std::string& name) const;
  void install(const std::string& type, std::unique_ptr<Driver> driver);
  void close_everything();
  DeviceTable& table() { return table_; }

 private:
  Outcome open(const Request& request, HWND callback);
  Outcome close(const Request& request, HWND callback);
  Outcome sysinfo(const Request& request);
  Outcome set_break(Device& device, const Request& request, HWND callback);
  Outcome run_on_device(const std::shared_ptr<Device>& device, const Request& request,
                        HWND callback);
  Outcome run_auto_open(const Request& request, const std::string& type);
  MCIERROR resolve(const Request& request, std::shared_ptr<Device>& device,
                   std::string& auto_open_type) const;
  MCIERROR wait_until_done(Device& device, Completion& done);
  void arm_notify(Device& device, const std::shared_ptr<Completion>& done, HWND callback);
  void notify_now(Device& device, HWND callback);
  void close_device(const std::shared_ptr<Device>& device);
  void linger(std::unique_ptr<Session> session, const std::string& type,
              const std::shared_ptr<Completion>& done);
  void end_lingering(const std::string& type);

  DriverRegistry drivers_;
  DeviceTable table_;
  // Sessions opened for a single play that is still running; closed when it ends, or when a
  // later play of the same device type takes the drive over.
  struct Lingering {
    std::string type;
    std::unique_ptr<Session> session;
  };
  // Guards lingering_ and next_lingering_. Sessions are moved out under it and destroyed after it
  // is released, because a session that finishes its completion while dying would run the callback
  // from linger, which takes this mutex again.
  std::mutex lingering_mutex_;
  // Keyed by a running number rather than by type, so the callback of an earlier play finds
  // nothing once its entry is gone and cannot remove the session of a later play.
  std::map<uint64_t, Lingering> lingering_;
  uint64_t next_lingering_ = 0;
  SessionReaper reaper_;
};

// Never destroyed: devices still open at exit are left to the process's end rather than closed
// in an unknown order among other static objects.
Runtime& runtime() {
  static Runtime* const instance = new Runtime;
  return *instance;
}

Outcome Runtime::run(const Request& request, HWND callback) {
  switch (request.kind) {
    case RequestKind::open:
      return open(request, callback);
    case RequestKind::close:
      return close(request, callback);
    case RequestKind::sysinfo:
      return sysinfo(request);
    case RequestKind::driver:
    case RequestKind::break_key:
      break;
  }
  std::shared_ptr<Device> device;
  std::string auto_open_type;
  if (const MCIERROR error = resolve(request, device, auto_open_type)) return failed(error);
  // No error and no device means the word is a known type that no open device goes by. Break
  // requests land here too and are turned down there.
  if (!device) return run_auto_open(request, auto_open_type);
  if (request.kind == RequestKind::break_key) return set_break(*device, request, callback);
  return run_on_device(device, request, callback);
}

// Tries the word as an open device's name, then as a decimal ID, then as a type. With cdaudio open
// under its own name, "cdaudio" reaches that device; with it open only under the alias "cd", the
// same word asks for an auto-open. Success with a null device means `auto_open_type` is set.
MCIERROR Runtime::resolve(const Request& request, std::shared_ptr<Device>& device,
                          std::string& auto_open_type) const {
  if (request.device_id) {
    if (*request.device_id == MCI_ALL_DEVICE_ID) return MCIERR_CANNOT_USE_ALL;
    device = table_.find(*request.device_id);
    return device ? 0 : MCIERR_INVALID_DEVICE_ID;
  }
  const std::string lower = to_lower(request.device);
  if (lower == "all") return MCIERR_CANNOT_USE_ALL;
  if ((device = table_.find(request.device))) return 0;
  if (MCIDEVICEID id = 0; parse_device_id(request.device, id)) {
    device = table_.find(id);
    return device ? 0 : MCIERR_INVALID_DEVICE_ID;
  }
  if (drivers_.knows(lower)) {
    auto_open_type = lower;
    return 0;
  }
  return MCIERR_INVALID_DEVICE_NAME;
}

Outcome Runtime::open(const Request& request, HWND callback) {
  // With device word "disc", type "cdaudio" and alias "cd", the element is "disc" and the name
  // "cd". With the device word "cdaudio" alone, type and name are both "cdaudio" and the element
  // is empty.
  const bool by_element = request.type.has_value();
  const std::string type = to_lower(by_element ? *request.type : request.device);
  const std::string element = by_element ? request.device : std::string{};
  if (to_lower(request.device) == "all" || (request.alias && to_lower(*request.alias) == "all")) {
    return failed(MCIERR_CANNOT_USE_ALL);
  }
  if (!drivers_.knows(type)) return failed(MCIERR_INVALID_DEVICE_NAME);
  const std::string name = request.alias.value_or(request.device);
  if (name.empty()) {
    return failed(request.alias ? MCIERR_MISSING_STRING_ARGUMENT : MCIERR_MISSING_DEVICE_NAME);
  }
  // A name of digits alone would read as a device ID in every later command.
  if (name.find_first_not_of("0123456789") == std::string::npos) {
    return failed(MCIERR_BAD_CONSTANT);
  }
  const MCIERROR name_taken = request.alias ? MCIERR_DUPLICATE_ALIAS : MCIERR_DEVICE_OPEN;
  // Comes before the test return so that "test" reports a taken name as well, and before the
  // driver is asked so that a doomed open leaves the drive alone.
  if (table_.name_taken(name)) return failed(name_taken);
  if (request.test) return {};

  MCIERROR error = 0;
  const std::shared_ptr<Driver> driver = drivers_.get(type, error);
  if (!driver) return failed(error);
  std::shared_ptr<Device> device = new_device(name, type);
  device->session = driver->open(element, request.shareable, error);
  // A driver that gives no session and no error must not look like success, so 0 becomes
  // MCIERR_DRIVER.
  if (!device->session) return failed(error != 0 ? error : MCIERR_DRIVER);
  // Another thread may have taken the name while the driver opened the drive.
  if (!table_.add(device)) return failed(name_taken);
  if (request.notify) notify_now(*device, callback);
  return {.text = std::to_string(device->id), .device_id = device->id};
}

Outcome Runtime::close(const Request& request, HWND callback) {
  const bool all = request.device_id ? *request.device_id == MCI_ALL_DEVICE_ID
                                     : to_lower(request.device) == "all";
  if (all) {
    if (request.test) return {};
    // The table is emptied before the first session ends, so later lookups no longer find devices
    // that are still waiting for their turn to close.
    for (const auto& device : table_.remove_all()) close_device(device);
    if (request.notify) post_notice(callback, MCI_ALL_DEVICE_ID, CompletionReason::successful);
    return {};
  }
  std::shared_ptr<Device> device;
  std::string auto_open_type;
  if (const MCIERROR error = resolve(request, device, auto_open_type)) return failed(error);
  if (!device) return failed(MCIERR_ILLEGAL_FOR_AUTO_OPEN);
  if (request.test) return {};
  // Two threads can resolve the same device at once. The one whose removal succeeds closes it; the
  // other gets the error.
  if (!table_.remove(device->id)) return failed(MCIERR_INVALID_DEVICE_ID);
  close_device(device);
  if (request.notify) post_notice(callback, device->id, CompletionReason::successful);
  return {};
}

// Expects the device to be out of the table. Taking session_mutex waits for a running execute to
// return; a thread that had already looked the device up then finds no session and answers
// MCIERR_INVALID_DEVICE_ID. The session is destroyed after the mutex is released, so such threads
// are not held up by a slow close, and the pending notice is finished as aborted once the session
// is gone.
void Runtime::close_device(const std::shared_ptr<Device>& device) {
  const std::shared_ptr<Completion> pending =
      table_.with_lock([&] { return std::exchange(device->pending_notify, nullptr); });
  std::unique_ptr<Session> session;
  {
    std::lock_guard lock(device->session_mutex);
    session = std::move(device->session);
  }
  session.reset();
  if (pending) pending->finish(CompletionReason::aborted);
}

Outcome Runtime::set_break(Device& device, const Request& request, HWND callback) {
  if (request.test) return {};
  table_.with_lock(
      [&] { device.break_key = request.break_off ? std::nullopt : request.break_key; });
  if (request.notify) notify_now(device, callback);
  return {};
}

Outcome Runtime::sysinfo(const Request& request) {
  if (request.test) return {};
  const std::string type = to_lower(request.device);
  const bool all = type == "all";
  if (!all && !drivers_.knows(type)) {
    // An open device's name is accepted here as well: "cd", opened as an alias of cdaudio, answers
    // "cdaudio".
    if (request.sysinfo_query == SysinfoQuery::installname) {
      if (const auto device = table_.find(request.device)) return {.text = device->type};
    }
    return failed(MCIERR_INVALID_DEVICE_NAME);
  }
  std::vector<std::string> names;
  if (request.sysinfo_open) {
    for (const auto& device : table_.snapshot()) {
      if (all || device->type == type) names.push_back(device->name);
    }
  } else if (all) {
    names = drivers_.types();
  } else {
    // A single type lists just itself, so its quantity is 1 and 1 is the one valid number.
    names = {type};
  }
  switch (request.sysinfo_query) {
    case SysinfoQuery::quantity:
      return {.text = std::to_string(names.size()), .value = names.size()};
    case SysinfoQuery::name:
      // Numbers count from 1: with two names, 2 picks names[1], while 0 and 3 are out of range.
      if (request.sysinfo_number < 1 ||
          static_cast<size_t>(request.sysinfo_number) > names.size()) {
        return failed(MCIERR_OUTOFRANGE);
      }
      return {.text = names[static_cast<size_t>(request.sysinfo_number) - 1]};
    case SysinfoQuery::installname:
      if (all) return failed(MCIERR_CANNOT_USE_ALL);
      return {.text = type};
    case SysinfoQuery::none:
      break;
  }
  return failed(MCIERR_MISSING_PARAMETER);
}

Outcome Runtime::run_on_device(const std::shared_ptr<Device>& device, const Request& request,
                               HWND callback) {
  if (request.test) return {};
  // Shared because a command sent without wait can finish after this call has returned.
  const auto done = std::make_shared<Completion>();
  DriverReply reply;
  {
    // Held for the execute call but not for the wait, so another thread can stop or close the
    // device meanwhile.
    std::lock_guard lock(device->session_mutex);
    if (!device->session) return failed(MCIERR_INVALID_DEVICE_ID);
    reply = device->session->execute(request.command, done);
  }
  if (reply.error != 0) return failed(reply.error);
  // Has to precede the wait: a status that its driver answers but does not finish would otherwise
  // keep the caller waiting.
  finish_if_immediate(request.command.verb, *done);
  if (request.notify) arm_notify(*device, done, callback);
  const MCIERROR error = request.wait ? wait_until_done(*device, *done) : 0;
  if (error != 0) return failed(error);
  return {.text = std::move(reply.text), .value = reply.value};
}

// The device made here does not enter the table. It holds the session and gives wait_until_done
// its break key and yield fields; as no other thread can look it up, its session is used without
// session_mutex.
Outcome Runtime::run_auto_open(const Request& request, const std::string& type) {
  if (request.notify) return failed(MCIERR_NOTIFY_ON_AUTO_OPEN);
  if (request.kind != RequestKind::driver) return failed(MCIERR_ILLEGAL_FOR_AUTO_OPEN);
  if (request.test) return {};
  MCIERROR error = 0;
  const std::shared_ptr<Driver> driver = drivers_.get(type, error);
  if (!driver) return failed(error);
  const std::shared_ptr<Device> device = new_device(type, type);
  // Shareable, so that a play left running by one auto-open does not lock this process's next
  // command to the same device type out of the drive.
  device->session = driver->open({}, true, error);
  if (!device->session) return failed(error != 0 ? error : MCIERR_DRIVER);

  const auto done = std::make_shared<Completion>();
  DriverReply reply = device->session->execute(request.command, done);
  if (reply.error == 0) finish_if_immediate(request.command.verb, *done);
  const MCIERROR wait_error =
      reply.error == 0 && request.wait ? wait_until_done(*device, *done) : 0;
  // Follows a successful execute, so a failed play leaves the earlier session alone, and precedes
  // linger, which would otherwise add the new session to those being ended.
  if (reply.error == 0 && request.command.verb == Verb::play) {
    // This play has taken the drive over from any earlier one of this type, whose session
    // has nothing left to do.
    end_lingering(type);
  }
  // A play that has already finished needs its session no longer. One whose wait was cut short by
  // the break key is unfinished, and is kept just like a play sent without wait.
  if (reply.error == 0 && request.command.verb == Verb::play && !done->reason()) {
    linger(std::move(device->session), type, done);
  } else {
    device->session.reset();
  }
  if (reply.error != 0) return failed(reply.error);
  if (wait_error != 0) return failed(wait_error);
  return {.text = std::move(reply.text), .value = reply.value};
}

void Runtime::end_lingering(const std::string& type) {
  std::vector<std::unique_ptr<Session>> ended;
  {
    std::lock_guard lock(lingering_mutex_);
    for (auto at = lingering_.begin(); at != lingering_.end();) {
      if (at->second.type == type) {
        ended.push_back(std::move(at->second.session));
        at = lingering_.erase(at);
      } else {
        ++at;
      }
    }
  }
  for (auto& session : ended) reaper_.dispose(std::move(session));
}

void Runtime::linger(std::unique_ptr<Session> session, const std::string& type,
                     const std::shared_ptr<Completion>& done) {
  uint64_t key = 0;
  {
    std::lock_guard lock(lingering_mutex_);
    key = next_lingering_++;
    // Stored before the callback is registered: a play that ends in between has its callback run
    // on registration, and that must find the entry to remove it.
    lingering_.emplace(key, Lingering{type, std::move(session)});
  }
  done->on_finish([this, key](CompletionReason) {
    std::unique_ptr<Session> ended;
    {
      std::lock_guard lock(lingering_mutex_);
      if (const auto found = lingering_.find(key); found != lingering_.end()) {
        ended = std::move(found->second.session);
        lingering_.erase(found);
      }
    }
    // This can run inside the session's own call to finish, where destroying the session would
    // pull it from under its caller, so the reaper's thread does it.
    if (ended) reaper_.dispose(std::move(ended));
  });
}

MCIERROR Runtime::wait_until_done(Device& device, Completion& done) {
  // Only a press of the break key during the wait ends it.
  if (const auto key = table_.with_lock([&] { return device.break_key; })) {
    // The result is dropped on purpose: the call uses up a press left over from before the wait.
    win32::take_key_press(*key);
  }
  // A finish ends the wait promptly, while the yield procedure, the break key and a close are
  // looked at between rounds. With 50 ms rounds, an action of 120 ms calls the yield procedure
  // twice, at about 50 and 100 ms.
  while (!done.wait_for(std::chrono::milliseconds(yield_interval_ms))) {
    // Copied out so that the yield procedure runs without the table's lock and may itself call MCI
    // functions that take it.
    const auto [procedure, data, key, closed] = table_.with_lock([&] {
      return std::tuple(device.yield_proc, device.yield_data, device.break_key, device.closed);
    });
    if (closed) return 0;
    // The command goes on running; the caller gets control back as if it had been sent
    // without wait.
    if (procedure != nullptr && procedure(device.id, data) != 0) return 0;
    if (key && win32::take_key_press(*key)) return 0;
  }
  // Aborted and superseded actions answer 0 like successful ones.
  return done.reason() == CompletionReason::failure ? MCIERR_HARDWARE : 0;
}

// A device holds one pending notice. The exchange happens under the lock, so two commands arriving
// together cannot both take the same predecessor, and finishing the old one is left until the lock
// is released.
void Runtime::arm_notify(Device& device, const std::shared_ptr<Completion>& done, HWND callback) {
  const std::shared_ptr<Completion> previous =
      table_.with_lock([&] { return std::exchange(device.pending_notify, done); });
  // The driver has already aborted what the new command made unreachable; whatever is still
  // pending is replaced.
  if (previous && previous != done) previous->finish(CompletionReason::superseded);
  done->on_finish(
      [callback, id = device.id](CompletionReason reason) { post_notice(callback, id, reason); });
}

// Serves commands that are over at once, and relies on on_finish running its callback for a
// finished completion. Going through arm_notify lets the command supersede an earlier pending
// notice, which is told before this one's success is posted.
void Runtime::notify_now(Device& device, HWND callback) {
  const auto done = std::make_shared<Completion>();
  done->finish(CompletionReason::successful);
  arm_notify(device, done, callback);
}

MCIDEVICEID Runtime::id_of(const std::string& name) const {
  if (to_lower(name) == "all") return MCI_ALL_DEVICE_ID;
  const auto device = table_.find(name);
  return device ? device->id : 0;
}

void Runtime::install(const std::string& type, std::unique_ptr<Driver> driver) {
  // Sessions of a driver about to be replaced are ended before it is given up.
  close_everything();
  drivers_.install(type, std::move(driver));
}

void Runtime::close_everything() {
  for (const auto& device : table_.remove_all()) close_device(device);
  std::map<uint64_t, Lingering> sessions;
  {
    std::lock_guard lock(lingering_mutex_);
    // Swapped out so that the sessions die without the mutex held; a completion callback running
    // meanwhile finds an empty map and has nothing to dispose of.
    sessions.swap(lingering_);
  }
  sessions.clear();
  // Callbacks may have handed sessions to the reaper shortly before; waiting here means those are
  // destroyed too on return.
  reaper_.flush();
}

}  // namespace

Outcome run_request(const Request& request, HWND callback) {
  return runtime().run(request, callback);
}

MCIDEVICEID device_id_of(const std::string& name) { return runtime().id_of(name); }

DeviceTable& devices() { return runtime().table(); }

// The hooks that platform/mci/testing/runtime_testing.h declares for tests.
void install_driver(std::string type, std::unique_ptr<Driver> driver) {
  // Lower case, because open and resolve look types up that way.
  runtime().install(to_lower(type), std::move(driver));
}

void close_all_devices() { runtime().close_everything(); }

}  // namespace platform::mci
