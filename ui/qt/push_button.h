#pragma once

#include <QPushButton>

#include "ui/qt/dispatch.h"
#include "ui/toolkit/toolkit.h"

namespace ui::qt {

// A push button raising Click, MouseDown and MouseUp. Qt delivers no input to a disabled widget,
// so a disabled button gets no events. With the focus, Space and Enter click it: the window has
// no default button that Enter would go to instead.
class PushButton final : public QPushButton, public toolkit::Button {
 public:
  PushButton(QWidget* parent, Dispatcher& dispatcher);

  bool enabled() const override;
  void set_enabled(bool enabled) override;
  std::string caption() const override;
  void on_click(toolkit::Handler handler) override { click_ = std::move(handler); }
  void on_mouse_down(toolkit::MouseHandler handler) override { mouse_down_ = std::move(handler); }
  void on_mouse_up(toolkit::MouseHandler handler) override { mouse_up_ = std::move(handler); }
  // Also stands for QAbstractButton::click(), which it hides.
  void click() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Dispatcher& dispatcher_;
  toolkit::Handler click_;
  toolkit::MouseHandler mouse_down_;
  toolkit::MouseHandler mouse_up_;
};

}  // namespace ui::qt
