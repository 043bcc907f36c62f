// Which files a drag onto the window carries.

#include "ui/qt/dropped_files.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QString>
#include <QUrl>
#include <string>
#include <vector>

#include "testing/support/case_name.h"

namespace ui::qt {
namespace {

// One drag and the paths expected from it, in order; an empty expected list means that the drag
// offers no file.
struct DragCase {
  std::string name;
  std::vector<QString> urls;  // as text/uri-list
  QString text;               // as text/plain, when there are no URLs
  std::vector<std::string> expected;
};

void PrintTo(const DragCase& row, std::ostream* out) { *out << row.name; }

class DroppedFiles : public ::testing::TestWithParam<DragCase> {};

// Builds the drag as another program would offer it. A row's text counts only if it has no URLs,
// and a row with neither leaves the data empty.
TEST_P(DroppedFiles, AreTheLocalFilesOfTheDrag) {
  const DragCase& row = GetParam();
  QMimeData data;
  if (!row.urls.empty()) {
    QList<QUrl> urls;
    for (const QString& url : row.urls) urls.append(QUrl(url));
    data.setUrls(urls);
  } else if (!row.text.isEmpty()) {
    data.setText(row.text);
  }
  EXPECT_EQ(dropped_files(data), row.expected);
}

// The paths are expected decoded, as UTF-8: %20 becomes a space and %C3%A9 the bytes C3 A9. A file
// URL counts with no host or with localhost, and a remote one is skipped without losing its
// neighbours. Plain text must hold file URLs, one to a line ended by LF or CRLF; a bare path is
// not taken.
const std::vector<DragCase> drag_cases = {
    {"OneFile", {"file:///discs/a.cue"}, {}, {"/discs/a.cue"}},
    {"EscapedName", {"file:///discs/my%20disc%20%C3%A9.cue"}, {}, {"/discs/my disc \xC3\xA9.cue"}},
    {"Localhost", {"file://localhost/discs/a.cue"}, {}, {"/discs/a.cue"}},
    {"SeveralInOrder", {"file:///b.cue", "file:///a.cue"}, {}, {"/b.cue", "/a.cue"}},
    {"RemoteLeftOut", {"https://example.org/a.cue", "file:///a.cue"}, {}, {"/a.cue"}},
    {"OtherHostLeftOut", {"file://elsewhere/a.cue"}, {}, {}},
    {"UrlAsText", {}, "file:///discs/a.cue\r\n", {"/discs/a.cue"}},
    {"UrlsAsTextLines", {}, "file:///a.cue\nfile:///b.toc\n", {"/a.cue", "/b.toc"}},
    {"PlainTextIsNoFile", {}, "/discs/a.cue", {}},
    {"RemoteUrlAsText", {}, "http://example.org/a.cue", {}},
    {"Nothing", {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Drags, DroppedFiles, ::testing::ValuesIn(drag_cases), support::case_name);

}  // namespace
}  // namespace ui::qt
