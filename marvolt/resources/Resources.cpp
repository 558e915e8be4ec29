/*
 * Finds a file by exact name in a linear search; the result points into the storage behind files.
 */
#include "marvolt/resources/Resources.hpp"

#include <algorithm>

namespace marvolt::resources {

const Resource* findResource(std::span<const Resource> files, std::string_view name)
{
    const auto found =
        std::find_if(files.begin(), files.end(), [&](const Resource& file) { return file.name == name; });
    return found == files.end() ? nullptr : &*found;
}

}  // namespace marvolt::resources
