// The shared sign-in record: which platform user is signed in and the shared refresh token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qovra::signin {

// Every byte an ASCII letter, digit or one of + - . / = _ ~ (RFC 7235 token68, `=` anywhere).
// The empty text passes: the length checks stand in front of it.
bool is_token68(std::string_view text);

class SharedRecord {
public:
    static constexpr std::uint8_t format_version = 1;
    static constexpr std::size_t user_id_min = 1, user_id_max = 64;
    static constexpr std::size_t refresh_token_min = 16, refresh_token_max = 4096;

    // Checks the limits and stamps the record with the current time; nothing when a limit fails.
    static std::optional<SharedRecord> create(std::string_view user_id,
                                              std::string_view refresh_token);

    // Reads a stored text; every fault of it means no record.
    static std::optional<SharedRecord> from_json(std::string_view text);

    // The exact stored text: one compact object, keys in field order, no trailing newline.
    std::string to_json() const;

    std::uint8_t v() const { return v_; }
    const std::string& user_id() const { return user_id_; }
    const std::string& refresh_token() const { return refresh_token_; }
    std::int64_t updated_at() const { return updated_at_; }

    bool operator==(const SharedRecord&) const = default;

private:
    SharedRecord(std::string user_id, std::string refresh_token, std::int64_t updated_at)
        : user_id_(std::move(user_id)), refresh_token_(std::move(refresh_token)),
          updated_at_(updated_at) {}

    std::uint8_t v_ = format_version;
    std::string user_id_;
    std::string refresh_token_;
    std::int64_t updated_at_ = 0;
};

} // namespace qovra::signin
