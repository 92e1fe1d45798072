// The framework's own page for a window whose server cannot be reached, and the reload keys.
// The page lives on a scheme of its own that no access grant can name, so it is never a caller
// of the script bridge, and nothing of the address that failed appears in it or in its address.
#pragma once

#include <string>
#include <string_view>

typedef struct _GError GError;

namespace qovra::framework {

inline constexpr std::string_view offline_scheme = "qovra-offline";
inline constexpr std::string_view offline_page_address = "qovra-offline://localhost/";
// Where the page's Retry button goes; the window answers it by loading what failed.
inline constexpr std::string_view offline_retry_address = "qovra-offline://localhost/retry";

// The texts of the page, in the window's language.
struct OfflinePage {
    std::string language; // the page's lang attribute: "en", "fa"
    bool right_to_left = false;
    std::string heading;
    std::string message;
    std::string retry; // the button's label
};

std::string offline_page_html(const OfflinePage& page);

// Whether `address` is on the offline page's scheme (the page itself or its retry address).
bool is_offline_address(std::string_view address);
bool is_offline_retry(std::string_view address);

// A main-frame load that failed because its server cannot be reached: the name does not resolve,
// the connection is refused, reset or closed before a reply, or it times out. Loads cancelled
// or replaced by another, certificate failures and every other error are not.
bool is_unreachable(const GError* error);

enum class ReloadKey { none, reload, reload_bypassing_cache };

// F5 and Ctrl+R reload; Shift+F5 and Ctrl+Shift+R reload past the cache. `keyval` as GDK names
// keys, `modifiers` a GdkModifierType; only Shift, Control, Alt and Super count.
ReloadKey reload_key(unsigned keyval, unsigned modifiers);

} // namespace qovra::framework
