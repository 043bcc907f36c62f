/*
 * Runs the mkdisc tool to write a silent disc image, turning a non-zero exit code into a non-fatal
 * test failure and a false return.
 */
#include "testing/desktop/disc.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include "testing/desktop/process.h"

namespace desktop {

bool make_disc(const QString& cue_path, const QStringList& lengths) {
  const ToolRun run = run_tool(MKDISC_PATH, QStringList{"--pattern", "silence", cue_path} + lengths,
                               QProcessEnvironment::systemEnvironment());
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  return run.exit_code == 0;
}

}  // namespace desktop
