// Sends the window manager's close request (WM_DELETE_WINDOW) to the top-level window with the
// given title, as a window manager does when the user closes a window.
// Usage: send_close_request TITLE    Exit status: 0 sent, 1 no such window, 2 no display.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

// Compares the whole title, case included; a window without a title counts as no match. The name
// belongs to Xlib and is released only after the comparison.
bool hasTitle(Display* display, Window window, const char* title)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return false;
    }
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

// Searches depth first, because a window manager may wrap a top-level window in a frame of its
// own, which puts the titled window below the root's direct children. Returns 0 when nothing
// matches; the parent itself is not compared.
Window findByTitle(Display* display, Window parent, const char* title)
{
    Window root = 0;
    Window ancestor = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &ancestor, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    // A match ends the loop instead of returning, so that the child list is still freed below.
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        found = hasTitle(display, children[i], title) ? children[i] : findByTitle(display, children[i], title);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        // Wrong usage shares exit status 2 with a missing display.
        std::fprintf(stderr, "usage: %s TITLE\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const Window window = findByTitle(display, DefaultRootWindow(display), argv[1]);
    if (window == 0) {
        std::fprintf(stderr, "no window titled \"%s\"\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib read the data as longs, which is why the atom goes into data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Sending only queues the request; this waits until the server has handled it.
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
