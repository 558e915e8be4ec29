#include "marvolt/platform/Process.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <string.h>
#include <unistd.h>

namespace marvolt::platform {

namespace {

/// _exit is safe inside a signal handler.
extern "C" void signal_handler(int)
{
    _exit(0);
}

}  // namespace

void endOnInterrupt()
{
    struct sigaction action {};
    action.sa_handler = signal_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

void raiseOpenFileLimit()
{
    rlimit limit{};
    // Raising the soft limit up to the hard one needs no privilege: with 1024 and 4096, it becomes
    // 4096.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void removeEnvironmentVariable(const char* name)
{
    // The value of a variable the program started with lies in the block that
    // /proc/<pid>/environ shows: overwrite it where it lies, then take the name out.
    if (char* value = std::getenv(name)) ::explicit_bzero(value, std::strlen(value));
    ::unsetenv(name);
}

std::filesystem::path programFile()
{
    // Throws std::filesystem::filesystem_error when the link cannot be read.
    return std::filesystem::read_symlink("/proc/self/exe");
}

}  // namespace marvolt::platform
