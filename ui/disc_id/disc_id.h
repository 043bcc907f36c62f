#pragma once

#include <string>

#include "ui/disc_id/table_of_contents.h"

namespace ui {

// The online disc database's disc ID of the audio session `toc` (28 characters of base64 with
// ".", "_" and "-"), computed by libdiscid; empty when libdiscid refuses the table (no track,
// more than 99, addresses out of order).
std::string musicbrainz_disc_id(const TableOfContents& toc);

// The table as the database's fuzzy match takes it: first track, last track, lead-out, then each
// track's start, joined by "+" ("1+6+95462+150+15363+..."); empty when the table is.
std::string toc_parameter(const TableOfContents& toc);

}  // namespace ui
