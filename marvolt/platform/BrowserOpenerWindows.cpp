#include "marvolt/app/BrowserOpener.hpp"

// Before windows.h, which otherwise brings the old winsock.h that Asio cannot sit beside (the
// files of a folder may be compiled as one).
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

namespace marvolt::app {

void openInBrowser(const std::string& address)
{
    // The address is ASCII: "http://localhost:" and a port.
    const std::wstring wide(address.begin(), address.end());
    ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace marvolt::app
