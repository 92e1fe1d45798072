#include "harness/stand_in.h"

#include "harness/base64.h"
#include "harness/sandbox_env.h"
#include "harness/temp_dir.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace qovra::test {
namespace {

// For example, "spd-say" gives spd-say.log in the record directory.
std::filesystem::path log_of(std::string_view name) {
    return sandbox_env().record_dir / (std::string(name) + ".log");
}

std::expected<StandIn::Argv, std::string> parse_call(const std::string& line) {
    // With exceptions off, malformed text comes back as a discarded value, which the next check
    // turns into an error.
    auto entry = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (entry.is_discarded() || !entry.is_object()) {
        return std::unexpected("not a JSON object: " + line);
    }
    // Only the base64 form is used, since JSON text cannot carry arbitrary bytes.
    auto exact = entry.find("argv_base64");
    if (exact == entry.end() || !exact->is_array()) {
        return std::unexpected("no argv_base64 array: " + line);
    }
    StandIn::Argv argv;
    for (const auto& arg : *exact) {
        std::optional<std::string> bytes =
            arg.is_string() ? base64_decode(arg.get<std::string>()) : std::nullopt;
        if (!bytes) {
            return std::unexpected("bad argument in: " + line);
        }
        argv.push_back(std::move(*bytes));
    }
    return argv;
}

} // namespace

std::expected<std::vector<StandIn::Argv>, std::string> StandIn::read_calls(std::string_view name) {
    std::vector<Argv> calls;
    auto path = log_of(name);
    std::error_code error;
    // A program that was never called has no log, which is an empty result and not an error.
    if (!std::filesystem::exists(path, error)) {
        return calls;
    }
    auto content = read_file(path);
    if (!content) {
        return std::unexpected(content.error());
    }
    std::istringstream lines(*content);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            continue;
        }
        auto argv = parse_call(line);
        // One bad line fails the whole read, and the calls before it are dropped.
        if (!argv) {
            return std::unexpected(path.string() + ": " + argv.error());
        }
        calls.push_back(std::move(*argv));
    }
    return calls;
}

std::vector<StandIn::Argv> StandIn::calls(std::string_view name) {
    // A read error looks the same as no calls here; use read_calls to tell them apart.
    return read_calls(name).value_or(std::vector<Argv>{});
}

void StandIn::clear(std::string_view name) {
    std::error_code ignored;
    std::filesystem::remove(log_of(name), ignored);
}

void StandIn::clear() {
    auto dir = sandbox_env().record_dir;
    // Without a record directory there is nothing to forget.
    if (dir.empty()) {
        return;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.path().extension() == ".log") {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

} // namespace qovra::test
