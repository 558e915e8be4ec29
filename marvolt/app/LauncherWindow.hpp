#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace marvolt::app {

/// The small desktop window that says what runs and opens the page in a browser.
class LauncherWindow {
public:
    ~LauncherWindow();
    LauncherWindow(const LauncherWindow&) = delete;
    LauncherWindow& operator=(const LauncherWindow&) = delete;

    /// Replaces the default closing: the window manager's close request calls handler.
    void onCloseRequest(std::function<void()> handler);
    /// Runs the window's loop on this thread until the window has been destroyed.
    void run();
    /// Destroys the window; run() returns once the current handler has finished.
    void destroy();

private:
    friend std::unique_ptr<LauncherWindow> createGui(std::string_view portText, const std::filesystem::path& basePath);
    LauncherWindow();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Loads the window module (on Windows: linked in) and builds the window (not yet running). Throws
/// std::runtime_error when the module cannot be loaded, there is no display or the logo is
/// missing or not a PNG.
std::unique_ptr<LauncherWindow> createGui(std::string_view portText, const std::filesystem::path& basePath);

}  // namespace marvolt::app
