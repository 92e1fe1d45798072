#include "main/startup/fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace qovra::shell {

void fatal_error(std::string_view message, std::string_view error) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(message.size()), message.data(),
                 static_cast<int>(error.size()), error.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace qovra::shell
