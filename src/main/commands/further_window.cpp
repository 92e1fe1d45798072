#include "main/commands/further_window.h"

#include "main/support/child_process.h"
#include "qovra/build_config.h"
#include "url/url.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace qovra::shell {
namespace {

struct AddressTexts {
    std::string_view no_panel_address;
    std::string_view bad_address;
    std::string_view foreign_host;
};

AddressTexts texts_for(FurtherWindowCommand command) {
    switch (command) {
    case FurtherWindowCommand::open_window:
        return {"qovra_open_window: no panel address", "qovra_open_window: bad address",
                "qovra_open_window: foreign host refused"};
    case FurtherWindowCommand::open_app_window:
        break;
    }
    // The new-instance command has always answered its page without a prefix on these two.
    return {"qovra_open_app_window: no panel address", "bad address", "foreign host refused"};
}

bool is_label_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

std::expected<std::string, std::string> check_further_window_address(std::string_view url,
                                                                     FurtherWindowCommand command) {
    const AddressTexts texts = texts_for(command);
    // 1. The panel address gives the one host these windows may show.
    const auto panel = url::parse(build::panel_address);
    if (!panel) {
        return std::unexpected(std::string(texts.no_panel_address));
    }
    // 2. The page's address.
    const auto parsed = url::parse(url);
    if (!parsed) {
        return std::unexpected(std::string(texts.bad_address));
    }
    // 3. https only, on the panel host as the parser writes both (lower case, ASCII form).
    if (parsed->scheme() != "https" || parsed->serialized_host() != panel->serialized_host()) {
        return std::unexpected(std::string(texts.foreign_host));
    }
    return parsed->href();
}

std::string further_window_label(std::optional<std::string_view> label) {
    std::string kept;
    for (const char c : label.value_or(default_further_window_label)) {
        if (kept.size() == further_window_label_max) {
            break;
        }
        if (is_label_character(c)) {
            kept += c;
        }
    }
    if (kept.empty()) {
        return std::string(default_further_window_label);
    }
    return kept;
}

std::string default_window_title(std::optional<std::string_view> title) {
    if (title) {
        return std::string(*title);
    }
    return "قوورا";
}

std::expected<std::string, std::string> own_executable_path() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
        // A full buffer may mean a cut path; grow and read again.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::expected<void, std::string> open_app_instance(std::string_view url,
                                                   const ExecutableFinder& find_executable) {
    auto address = check_further_window_address(url, FurtherWindowCommand::open_app_window);
    if (!address) {
        return std::unexpected(std::move(address.error()));
    }
    auto executable = find_executable();
    if (!executable) {
        return std::unexpected(std::move(executable.error()));
    }
    const std::vector<std::string> argv{std::move(*executable), std::move(*address)};
    auto child = ChildProcess::start(argv, ChildStreams{});
    if (!child) {
        return std::unexpected(std::move(child.error()));
    }
    // Dropping the handle hands the child to the background reaper; the instance runs on.
    return {};
}

} // namespace qovra::shell
