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
};

}  // namespace ui::qt
