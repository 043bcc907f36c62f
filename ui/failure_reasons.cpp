#include "ui/failure_reasons.h"

#include <utility>

namespace ui {
namespace {

void join(std::string& reasons, std::string_view reason) {
  if (!reasons.empty()) reasons += "; ";
  reasons += reason;
}

}  // namespace

FailureReasons::FailureReasons() : window_thread_(std::this_thread::get_id()) {}

void FailureReasons::reported(std::string_view reason) noexcept {
  try {
    if (std::this_thread::get_id() == window_thread_) {
      if (command_ != nullptr) join(command_->kept_, reason);
      return;
    }
    std::lock_guard lock(mutex_);
    if (!arrived_) return;
    const bool first = background_.empty();
    join(background_, reason);
    if (first) arrived_();
  } catch (...) {
    // A reason that cannot be kept leaves the failure to its error number.
  }
}

FailureReasons::Command::Command(FailureReasons* reasons)
    // Only the window's thread has commands: elsewhere nothing is kept.
    : reasons_(reasons != nullptr && std::this_thread::get_id() == reasons->window_thread_
                   ? reasons
                   : nullptr) {
  if (reasons_ != nullptr) outer_ = std::exchange(reasons_->command_, this);
}

FailureReasons::Command::~Command() {
  if (reasons_ != nullptr) reasons_->command_ = outer_;
}

std::string FailureReasons::Command::take() { return std::exchange(kept_, std::string()); }

void FailureReasons::on_background(std::function<void()> arrived) {
  std::function<void()> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(arrived_, std::move(arrived));
  }
  // Destroyed outside the lock: what it holds may take locks of its own.
}

std::string FailureReasons::take_background() {
  std::lock_guard lock(mutex_);
  return std::exchange(background_, std::string());
}

}  // namespace ui
