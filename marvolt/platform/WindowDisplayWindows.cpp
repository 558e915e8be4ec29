#include "marvolt/platform/WindowDisplay.hpp"

namespace marvolt::platform {

// A Windows session always has its desktop: nothing to open first.
void openWindowDisplay() {}

}  // namespace marvolt::platform
