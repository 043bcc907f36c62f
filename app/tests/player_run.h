#pragma once

// What the tests of the real program share: the environment it runs in and its MCI trace.

#include <QFile>
#include <QProcessEnvironment>
#include <QString>

#include "testing/desktop/process.h"

namespace app::testing {

// Offscreen, without sound, its drive locks in `folder` and its commands traced to `trace_path`.
inline QProcessEnvironment player_environment(const QString& folder, const QString& trace_path) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("XDG_RUNTIME_DIR", folder);
  environment.insert("MCI_CDAUDIO_OUTPUT", "none");
  environment.insert("MCI_TRACE", trace_path);
  environment.remove("MCI_CDAUDIO_DEVICE");
  desktop::keep_off_the_network(environment);
  desktop::add_sanitizer_option(environment, "TSAN_OPTIONS", "ignore_noninstrumented_modules=1");
  return environment;
}

// The file's text; empty when there is none.
inline QString read_text(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace app::testing
