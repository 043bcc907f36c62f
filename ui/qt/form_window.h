#pragma once

#include <QWidget>
#include <functional>

namespace ui::qt {

// The top-level window: fixed client size, title bar with minimise and close but no maximise.
// Closing it and the Esc key are handed to the form, which decides what happens.
class FormWindow final : public QWidget {
 public:
  FormWindow();

  void on_close_request(std::function<void()> handler) { close_request_ = std::move(handler); }
  void on_escape(std::function<void()> handler) { escape_ = std::move(handler); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> close_request_;
  std::function<void()> escape_;
};

}  // namespace ui::qt
