// The launcher window linked into the program (Windows: no module to load).
#include "marvolt/app/LauncherWindow.hpp"

#include "marvolt/app/LauncherWindowImpl.hpp"

namespace marvolt::app {

std::unique_ptr<LauncherWindow> createGui(std::string_view portText, const std::filesystem::path& basePath)
{
    std::unique_ptr<LauncherWindow> window(new LauncherWindow());
    LauncherWindow::Impl& impl = *window->impl_;
    impl.onClose = marvolt_launcher_on_close;
    impl.run = marvolt_launcher_run;
    impl.destroy = marvolt_launcher_destroy;
    impl.free = marvolt_launcher_free;
    impl.createLauncher(marvolt_launcher_create, marvolt_launcher_create_with_logo, portText, basePath);
    return window;
}

}  // namespace marvolt::app
