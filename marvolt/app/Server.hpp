#pragma once

#include <filesystem>
#include <optional>

namespace marvolt::channel {
struct Hub;
}

namespace marvolt::app {

class LauncherWindow;

/// Opens the HTTP application on port (with the control API), OSC on oscPort when given,
/// starts the periodic tasks and runs the event loop:
/// on this thread without a window (never returns), else on a background thread while the
/// window runs here (returns once the window has been closed). Throws when the port cannot
/// be opened (api::OscSettingError for the OSC port).
void startServer(channel::Hub& hub, const std::filesystem::path& publicPath, unsigned short port,
                 std::optional<unsigned short> oscPort, LauncherWindow* window);

}  // namespace marvolt::app
