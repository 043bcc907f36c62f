#include "ui/qt/label.h"

#include "ui/qt/text.h"

namespace ui::qt {

Label::Label(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // One pixel of sunken border leaves room for a line of the default font in 17 pixels.
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::NoFocus);
}

std::string Label::caption() const { return to_string(text()); }

void Label::set_caption(std::string_view text) { setText(to_qstring(text)); }

void Label::set_tool_tip(std::string_view text) {
  tool_tip_ = text;
  setToolTip(plain_tool_tip(text));
}

std::string Label::tool_tip() const { return tool_tip_; }

}  // namespace ui::qt
