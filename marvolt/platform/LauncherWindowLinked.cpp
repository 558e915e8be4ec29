// The launcher window linked into the program (Windows: no module to load).
#include "marvolt/app/LauncherWindow.hpp"

#include "marvolt/app/LauncherWindowImpl.hpp"
#include "marvolt/resources/Resources.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace marvolt::app {

std::unique_ptr<LauncherWindow> createGui(std::string_view portText, const std::filesystem::path& basePath)
{
    std::unique_ptr<LauncherWindow> window(new LauncherWindow());
    LauncherWindow::Impl& impl = *window->impl_;
    impl.onClose = marvolt_launcher_on_close;
    impl.run = marvolt_launcher_run;
    impl.destroy = marvolt_launcher_destroy;
    impl.free = marvolt_launcher_free;
    std::array<char, 512> error{};
    const std::string port(portText);
    // A program that carries its files shows the logo it carries.
    if (const resources::Resource* logo = resources::findResource(resources::builtIn(), "logo.png")) {
        impl.launcher = marvolt_launcher_create_with_logo(port.c_str(), logo->bytes.data(), logo->bytes.size(),
                                                          error.data(), error.size());
    } else {
        const std::u8string base = basePath.u8string();
        impl.launcher = marvolt_launcher_create(port.c_str(), reinterpret_cast<const char*>(base.c_str()), error.data(),
                                                error.size());
    }
    if (impl.launcher == nullptr) {
        throw std::runtime_error(error.data());
    }
    return window;
}

}  // namespace marvolt::app
