// The launcher window linked into the program (Windows: no module to load).
#include "marvolt/app/LauncherWindow.hpp"

#include "marvolt/app/LauncherModule.h"
#include "marvolt/resources/Resources.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace marvolt::app {

struct LauncherWindow::Impl {
    marvolt_launcher* launcher = nullptr;
    std::function<void()> closeHandler;

    static void onCloseRequest(void* context) { static_cast<Impl*>(context)->closeHandler(); }

    ~Impl()
    {
        if (launcher != nullptr) marvolt_launcher_free(launcher);
    }
};

LauncherWindow::LauncherWindow() : impl_(std::make_unique<Impl>()) {}

LauncherWindow::~LauncherWindow() = default;

void LauncherWindow::onCloseRequest(std::function<void()> handler)
{
    impl_->closeHandler = std::move(handler);
    marvolt_launcher_on_close(impl_->launcher, impl_->closeHandler ? Impl::onCloseRequest : nullptr, impl_.get());
}

void LauncherWindow::run()
{
    marvolt_launcher_run(impl_->launcher);
}

void LauncherWindow::destroy()
{
    marvolt_launcher_destroy(impl_->launcher);
}

std::unique_ptr<LauncherWindow> createGui(std::string_view portText, const std::filesystem::path& basePath)
{
    std::unique_ptr<LauncherWindow> window(new LauncherWindow());
    std::array<char, 512> error{};
    const std::string port(portText);
    // A program that carries its files shows the logo it carries.
    if (const resources::Resource* logo = resources::findResource(resources::builtIn(), "logo.png")) {
        window->impl_->launcher = marvolt_launcher_create_with_logo(port.c_str(), logo->bytes.data(),
                                                                    logo->bytes.size(), error.data(), error.size());
    } else {
        const std::u8string base = basePath.u8string();
        window->impl_->launcher = marvolt_launcher_create(port.c_str(), reinterpret_cast<const char*>(base.c_str()),
                                                          error.data(), error.size());
    }
    if (window->impl_->launcher == nullptr) {
        throw std::runtime_error(error.data());
    }
    return window;
}

}  // namespace marvolt::app
