#include "ui/error_report.h"

namespace ui {

std::string failure_text(std::string_view description) {
  return "Unexpected error: " + std::string(description);
}

std::string ErrorReport::describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const mci::RaisedError& raised) {
    std::string text = "Error " + std::to_string(raised.number());
    if (!raised.source().empty()) text += " in " + raised.source();
    return text + ": " + raised.description();
  } catch (const std::exception& other) {
    return std::string("Error: ") + other.what();
  } catch (...) {
    return "Error: an unknown failure";
  }
}

bool ErrorReport::show_box(const std::string& text, std::uint32_t style, std::string_view detail) {
  if (box_open_) return false;
  box_open_ = true;
  struct Closed {
    bool& open;
    ~Closed() { open = false; }
  } closed{box_open_};
  form_.message_box(text, style, std::nullopt, detail);
  return true;
}

void ErrorReport::report(std::exception_ptr error) noexcept {
  try {
    const std::string text = describe(error);
    errors_ << "cdplayer: " << text << std::endl;
    if (box_open_ || text == last_boxed_) return;
    last_boxed_ = text;
    show_box(text, toolkit::mb_iconstop, {});
  } catch (...) {
    // Nothing is left to report with; the window goes on.
  }
}

void ErrorReport::report_failed_play(const mci::RaisedError& error,
                                     std::string_view reason) noexcept {
  try {
    const std::string text = describe(std::make_exception_ptr(error));
    errors_ << "cdplayer: " << text << std::endl;
    // The same error from the ticks that follow is then no news.
    if (show_box(failure_text(error.description()), failure_box_style, reason)) last_boxed_ = text;
  } catch (...) {
    // Nothing is left to report with; the window goes on.
  }
}

}  // namespace ui
