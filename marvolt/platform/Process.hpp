#pragma once

#include <filesystem>

namespace marvolt::platform {

/// Makes the interrupt (Ctrl+C) end the process at once with status 0.
void endOnInterrupt();

/// Every display holds one connection: allows as many open files as the system lets us.
void raiseOpenFileLimit();

/// Removes the variable from this process's environment: getenv no longer finds it, the
/// programs this one starts do not inherit it, and on Linux its value no longer shows in
/// /proc/<pid>/environ (it is overwritten where it lay).
void removeEnvironmentVariable(const char* name);

/// The running program's own file.
std::filesystem::path programFile();

}  // namespace marvolt::platform
