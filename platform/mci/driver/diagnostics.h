#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

// A driver's words for why a command failed. The error number says what failed; the reason says
// why ("cannot read the disc image /x.cue: line 3: a TRACK without its mode"). A driver reports
// the reason where it finds it. It goes to the diagnostics sink (standard error unless replaced)
// and, while a command string runs on the reporting thread, into that command's line of the
// MCI_TRACE file.
namespace platform::mci {

// Receives each reason with the name of the part that gave it ("cdaudio"). Called on the thread
// that reports, one call at a time; it must not report itself.
using DiagnosticsSink = std::function<void(std::string_view source, std::string_view reason)>;

namespace diagnostics_detail {

struct State {
  std::mutex mutex;
  DiagnosticsSink sink;
};

inline State& state() {
  static State instance;
  return instance;
}

inline thread_local std::string* collecting = nullptr;

}  // namespace diagnostics_detail

// Sends reasons to `sink` from now on, or to standard error again when it is empty. Returns the
// sink it replaces (empty for standard error), so that a test can put it back.
inline DiagnosticsSink set_diagnostics_sink(DiagnosticsSink sink) {
  diagnostics_detail::State& state = diagnostics_detail::state();
  std::lock_guard lock(state.mutex);
  return std::exchange(state.sink, std::move(sink));
}

// Reports why something `source` was asked to do failed. Never throws.
inline void report_failure(std::string_view source, std::string_view reason) noexcept {
  try {
    if (std::string* reasons = diagnostics_detail::collecting) {
      if (!reasons->empty()) reasons->append("; ");
      reasons->append(reason);
    }
    diagnostics_detail::State& state = diagnostics_detail::state();
    std::lock_guard lock(state.mutex);
    if (state.sink) {
      state.sink(source, reason);
    } else {
      std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(source.size()), source.data(),
                   static_cast<int>(reason.size()), reason.data());
    }
  } catch (...) {
    // A reason that cannot be told leaves the failure as it is.
  }
}

// While it lives, keeps the reasons reported on this thread, for the trace of one command.
// Scopes nest: the inner one keeps what is reported while it lives.
class ReportedReasons {
 public:
  ReportedReasons() : outer_(std::exchange(diagnostics_detail::collecting, &reasons_)) {}
  ~ReportedReasons() { diagnostics_detail::collecting = outer_; }
  ReportedReasons(const ReportedReasons&) = delete;
  ReportedReasons& operator=(const ReportedReasons&) = delete;

  // Hands over the reasons so far, joined by "; "; empty when there were none.
  std::string take() { return std::exchange(reasons_, std::string()); }

 private:
  std::string reasons_;
  std::string* outer_;
};

}  // namespace platform::mci
