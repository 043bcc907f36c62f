#pragma once

#include <QMimeData>
#include <string>
#include <vector>

namespace ui::qt {

// The local files a drag carries, as paths in the file system's own bytes: its URLs of local
// files (a file manager's), else the file: URLs of its text, one to a line (a URL dragged as
// text). URLs of anything else are left out; empty when none is left.
std::vector<std::string> dropped_files(const QMimeData& data);

}  // namespace ui::qt
