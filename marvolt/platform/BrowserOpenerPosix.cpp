#include "marvolt/app/BrowserOpener.hpp"

#include <FL/Fl.H>

#include <cstdint>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace marvolt::app {

namespace {

constexpr double kReapInterval = 0.5;  // seconds

// Collects the opener once it has ended, so that no zombie is left behind.
void reapWhenDone(void* data)
{
    const auto pid = static_cast<pid_t>(reinterpret_cast<std::intptr_t>(data));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        Fl::repeat_timeout(kReapInterval, reapWhenDone, data);
    }
}

}  // namespace

void openInBrowser(const std::string& address)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return;
    }
    // The browser may outlive this process: it must not inherit the listener, the
    // connections or the display connection.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    char opener[] = "xdg-open";
    std::string argument = address;
    char* argv[] = {opener, argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener, &actions, nullptr, argv, environ) == 0) {
        Fl::add_timeout(kReapInterval, reapWhenDone, reinterpret_cast<void*>(static_cast<std::intptr_t>(pid)));
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace marvolt::app
