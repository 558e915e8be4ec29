/*
 * Opens the X display itself and hands the connection to FLTK; once FLTK has one, further calls do
 * nothing.
 */
#include "marvolt/platform/WindowDisplay.hpp"

#include <FL/Fl.H>
#include <FL/x.H>

#include <stdexcept>
#include <string>

namespace marvolt::platform {

void openWindowDisplay()
{
    if (fl_display != nullptr) {
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        // Given null, XDisplayName returns the value of DISPLAY, or an empty string.
        const std::string name = XDisplayName(nullptr);
        if (name.empty()) {
            throw std::runtime_error("no display to show it on (DISPLAY is not set)");
        }
        throw std::runtime_error("cannot open the display \"" + name + "\"");
    }
    fl_open_display(display);
}

}  // namespace marvolt::platform
