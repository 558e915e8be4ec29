/*
 * Loads the launcher window from a shared module at run time and creates the launcher through the
 * functions found in it. A copy built into the program is preferred to the file beside the
 * program. Each function is looked up by name and stored in the window's impl, so the module must
 * stay loaded after createGui returns.
 */
#include "marvolt/app/LauncherWindow.hpp"

#include "marvolt/app/LauncherWindowImpl.hpp"
#include "marvolt/platform/Process.hpp"
#include "marvolt/resources/Resources.hpp"
#include "marvolt/resources/UnpackFolder.hpp"

#include <dlfcn.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace marvolt::app {

namespace {

/// The module beside the running program.
std::filesystem::path modulePath()
{
    return platform::programFile().parent_path() / MARVOLT_LAUNCHER_MODULE;
}

template <class Function>
Function symbol(void* module, const char* name, const std::filesystem::path& file)
{
    // The name must match the module's exported symbol exactly, and Function its real signature:
    // the cast below checks nothing.
    void* address = dlsym(module, name);
    if (address == nullptr) {
        throw std::runtime_error("the window module " + file.string() + " lacks " + name);
    }
    return reinterpret_cast<Function>(address);
}

}  // namespace

std::unique_ptr<LauncherWindow> createGui(std::string_view portText, const std::filesystem::path& basePath)
{
    std::filesystem::path file = modulePath();
    // A program that carries the module writes it to a folder of its own, which goes at the end
    // of this function, once the module is loaded.
    std::optional<resources::UnpackFolder> unpacked;
    if (const resources::Resource* builtInModule =
            resources::findResource(resources::builtIn(), MARVOLT_LAUNCHER_MODULE)) {
        // From here file names the unpacked copy, in the load and in the error texts.
        unpacked.emplace();
        file = unpacked->write(MARVOLT_LAUNCHER_MODULE, builtInModule->bytes);
    }
    // RTLD_NOW resolves the module's own undefined functions here, so a missing one fails now and
    // not at its first call.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        throw std::runtime_error("cannot load the window module: " + std::string(dlerror()));
    }
    std::unique_ptr<LauncherWindow> window(new LauncherWindow());
    LauncherWindow::Impl& impl = *window->impl_;
    impl.onClose = symbol<marvolt_launcher_on_close_fn>(module, "marvolt_launcher_on_close", file);
    impl.run = symbol<marvolt_launcher_run_fn>(module, "marvolt_launcher_run", file);
    impl.destroy = symbol<marvolt_launcher_destroy_fn>(module, "marvolt_launcher_destroy", file);
    impl.free = symbol<marvolt_launcher_free_fn>(module, "marvolt_launcher_free", file);
    // Both lookups finish before createLauncher is entered, so a module lacking any of the six
    // functions throws before a launcher is created.
    impl.createLauncher(symbol<marvolt_launcher_create_fn>(module, "marvolt_launcher_create", file),
                        symbol<marvolt_launcher_create_with_logo_fn>(module, "marvolt_launcher_create_with_logo", file),
                        portText, basePath);
    return window;
}

}  // namespace marvolt::app
