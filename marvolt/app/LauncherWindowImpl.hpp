#pragma once

#include "marvolt/app/LauncherModule.h"
#include "marvolt/app/LauncherWindow.hpp"

#include <filesystem>
#include <functional>
#include <string_view>

namespace marvolt::app {

/// The window's functions (linked in, or looked up in the loaded module) and the window they
/// act on.
struct LauncherWindow::Impl {
    marvolt_launcher* launcher = nullptr;
    marvolt_launcher_on_close_fn onClose = nullptr;
    marvolt_launcher_run_fn run = nullptr;
    marvolt_launcher_destroy_fn destroy = nullptr;
    marvolt_launcher_free_fn free = nullptr;
    std::function<void()> closeHandler;

    static void onCloseRequest(void* context) { static_cast<Impl*>(context)->closeHandler(); }

    // A loaded module stays loaded: the windowing libraries keep state until the process ends.
    ~Impl()
    {
        if (launcher != nullptr) free(launcher);
    }

    /// Builds the window with create, or with createWithLogo when the program carries its
    /// logo: the logo is then read from memory, else from basePath. Throws std::runtime_error
    /// with the window's own message when it cannot be built.
    void createLauncher(marvolt_launcher_create_fn create, marvolt_launcher_create_with_logo_fn createWithLogo,
                        std::string_view portText, const std::filesystem::path& basePath);
};

}  // namespace marvolt::app
