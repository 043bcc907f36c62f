#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ui::qt {

inline QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string to_string(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace ui::qt
