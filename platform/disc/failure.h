#pragma once

#include <string>

namespace platform::disc {

// What kept a drive or disc image from opening. The driver above turns the code into its own
// error number; the reason is for the user ("line 3: a TRACK without its mode").
enum class FailureCode {
  not_found,      // the image named does not exist
  invalid_image,  // no image, a broken or hostile one, or one whose data file is missing or no file
  no_drive,       // no CD drive: none given and none found
  // A device node that was named but is no CD drive, or a drive this user may not open.
  unusable_drive,
};

struct Failure {
  FailureCode code = FailureCode::invalid_image;
  std::string reason;
};

}  // namespace platform::disc
