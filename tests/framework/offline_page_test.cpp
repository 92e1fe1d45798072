// What counts as a server that cannot be reached, the reload keys, and the offline page's text.
#include "framework/offline_page.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

namespace qovra::framework {
namespace {

// A GError is identified by domain and code together, since the same number can mean different
// things in two domains.
struct FailureCase {
    const char* name;
    GQuark domain;
    int code;
    bool unreachable;
};

TEST(Unreachable, OnlyAServerThatCannotBeReached) {
    // A quark is the same for equal strings, so the domains can be named here without including
    // WebKit's header.
    const GQuark webkit_network = g_quark_from_static_string("WebKitNetworkError");
    const GQuark webkit_policy = g_quark_from_static_string("WebKitPolicyError");
    const FailureCase cases[] = {
        {"name not known", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true},
        {"name lookup failing for now", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, true},
        {"refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
        {"reset after the request", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, true},
        {"host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, true},
        {"network unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, true},
        {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true},
        // How the network stack gives up on a connection or handshake that never answers.
        {"connect time-out", G_IO_ERROR, G_IO_ERROR_CANCELLED, true},
        {"reset during the handshake", G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, true},
        {"cut off during the handshake", G_TLS_ERROR, G_TLS_ERROR_EOF, true},
        {"certificate refused", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false},
        {"handshake refused", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, false},
        {"superseded or stopped", webkit_network, 302, false},
        {"interrupted by a policy change", webkit_policy, 102, false},
        {"other I/O failure", G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, false},
        {"generic failure", G_IO_ERROR, G_IO_ERROR_FAILED, false},
    };
    for (const auto& c : cases) {
        // The message is the same for every case, which leaves only the domain and the code to
        // tell them apart.
        GError* error = g_error_new_literal(c.domain, c.code, "x");
        EXPECT_EQ(is_unreachable(error), c.unreachable) << c.name;
        g_error_free(error);
    }
    // A null error is a valid argument and counts as not unreachable.
    EXPECT_FALSE(is_unreachable(nullptr));
}

struct KeyCase {
    const char* name;
    unsigned keyval;
    unsigned modifiers;
    ReloadKey key;
};

TEST(ReloadKeys, F5AndCtrlRWithShiftPastTheCache) {
    // Lock keys set bits in the modifier state without being held down, so they have to be ignored
    // before the state is compared. Caps Lock also turns the key value into a capital R, which
    // means the letter's case cannot stand for Shift: R with Control and the lock bits is a plain
    // reload, and only GDK_SHIFT_MASK makes it bypass the cache.
    const unsigned caps_and_num = GDK_LOCK_MASK | GDK_MOD2_MASK;
    const KeyCase cases[] = {
        {"F5", GDK_KEY_F5, 0, ReloadKey::reload},
        {"Ctrl+R", GDK_KEY_r, GDK_CONTROL_MASK, ReloadKey::reload},
        {"Ctrl+R with Caps Lock", GDK_KEY_R, GDK_CONTROL_MASK | caps_and_num, ReloadKey::reload},
        {"Shift+F5", GDK_KEY_F5, GDK_SHIFT_MASK, ReloadKey::reload_bypassing_cache},
        {"Ctrl+Shift+R", GDK_KEY_R, GDK_CONTROL_MASK | GDK_SHIFT_MASK,
         ReloadKey::reload_bypassing_cache},
        {"F5 with Num Lock", GDK_KEY_F5, GDK_MOD2_MASK, ReloadKey::reload},
        {"R alone is typing", GDK_KEY_r, 0, ReloadKey::none},
        {"Shift+R is typing", GDK_KEY_R, GDK_SHIFT_MASK, ReloadKey::none},
        {"Alt+R", GDK_KEY_r, GDK_MOD1_MASK, ReloadKey::none},
        {"Ctrl+Alt+R", GDK_KEY_r, GDK_CONTROL_MASK | GDK_MOD1_MASK, ReloadKey::none},
        {"Ctrl+F5", GDK_KEY_F5, GDK_CONTROL_MASK, ReloadKey::none},
        {"Super+F5", GDK_KEY_F5, GDK_SUPER_MASK, ReloadKey::none},
        {"F6", GDK_KEY_F6, 0, ReloadKey::none},
        {"Ctrl+T", GDK_KEY_t, GDK_CONTROL_MASK, ReloadKey::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reload_key(c.keyval, c.modifiers), c.key) << c.name;
}

TEST(OfflineAddresses, RetryOnlyAtItsOwnPath) {
    // The path must be exactly /retry, though a query may follow. A GET form without fields adds a
    // bare question mark to its action when submitted, so the second address is the one such a
    // button would produce.
    EXPECT_TRUE(is_offline_retry("qovra-offline://localhost/retry"));
    EXPECT_TRUE(is_offline_retry("qovra-offline://localhost/retry?"));
    EXPECT_FALSE(is_offline_retry("qovra-offline://localhost/retrying"));
    EXPECT_FALSE(is_offline_retry("qovra-offline://localhost/"));
    EXPECT_FALSE(is_offline_retry("https://localhost/retry"));
    EXPECT_TRUE(is_offline_address("qovra-offline://localhost/"));
    // The scheme has to match up to its colon. A longer scheme that begins with the same letters
    // does not count, and neither does the bare word without a colon.
    EXPECT_FALSE(is_offline_address("qovra-offline-x://localhost/"));
    EXPECT_FALSE(is_offline_address("qovra-app://localhost/index.html"));
    EXPECT_FALSE(is_offline_address("qovra-offline"));
}

TEST(OfflinePageText, CarriesTheTextsEscapedAndRunsNothing) {
    // The flag after the language selects the direction, true giving rtl and false ltr, and the
    // last text is the button's label. All three texts contain markup characters, so each one
    // placed unescaped would break a check below.
    const std::string html =
        offline_page_html({"fa", true, "<b>heading</b>", "a & \"b\"", "<script>x</script>"});
    EXPECT_NE(html.find("<html lang=\"fa\" dir=\"rtl\">"), std::string::npos) << html;
    EXPECT_NE(html.find("&lt;b&gt;heading&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(html.find("a &amp; &quot;b&quot;"), std::string::npos);
    // The label itself holds a script tag, so this search would find either an unescaped label or
    // a script of the page's own.
    EXPECT_EQ(html.find("<script"), std::string::npos) << "only the texts' own, escaped";
    EXPECT_NE(html.find("action=\"qovra-offline://localhost/retry\""), std::string::npos);
    // This content security policy lets the page load nothing by default, scripts included, as a
    // second barrier behind the escaping.
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    const std::string latin = offline_page_html({"en", false, "h", "m", "Retry"});
    EXPECT_NE(latin.find("<html lang=\"en\" dir=\"ltr\">"), std::string::npos);
    EXPECT_NE(latin.find(">Retry</button>"), std::string::npos);
}

} // namespace
} // namespace qovra::framework
