#include "testing/desktop/process.h"

#include <chrono>

#include "testing/support/eventually.h"

namespace desktop {

bool eventually(const std::function<bool()>& condition, int timeout_ms) {
  return support::eventually(condition, std::chrono::milliseconds{timeout_ms},
                             std::chrono::milliseconds{poll_interval_ms});
}

void stop_process(QProcess& process, int grace_ms) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(grace_ms)) {
    process.kill();
    process.waitForFinished(wait_timeout_ms);
  }
}

bool has_ended(QProcess& process) {
  return process.state() == QProcess::NotRunning || process.waitForFinished(0);
}

ToolRun run_tool(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment, int timeout_ms) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  ToolRun run;
  if (!process.waitForFinished(timeout_ms)) {
    run.err = "did not finish: " + program + " " + arguments.join(' ');
    stop_process(process);
    return run;
  }
  run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
  return run;
}

std::optional<QString> start_for_first_line(QProcess& process, const QString& program,
                                            const QStringList& arguments) {
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForStarted(start_timeout_ms)) return std::nullopt;
  QString output;
  const bool read = eventually(
      [&] {
        process.waitForReadyRead(poll_interval_ms);
        output += QString::fromUtf8(process.readAllStandardOutput());
        return output.contains('\n') || has_ended(process);
      },
      start_timeout_ms);
  output += QString::fromUtf8(process.readAllStandardOutput());
  const QString line = output.section('\n', 0, 0).trimmed();
  if (!read || line.isEmpty()) return std::nullopt;
  return line;
}

void add_sanitizer_option(QProcessEnvironment& environment, const QString& variable,
                          const QString& option) {
  const QString options = environment.value(variable);
  environment.insert(variable, options.isEmpty() ? option : options + ":" + option);
}

}  // namespace desktop
