#pragma once

#include <string>

namespace marvolt::app {

/// Asks the desktop's opener (xdg-open; on Windows the shell) to show address in the default
/// web browser, without a shell and without waiting; the outcome is not looked at. Call on the
/// window's thread: the opener is reaped from the window's loop.
void openInBrowser(const std::string& address);

}  // namespace marvolt::app
