#pragma once

namespace ui::qt {

// Shows the form's window and picture boxes to screen readers as what they are: a window, the
// display as a line of text and the banner as a button. Called on the GUI thread before the first
// control is made; once is enough, later calls do nothing.
void install_accessibility();

}  // namespace ui::qt
