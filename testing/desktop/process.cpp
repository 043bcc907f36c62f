/*
 * Adapts Qt strings, lists and environments to the support library's calls for polling, running
 * and spawning. Both run_tool and spawn_helper pass their arguments through child_argv and
 * child_environment; the first blocks until the program ends or times out and returns its text,
 * the second hands a live child to the caller, who owns it. The last two functions only edit an
 * environment object, so they have to be called before a program is started with it.
 */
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

std::vector<std::string> child_argv(const QStringList& program_and_arguments) {
  std::vector<std::string> argv;
  for (const QString& argument : program_and_arguments) argv.push_back(argument.toStdString());
  return argv;
}

std::optional<support::Environment> child_environment(const QProcessEnvironment& environment) {
  // Unset means "inherit"; an explicitly empty environment instead yields a map without entries,
  // so the two cases stay distinct.
  if (environment.inheritsFromParent()) return std::nullopt;
  support::Environment variables;
  for (const QString& name : environment.keys()) {
    variables[name.toStdString()] = environment.value(name).toStdString();
  }
  return variables;
}

ToolRun run_tool(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment, int timeout_ms) {
  // The program goes first in the list and so becomes argv[0]. Keeping errors apart leaves out
  // free of warnings, which matters to callers such as bus_name_has_owner that compare it whole.
  const support::RunResult run = support::run(child_argv(QStringList{program} + arguments),
                                              {.environment = child_environment(environment),
                                               .errors_apart = true,
                                               .timeout = std::chrono::milliseconds{timeout_ms}});
  return {.exit_code = run.exit_code,
          .out = QString::fromStdString(run.output).trimmed(),
          .err = QString::fromStdString(run.errors).trimmed()};
}

std::optional<support::ChildProcess> spawn_helper(const QStringList& program_and_arguments,
                                                  const QProcessEnvironment& environment,
                                                  support::Output output, std::string& error) {
  return support::ChildProcess::spawn(child_argv(program_and_arguments),
                                      {.environment = child_environment(environment),
                                       .output = output,
                                       .errors = support::Errors::discarded,
                                       .grace_ms = std::chrono::milliseconds{wait_timeout_ms}},
                                      error);
}

void add_sanitizer_option(QProcessEnvironment& environment, const QString& variable,
                          const QString& option) {
  // With "a=1" already set, adding "b=2" gives "a=1:b=2"; a missing or empty variable gets the
  // option alone, without a leading colon.
  const QString options = environment.value(variable);
  environment.insert(variable, options.isEmpty() ? option : options + ":" + option);
}

void keep_off_the_network(QProcessEnvironment& environment) {
  // Port 9 (discard) on the loopback: nothing listens there on a test machine.
  for (const char* variable : {"CDPLAYER_MUSICBRAINZ_URL", "CDPLAYER_COVERART_URL"}) {
    environment.insert(variable, "http://127.0.0.1:9");
  }
}

}  // namespace desktop
