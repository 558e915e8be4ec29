// The program that reads its resource folder carries no files of its own.
#include "marvolt/resources/Resources.hpp"

namespace marvolt::resources {

std::span<const Resource> builtIn()
{
    return {};
}

}  // namespace marvolt::resources
