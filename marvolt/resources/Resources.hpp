#pragma once

#include <span>
#include <string_view>

namespace marvolt::resources {

/// A file carried inside the program: its name in the resource folder ("logo.png",
/// "public/index.html") and its bytes.
struct Resource {
    std::string_view name;
    std::string_view bytes;
};

/// The files built into this program; empty for a program that reads its resource folder.
std::span<const Resource> builtIn();

/// The resource of that name in files, or nullptr.
const Resource* findResource(std::span<const Resource> files, std::string_view name);

}  // namespace marvolt::resources
