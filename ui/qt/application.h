#pragma once

#include <memory>

#include "ui/toolkit/toolkit.h"

namespace ui::qt {

// The Qt application behind the player's window, for a main() that knows only the toolkit
// interface. One per process, on the thread that runs the window.
class Application {
 public:
  // argc and argv must outlive the application.
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The player's window with its designed controls, not yet shown.
  std::unique_ptr<toolkit::Form> create_form();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ui::qt
