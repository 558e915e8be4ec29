#include "marvolt/platform/SystemZone.hpp"

// Before windows.h, which otherwise brings the old winsock.h that Asio cannot sit beside (the
// files of a folder may be compiled as one).
#include <winsock2.h>
#include <windows.h>

#include <array>
#include <cstdint>

namespace marvolt::platform {

// Windows names its zones its own way ("W. Europe Standard Time"); the ICU of Windows 10
// (1903 and later) gives the IANA name of the zone set.
std::optional<std::string> systemZoneName()
{
    HMODULE icu = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (icu == nullptr) {
        return std::nullopt;
    }
    using DefaultZone = std::int32_t (*)(char16_t* result, std::int32_t capacity, int* status);
    // The detour through void (*)() tells the compiler the function type is known.
    const auto defaultZone =
        reinterpret_cast<DefaultZone>(reinterpret_cast<void (*)()>(GetProcAddress(icu, "ucal_getDefaultTimeZone")));
    std::optional<std::string> name;
    if (defaultZone != nullptr) {
        std::array<char16_t, 128> text{};
        int status = 0;
        const std::int32_t length = defaultZone(text.data(), static_cast<std::int32_t>(text.size()), &status);
        // IANA names are ASCII.
        if (status <= 0 && length > 0 && length < static_cast<std::int32_t>(text.size())) {
            name.emplace();
            for (std::int32_t i = 0; i < length; ++i) {
                if (text[i] > 0x7f) return std::nullopt;
                name->push_back(static_cast<char>(text[i]));
            }
        }
    }
    FreeLibrary(icu);
    return name;
}

}  // namespace marvolt::platform
