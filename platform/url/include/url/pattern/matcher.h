// Matching a component's part list against a component string, with the capture groups the
// URL Pattern standard's generated regular expression would report, without a regular-expression
// engine.
//
// The part list compiles to a small backtracking program whose instruction order follows the
// URL Pattern standard's regular expression (greedy "*", lazy segment wildcards), so the first
// match found is the one the regular expression would find. Every (branch, position) pair is
// explored at most once, which keeps the work linear in the input for a given pattern: a
// pattern such as "/**********" cannot make a failing match exponential.
#pragma once

#include "url/pattern/part.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::urlpattern {

struct Instruction {
    enum class Op : std::uint8_t {
        Literal,      // one code point
        SegmentChar,  // any code point but the delimiter
        WildcardChar, // any code point but a line terminator, like "." in a regular expression
        Split,        // try `next` first, then `alternative`
        Jump,         // go on at `next`
        Save,         // record the position in capture slot `slot`
        Match,        // succeeds only at the end of the input
    };
    Op op = Op::Match;
    char32_t code_point = 0; // Literal: the code point (folded when ignoring case)
    std::uint32_t next = 0;
    std::uint32_t alternative = 0;
    std::uint32_t slot = 0;   // Save
    std::uint32_t branch = 0; // Split: index into the explored-pairs table
};

struct Program {
    std::vector<Instruction> instructions;
    std::uint32_t branch_count = 0;
    std::uint32_t group_count = 0;
    std::optional<char32_t> delimiter;
    bool ignore_case = false;
};

// Regexp parts have no program; the caller refuses them before compiling.
Program compile_program(const PartList& parts, const Options& options);

// Above this many (branch, position) pairs a match is refused rather than run.
inline constexpr std::size_t max_explored_pairs = std::size_t{1} << 28;

struct MatchStats {
    std::size_t steps = 0; // instructions executed
};

// The group values in the order of the part list's groups; nullopt for a group that took no
// part in the match. nullopt when the input does not match (or is not valid UTF-8).
using GroupValues = std::vector<std::optional<std::string>>;
std::optional<GroupValues> run_program(const Program& program, std::string_view input,
                                       MatchStats* stats = nullptr);

} // namespace qovra::urlpattern
