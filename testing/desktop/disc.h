#pragma once

#include <QString>
#include <QStringList>

namespace desktop {

// Writes a silent disc image with mkdisc: its cue sheet at `cue_path`, one track for each length
// as mkdisc takes it ("0:30", "data:0:10"). A failure is reported to the running test with
// mkdisc's own words, and false returned.
bool make_disc(const QString& cue_path, const QStringList& lengths);

}  // namespace desktop
