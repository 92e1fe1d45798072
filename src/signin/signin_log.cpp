#include "signin/signin_log.h"

#include <cstdio>
#include <string>

namespace qovra::signin_shell {

void log_signin(std::string_view message) {
    std::string line;
    line.reserve(log_prefix.size() + message.size() + 1);
    line.append(log_prefix).append(message).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace qovra::signin_shell
