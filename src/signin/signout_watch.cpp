#include "signin/signout_watch.h"

#include "qovra/signin/directory.h"
#include "qovra/signin/marker.h"
#include "signin/signin_log.h"
#include "signin/signin_switch.h"
#include "url/url.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace qovra::signin_shell {

// The shared sign-in library this glue drives.
using namespace qovra::signin;

bool check_signed_out_elsewhere(framework::Window window, const std::string& start_address) {
    const std::int64_t marker = read_signed_out_at(signin_dir());
    if (marker > last_signed_out_at.load()) {
        last_signed_out_at.exchange(marker);
        log_signin(signed_out_elsewhere_message);
        // Both are queued in this order, so the page loads only once its data is gone.
        (void)window.queue_clear_all_browsing_data();
        if (url::parse(start_address))
            return window.queue_navigate(start_address).has_value();
    }
    return window.current_url().has_value();
}

void watch_shared_signout(framework::Window window, std::string start_address) {
    do {
        std::this_thread::sleep_for(signout_watch_period);
    } while (check_signed_out_elsewhere(window, start_address));
}

void on_focus_check_signed_out(framework::Window main_window, std::string start_address) {
    // The handler lives in the window itself, so it holds the window weakly.
    std::weak_ptr<framework::WindowState> weak = main_window.state();
    (void)main_window.on_window_event([weak, start_address = std::move(start_address)](
                                          const framework::WindowEvent& event) {
        if (event.kind != framework::WindowEvent::Kind::Focused || !event.focused)
            return;
        if (auto state = weak.lock())
            (void)check_signed_out_elsewhere(framework::Window(std::move(state)), start_address);
    });
}

void arm_signout_watch(framework::Window main_window, std::string start_address) {
    if (!shared_signin_enabled())
        return;

    on_focus_check_signed_out(main_window, start_address);

    try {
        std::thread(watch_shared_signout, std::move(main_window), std::move(start_address))
            .detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "unable to start the sign-out watch: %s\n", error.what());
        std::abort();
    }
}

} // namespace qovra::signin_shell
