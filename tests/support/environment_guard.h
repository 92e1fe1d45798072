// Sets environment variables for one test and puts the previous values back afterwards.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace qovra::testing {

// The environment belongs to the whole process, so no other thread should read or change it while
// a guard is at work. Copying is off because two guards would each restore the same variables.
class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
    ~EnvironmentGuard() {
        for (const auto& [name, value] : saved_) {
            apply(name, value);
        }
    }

    // nullopt unsets the variable.
    void set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first change of a name is recorded. Setting "0" and then "1" must bring back
        // the value from before the "0".
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            // Copied at once, since a later setenv may invalidate the pointer from getenv. A
            // variable that was unset is kept as nullopt, so the destructor unsets it again.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        apply(name, value);
    }

    void unset(const std::string& name) { set(name, std::nullopt); }

    static std::optional<std::string> get(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace qovra::testing
