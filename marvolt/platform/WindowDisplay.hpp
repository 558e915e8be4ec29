#pragma once

namespace marvolt::platform {

/// Connects the window toolkit to the display, so that a missing one is an error here instead
/// of an exit inside the toolkit. Throws std::runtime_error naming the display.
void openWindowDisplay();

}  // namespace marvolt::platform
