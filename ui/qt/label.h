#pragma once

#include <QLabel>

#include "ui/toolkit/toolkit.h"

namespace ui::qt {

// A label with a thin sunken border, showing its text as plain text: no markup, and an
// ampersand as typed.
class Label final : public QLabel, public toolkit::Label {
 public:
  explicit Label(QWidget* parent);
  std::string caption() const override;
  void set_caption(std::string_view text) override;
  void set_tool_tip(std::string_view text) override;
  std::string tool_tip() const override;

 private:
  std::string tool_tip_;
};

}  // namespace ui::qt
