#pragma once

// A disc image opened while a player runs goes into that player: the second `cdplayer FILE`
// hands the image over the session bus (the media player's OpenUri) and ends, instead of
// showing a second window. Needs the application object of Qt.

#include <string>

namespace app {

// Whether `path` names a disc image (anything but a block device: a drive keeps its own tray).
bool is_disc_image(const std::string& path);

// Asks the player that holds the media player's name on the session bus to open the disc image
// at `path`, when it takes files (SupportedUriSchemes has "file"), and to come to the front.
// True once it has taken the request; false, having changed nothing, without a bus, without such a
// player, or when it does not answer in time.
bool hand_over_to_running_player(const std::string& path);

}  // namespace app
