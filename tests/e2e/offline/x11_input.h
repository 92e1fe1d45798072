// Real keyboard input for a window of another process under the sandbox's X server: the window
// is given the input focus and the keys go through the server as a keyboard's would.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qovra::offline_test {

class X11Input {
public:
    // The display named by DISPLAY.
    static std::expected<X11Input, std::string> open();

    // The mapped top-level window whose _NET_WM_PID is `pid`.
    std::optional<unsigned long> window_of(pid_t pid) const;

    // Focuses `window`, then presses the keys of `chord` in order (X key names, "Control_L",
    // "r", "F5", "Return") and releases them in reverse.
    std::expected<void, std::string> press(unsigned long window,
                                           const std::vector<std::string>& chord) const;

private:
    struct Display;
    explicit X11Input(std::shared_ptr<Display> display) : display_(std::move(display)) {}
    std::shared_ptr<Display> display_;
};

} // namespace qovra::offline_test
