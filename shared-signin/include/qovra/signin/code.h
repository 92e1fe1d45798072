// Why a sign-in operation failed, as the short code that pages and the command line see.
#pragma once

#include "qovra/signin/net/client.h"

#include <string>
#include <string_view>

namespace qovra::signin {

class SigninCode {
public:
    enum class Kind { Busy, Refused, NoVault, Other };

    static SigninCode busy() { return SigninCode(Kind::Busy, "busy"); }
    static SigninCode refused() { return SigninCode(Kind::Refused, "refused"); }
    static SigninCode no_vault() { return SigninCode(Kind::NoVault, "no-vault"); }
    // "bad-token", "bad-ticket", "unavailable", "bad-reply".
    static SigninCode other(std::string_view text) { return SigninCode(Kind::Other, text); }
    static SigninCode from(NetError error) {
        return error == NetError::Refused ? refused() : other(net_error_text(error));
    }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    bool operator==(const SigninCode&) const = default;

private:
    SigninCode(Kind kind, std::string_view text) : kind_(kind), text_(text) {}
    Kind kind_;
    std::string text_;
};

} // namespace qovra::signin
