#pragma once

// Waiting on conditions and on programs, for tests that start real programs: every wait has a
// generous bound, and nothing waits longer than its condition takes.

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/support/child_process.h"

namespace desktop {

inline constexpr int start_timeout_ms = 60'000;  // sanitizer builds start slowly
inline constexpr int wait_timeout_ms = 30'000;
inline constexpr int poll_interval_ms = 50;

// Polls `condition` until it holds (true) or the time is up (false).
bool eventually(const std::function<bool()>& condition, int timeout_ms = wait_timeout_ms);

struct ToolRun {
  int exit_code = -1;  // -1: it crashed, did not start or did not finish in time
  QString out;         // trimmed
  QString err;         // trimmed; says so when it did not finish
};

// Runs `program` (looked up on PATH) with `arguments` in `environment` to its end, stopped after
// `timeout_ms`; its standard input is empty.
ToolRun run_tool(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment, int timeout_ms = wait_timeout_ms);

// A program and its arguments, and an environment, as support::ChildProcess takes them: an
// environment that inherits from the parent (QProcessEnvironment's default) is left unset.
std::vector<std::string> child_argv(const QStringList& program_and_arguments);
std::optional<support::Environment> child_environment(const QProcessEnvironment& environment);

// Starts one of the programs a desktop is made of (a bus, a display server, a window manager),
// its standard error dropped and its output dropped or a pipe to read from; it is stopped when
// the returned process goes away, given wait_timeout_ms to end on SIGTERM.
std::optional<support::ChildProcess> spawn_helper(const QStringList& program_and_arguments,
                                                  const QProcessEnvironment& environment,
                                                  support::Output output, std::string& error);

// Adds `option` to a sanitizer's options in `environment` (TSAN_OPTIONS, LSAN_OPTIONS), after
// any the caller's environment already has.
void add_sanitizer_option(QProcessEnvironment& environment, const QString& variable,
                          const QString& option);

// Points the player's online lookups at a closed local port, so that a test of the real program
// never reaches the real services; a test that serves them itself sets the two variables after.
void keep_off_the_network(QProcessEnvironment& environment);

}  // namespace desktop
