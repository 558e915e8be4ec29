/*
 * Wraps the launcher's C functions, held as pointers in Impl, in a C++ class. The constructor
 * makes just the Impl; createLauncher must have succeeded before the other methods pass its
 * launcher on.
 */
#include "marvolt/app/LauncherWindow.hpp"

#include "marvolt/app/LauncherWindowImpl.hpp"

#include "marvolt/resources/Resources.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace marvolt::app {

void LauncherWindow::Impl::createLauncher(marvolt_launcher_create_fn create,
                                          marvolt_launcher_create_with_logo_fn createWithLogo,
                                          std::string_view portText, const std::filesystem::path& basePath)
{
    std::array<char, 512> error{};
    // A string_view need not end in NUL, which the C functions expect, hence the copy.
    const std::string port(portText);
    // A built-in logo is preferred; basePath is used only when there is none.
    if (const resources::Resource* logo = resources::findResource(resources::builtIn(), "logo.png")) {
        launcher = createWithLogo(port.c_str(), logo->bytes.data(), logo->bytes.size(), error.data(), error.size());
    } else {
        const std::u8string base = basePath.u8string();
        launcher = create(port.c_str(), reinterpret_cast<const char*>(base.c_str()), error.data(), error.size());
    }
    if (launcher == nullptr) {
        throw std::runtime_error(error.data());
    }
}

LauncherWindow::LauncherWindow() : impl_(std::make_unique<Impl>()) {}

LauncherWindow::~LauncherWindow() = default;

void LauncherWindow::onCloseRequest(std::function<void()> handler)
{
    // Stored before registering, since the callback gets the Impl as its context; an empty handler
    // registers null instead.
    impl_->closeHandler = std::move(handler);
    impl_->onClose(impl_->launcher, impl_->closeHandler ? Impl::onCloseRequest : nullptr, impl_.get());
}

void LauncherWindow::run()
{
    impl_->run(impl_->launcher);
}

void LauncherWindow::destroy()
{
    impl_->destroy(impl_->launcher);
}

}  // namespace marvolt::app
