/*
 * Shows a modal message box from a numeric style, which the toolkit decodes into an icon and a
 * foreground wish.
 */
#include "ui/qt/message_box.h"

#include <QMessageBox>
#include <QTimer>

#include "ui/qt/text.h"
#include "ui/toolkit/toolkit.h"

namespace ui::qt {
namespace {

QMessageBox::Icon icon_of(toolkit::MessageIcon icon) {
  switch (icon) {
    case toolkit::MessageIcon::stop:
      return QMessageBox::Critical;
    case toolkit::MessageIcon::question:
      return QMessageBox::Question;
    case toolkit::MessageIcon::exclamation:
      return QMessageBox::Warning;
    case toolkit::MessageIcon::information:
      return QMessageBox::Information;
    case toolkit::MessageIcon::none:
      break;
  }
  // Reached for no icon and for values outside the enumeration.
  return QMessageBox::NoIcon;
}

}  // namespace

int show_message_box(QWidget* owner, std::string_view text, uint32_t style,
                     std::optional<std::string_view> title, std::string_view detail) {
  const toolkit::MessageBoxStyle decoded = toolkit::decode_style(style);
  QString body = to_qstring(text);
  body.replace("\r\n", "\n");
  QMessageBox box(icon_of(decoded.icon), to_qstring(title.value_or(toolkit::application_title)),
                  body, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  if (!detail.empty()) box.setDetailedText(to_qstring(detail));
  if (decoded.foreground == toolkit::Foreground::bring) {
    // The zero timer fires once exec() runs its event loop. With the box as context, the call is
    // dropped if the box is gone, so the captured reference cannot dangle.
    QTimer::singleShot(0, &box, [&box] {
      box.raise();
      box.activateWindow();
    });
  }
  box.exec();
  // OK is the only button, so dismissing the box another way reports the same.
  return toolkit::id_ok;
}

}  // namespace ui::qt
