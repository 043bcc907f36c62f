#pragma once

#include <QString>
#include <QTextDocument>
#include <string>
#include <string_view>

namespace ui::qt {

inline QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string to_string(const QString& text) { return text.toUtf8().toStdString(); }

// A tool tip that shows `text` as typed: Qt takes a text that looks like markup for rich text.
inline QString plain_tool_tip(std::string_view text) {
  const QString plain = to_qstring(text);
  return Qt::mightBeRichText(plain) ? "<qt>" + plain.toHtmlEscaped() + "</qt>" : plain;
}

}  // namespace ui::qt
