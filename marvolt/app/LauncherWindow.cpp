#include "marvolt/app/LauncherWindow.hpp"

#include "marvolt/app/LauncherWindowImpl.hpp"

namespace marvolt::app {

LauncherWindow::LauncherWindow() : impl_(std::make_unique<Impl>()) {}

LauncherWindow::~LauncherWindow() = default;

void LauncherWindow::onCloseRequest(std::function<void()> handler)
{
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
