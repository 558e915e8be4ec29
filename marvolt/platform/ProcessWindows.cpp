#include "marvolt/platform/Process.hpp"

// Before windows.h, which otherwise brings the old winsock.h that Asio cannot sit beside (the
// files of a folder may be compiled as one).
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace marvolt::platform {

namespace {

/// Runs on a thread of its own that the console starts for the event.
BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        std::_Exit(0);
    }
    return FALSE;
}

}  // namespace

void endOnInterrupt()
{
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

// Sockets are not counted against a limit of open files here.
void raiseOpenFileLimit() {}

// The C runtime keeps a copy of the environment for getenv; the system's block is what a
// started program inherits. An empty value removes the variable from both.
void removeEnvironmentVariable(const char* name)
{
    _putenv_s(name, "");
    SetEnvironmentVariableA(name, nullptr);
}

std::filesystem::path programFile()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "GetModuleFileNameW");
        }
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace marvolt::platform
