#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace ui::qt {

// The top-level window: fixed client size, title bar with minimise and close but no maximise.
// Closing it and the Esc key are handed to the form, which decides what happens. The focused
// control shows its focus mark whenever the window is active, not only once a key has moved the
// focus: the keyboard works the window from its first moment.
class FormWindow final : public QWidget {
 public:
  FormWindow();

  void on_close_request(std::function<void()> handler) { close_request_ = std::move(handler); }
  void on_escape(std::function<void()> handler) { escape_ = std::move(handler); }
  // Called after the window has been painted on the screen, every time.
  void on_painted(std::function<void()> handler) { painted_handler_ = std::move(handler); }

  // Called once, in the event-loop turn after the window's first paint on the screen.
  void on_first_paint(std::function<void()> handler) { first_paint_ = std::move(handler); }

  // Called with the local files of a drop; the window takes drags that carry some.
  void on_drop(std::function<void(const std::vector<std::string>& paths)> handler);

  // True once the window has been painted on the screen since it was last shown.
  bool painted() const { return painted_; }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::function<void()> close_request_;
  std::function<void()> escape_;
  std::function<void()> painted_handler_;
  std::function<void()> first_paint_;
  std::function<void(const std::vector<std::string>& paths)> drop_;
  bool painted_ = false;
};

}  // namespace ui::qt
