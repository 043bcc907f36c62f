/*
 * Collects file paths from a drag, passing URLs from either source through one filter. The text is
 * consulted only when the drag has no URL list, even if that list yields no path.
 */
#include "ui/qt/dropped_files.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace ui::qt {
namespace {

void add_local_file(const QUrl& url, std::vector<std::string>& paths) {
  if (!url.isValid() || !url.isLocalFile()) return;
  // file://host/... names a file of another machine.
  if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return;
  QUrl here = url;
  here.setHost(QString());  // Qt keeps "localhost" in the path as a UNC host
  const QString path = here.toLocalFile();
  // Encodes the name as the file system's bytes, not always UTF-8.
  if (!path.isEmpty()) paths.push_back(QFile::encodeName(path).toStdString());
}

}  // namespace

std::vector<std::string> dropped_files(const QMimeData& data) {
  std::vector<std::string> paths;
  if (data.hasUrls()) {
    for (const QUrl& url : data.urls()) add_local_file(url, paths);
    return paths;
  }
  if (!data.hasText()) return paths;
  for (const QString& line : data.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    // Splitting at the newline leaves a carriage return on CRLF lines, which trimming removes.
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
      add_local_file(QUrl(trimmed, QUrl::StrictMode), paths);
  }
  return paths;
}

}  // namespace ui::qt
