/*
 * Finds another process's window on the X server and types key chords into it through XTEST.
 * Opening yields an object whose copies share one connection, closed when the last copy goes. A
 * caller looks up the window by process id, then passes that id to the key press, which moves the
 * focus there first.
 */
#include "x11_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qovra::offline_test {

struct X11Input::Display {
    ::Display* x = nullptr;
    // The pointer is still null when opening failed, and XCloseDisplay must not be given null.
    ~Display() {
        if (x != nullptr)
            XCloseDisplay(x);
    }
};

std::expected<X11Input, std::string> X11Input::open() {
    auto display = std::make_shared<Display>();
    display->x = XOpenDisplay(nullptr);
    if (display->x == nullptr)
        return std::unexpected(std::string("cannot open the X display"));
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display->x, &event, &error, &major, &minor))
        return std::unexpected(std::string("the X server has no XTEST"));
    return X11Input(std::move(display));
}

std::optional<unsigned long> X11Input::window_of(pid_t pid) const {
    ::Display* x = display_->x;
    // With True the atom is looked up, not created; None means no client has ever named it, so no
    // window can carry it.
    const Atom pid_atom = XInternAtom(x, "_NET_WM_PID", True);
    if (pid_atom == None)
        return std::nullopt;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<unsigned long> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Xlib hands back format 32 items as longs, even where a long is 64 bits, hence the cast.
        if (XGetWindowProperty(x, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr && format == 32 && items == 1 &&
            *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)) {
            XWindowAttributes attributes{};
            // Focusing a window that is not viewable is a BadMatch error, so hidden matches are
            // passed over.
            if (XGetWindowAttributes(x, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
        }
        if (data != nullptr)
            XFree(data);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

std::expected<void, std::string> X11Input::press(unsigned long window,
                                                 const std::vector<std::string>& chord) const {
    ::Display* x = display_->x;
    // All names are resolved before anything is sent, so an unknown key leaves focus and keyboard
    // untouched.
    std::vector<KeyCode> codes;
    for (const auto& name : chord) {
        const KeySym symbol = XStringToKeysym(name.c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(x, symbol);
        if (code == 0)
            return std::unexpected("no key for " + name);
        codes.push_back(code);
    }
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
    for (KeyCode code : codes)
        XTestFakeKeyEvent(x, code, True, CurrentTime);
    // For Control_L and r the server sees Control_L down, r down, r up, Control_L up.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(x, *code, False, CurrentTime);
    XSync(x, False);
    return {};
}

} // namespace qovra::offline_test
