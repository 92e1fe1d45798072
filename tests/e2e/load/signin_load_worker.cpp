// One process of the sign-in load: runs a seeded mix of mints and forgets through the program's
// own workers against the sandbox's keyring and platform, one JSON line per operation.
#include "signin/signin_workers.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DIR SEED OPERATIONS\n", argv[0]);
        return 64;
    }
    const std::filesystem::path dir = argv[1];
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    const long operations = std::strtol(argv[3], nullptr, 10);
    for (long i = 0; i < operations; ++i) {
        const bool mint = (random() & 1u) != 0;
        const auto result =
            mint ? qovra::signin_shell::mint_shared_record(dir, "access-" + std::string(argv[2]) +
                                                                    "-" + std::to_string(i))
                 : qovra::signin_shell::forget_shared_record(dir);
        nlohmann::json line = {{"op", mint ? "mint" : "forget"}};
        if (result)
            line["result"] = *result;
        else
            line["error"] = result.error();
        std::printf("%s\n", line.dump().c_str());
        std::fflush(stdout);
    }
    return 0;
}
