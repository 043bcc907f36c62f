#include "ui/qt/label.h"

#include "ui/qt/text.h"

namespace ui::qt {

Label::Label(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::NoFocus);
}

std::string Label::caption() const { return to_string(text()); }

void Label::set_caption(std::string_view text) { setText(to_qstring(text)); }

}  // namespace ui::qt
