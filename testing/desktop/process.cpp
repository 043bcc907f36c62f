#include "testing/desktop/process.h"

#include <chrono>
#include <string>
#include <vector>

#include "testing/support/child_process.h"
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
  std::vector<std::string> argv{program.toStdString()};
  for (const QString& argument : arguments) argv.push_back(argument.toStdString());
  support::RunOptions options{.errors_apart = true,
                              .timeout = std::chrono::milliseconds{timeout_ms}};
  if (!environment.inheritsFromParent()) {
    options.environment.emplace();
    for (const QString& name : environment.keys())
      (*options.environment)[name.toStdString()] = environment.value(name).toStdString();
  }
  const support::RunResult run = support::run(argv, options);
  return {.exit_code = run.exit_code,
          .out = QString::fromStdString(run.output).trimmed(),
          .err = QString::fromStdString(run.errors).trimmed()};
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
