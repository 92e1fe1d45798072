// Reproducible random bytes for the benchmarks' payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace qovra::bench {

// The standard fixes this generator's sequence, and shifting takes the low byte first on any
// machine. For size 10 the second word gives only its two lowest bytes.
inline std::string random_bytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < bytes.size(); at += 8) {
        const std::uint64_t word = random();
        for (std::size_t i = 0; i < 8 && at + i < bytes.size(); ++i)
            bytes[at + i] = static_cast<char>(word >> (8 * i));
    }
    return bytes;
}

} // namespace qovra::bench
