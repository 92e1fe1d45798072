/*
 * Compiles a list of pattern parts into a small instruction program and runs it over an input
 * string with a backtracking matcher. compile_program feeds the parts in order to a builder, which
 * appends instructions, numbers groups and branches, and ends with Match. run_program decodes the
 * input to code points and walks the instructions with a program counter and a position, keeping
 * untried alternatives and overwritten capture values on one stack. The branch numbers given at
 * compile time index a table of explored (branch, position) pairs, which bounds the search. Group
 * values come back in the order of the parts that are not fixed text.
 */
#include "url/pattern/matcher.h"

#include "base/utf8.h"
#include "pattern/unicode_properties.h"

namespace qovra::urlpattern {

namespace {

using Op = Instruction::Op;

// These are the code points that "." leaves out in an ECMAScript regular expression. WildcardChar
// stops at them, whereas SegmentChar accepts them unless one is the delimiter.
bool is_line_terminator(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

// Jump and split targets are absolute instruction indices, so instructions may only be appended.
// Inserting one in the middle would shift targets that are already stored.
class ProgramBuilder {
public:
    explicit ProgramBuilder(const Options& options) {
        program_.delimiter = options.delimiter_code_point;
        program_.ignore_case = options.ignore_case;
    }

    Program finish() {
        // Constructs that end the pattern have their exits patched to the index just past the last
        // instruction. Match fills that index, so it has to come last.
        emit({Op::Match});
        return std::move(program_);
    }

    void emit_part(const Part& part);

private:
    std::uint32_t here() const { return static_cast<std::uint32_t>(program_.instructions.size()); }

    std::uint32_t emit(Instruction instruction) {
        program_.instructions.push_back(instruction);
        return here() - 1;
    }

    // A split whose alternative is patched in later when it is the end of a construct.
    std::uint32_t emit_split(std::uint32_t next, std::uint32_t alternative) {
        Instruction split{Op::Split};
        split.next = next;
        split.alternative = alternative;
        // Branch numbers are dense and start at 0, because run_program uses them as row numbers in
        // its explored table.
        split.branch = program_.branch_count++;
        return emit(split);
    }

    void emit_jump(std::uint32_t target) {
        Instruction jump{Op::Jump};
        jump.next = target;
        emit(jump);
    }

    void emit_save(std::uint32_t slot) {
        Instruction save{Op::Save};
        save.slot = slot;
        emit(save);
    }

    // Call this once the whole construct has been emitted: the alternative becomes whatever
    // instruction is appended next.
    void patch_alternative(std::uint32_t split) {
        program_.instructions[split].alternative = here();
    }

    void emit_literal(std::string_view text) {
        auto code_points = base::utf8::decode_without_bom_or_fail(text);
        if (!code_points)
            return;
        for (char32_t c : *code_points) {
            Instruction literal{Op::Literal};
            // Folding the literal here means run_program only has to fold the input side of the
            // comparison.
            literal.code_point = program_.ignore_case ? fold_case(c) : c;
            emit(literal);
        }
    }

    // [^<delimiter>]+? : one code point, then as few more as the rest of the pattern allows.
    void emit_segment_wildcard() {
        emit({Op::SegmentChar});
        // The split prefers its exit (next) and keeps the extra code point as the alternative,
        // which makes the loop lazy. Both targets start as placeholders, since neither index is
        // known before the split has been placed.
        std::uint32_t loop = emit_split(0, 0);
        program_.instructions[loop].alternative = here();
        emit({Op::SegmentChar});
        emit_jump(loop);
        program_.instructions[loop].next = here();
    }

    // .* : as many code points as the rest of the pattern allows.
    void emit_full_wildcard() {
        // here() is evaluated before the split is appended, so here() + 1 is the instruction right
        // after the split. Putting the body in next and the exit in alternative makes the loop
        // greedy; swapping them would change which captures win.
        std::uint32_t loop = emit_split(here() + 1, 0);
        emit({Op::WildcardChar});
        emit_jump(loop);
        patch_alternative(loop);
    }

    void emit_group_body(const Part& part) {
        if (part.type == PartType::SegmentWildcard)
            emit_segment_wildcard();
        else
            emit_full_wildcard();
    }

    void emit_fixed_text(const Part& part);
    void emit_bare_group(const Part& part, std::uint32_t group);
    void emit_affixed_group(const Part& part, std::uint32_t group);

    Program program_;
};

void ProgramBuilder::emit_fixed_text(const Part& part) {
    // An empty text matches the empty string whatever its modifier.
    if (part.value.empty())
        return;
    switch (part.modifier) {
    case PartModifier::None:
        emit_literal(part.value);
        return;
    case PartModifier::Optional: { // (?:text)?
        std::uint32_t split = emit_split(here() + 1, 0);
        emit_literal(part.value);
        patch_alternative(split);
        return;
    }
    case PartModifier::ZeroOrMore: { // (?:text)*
        std::uint32_t split = emit_split(here() + 1, 0);
        emit_literal(part.value);
        emit_jump(split);
        patch_alternative(split);
        return;
    }
    case PartModifier::OneOrMore: { // (?:text)+
        std::uint32_t start = here();
        emit_literal(part.value);
        // The text has already matched once when the split is reached, so going back to start asks
        // for one more copy and falling through ends the repetition.
        std::uint32_t split = emit_split(start, 0);
        patch_alternative(split);
        return;
    }
    }
}

void ProgramBuilder::emit_bare_group(const Part& part, std::uint32_t group) {
    switch (part.modifier) {
    case PartModifier::None: // (R)
        emit_save(2 * group);
        emit_group_body(part);
        emit_save(2 * group + 1);
        return;
    case PartModifier::Optional: { // (R)?
        // The split stands before the first save, so skipping the group leaves both of its slots
        // at -1 and the group is reported as absent rather than as an empty string.
        std::uint32_t split = emit_split(here() + 1, 0);
        emit_save(2 * group);
        // A regular expression refuses an empty iteration of "(.*)?", so the group takes part
        // only with at least one code point: the same as "(.+)?".
        if (part.type == PartType::FullWildcard)
            emit({Op::WildcardChar});
        emit_group_body(part);
        emit_save(2 * group + 1);
        patch_alternative(split);
        return;
    }
    case PartModifier::ZeroOrMore:
    case PartModifier::OneOrMore:
        // Here the save precedes the loop, unlike in the optional case: zero repetitions still
        // record a start and an end, and the group yields an empty string.
        emit_save(2 * group);
        if (part.type == PartType::FullWildcard) {
            // ((?:.*)*) and ((?:.*)+) reach the same ends in the same order as (.*).
            emit_full_wildcard();
        } else if (part.modifier == PartModifier::ZeroOrMore) {
            // ((?:[^d]+?)*): another iteration first, each as short as possible.
            std::uint32_t outer = emit_split(here() + 1, 0);
            emit({Op::SegmentChar});
            // Once an iteration has its one required code point, the first choice is to return to
            // outer for a new iteration. Lengthening the current iteration is the fallback.
            std::uint32_t inner = emit_split(outer, here() + 1);
            emit({Op::SegmentChar});
            emit_jump(inner);
            patch_alternative(outer);
        } else {
            // ((?:[^d]+?)+)
            std::uint32_t start = emit({Op::SegmentChar});
            std::uint32_t inner = emit_split(0, here() + 1);
            emit({Op::SegmentChar});
            emit_jump(inner);
            // The exit of the inner loop is the outer split emitted next, which decides between
            // another iteration from start and leaving the group.
            program_.instructions[inner].next = here();
            std::uint32_t outer = emit_split(start, 0);
            patch_alternative(outer);
        }
        emit_save(2 * group + 1);
        return;
    }
}

void ProgramBuilder::emit_affixed_group(const Part& part, std::uint32_t group) {
    if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
        // (?:prefix(R)suffix) with an optional "?"
        std::optional<std::uint32_t> split;
        if (part.modifier == PartModifier::Optional)
            split = emit_split(here() + 1, 0);
        emit_literal(part.prefix);
        emit_save(2 * group);
        emit_group_body(part);
        emit_save(2 * group + 1);
        emit_literal(part.suffix);
        if (split)
            patch_alternative(*split);
        return;
    }
    // (?:prefix((?:R)(?:suffix prefix(?:R))*)suffix) with a "?" for zero-or-more: the prefix
    // and suffix stand between repetitions but not around the captured whole.
    std::optional<std::uint32_t> split;
    // This split encloses the prefix and suffix as well, so zero repetitions consume nothing and
    // leave the group absent.
    if (part.modifier == PartModifier::ZeroOrMore)
        split = emit_split(here() + 1, 0);
    emit_literal(part.prefix);
    emit_save(2 * group);
    emit_group_body(part);
    // Repetition is greedy. With prefix "/", an empty suffix, delimiter "/" and a segment
    // wildcard, the input "/a/b" matches "/" outside the capture, then "a", then "/b" through the
    // loop, and the group holds "a/b".
    std::uint32_t repeat = emit_split(here() + 1, 0);
    emit_literal(part.suffix);
    emit_literal(part.prefix);
    emit_group_body(part);
    emit_jump(repeat);
    patch_alternative(repeat);
    emit_save(2 * group + 1);
    emit_literal(part.suffix);
    if (split)
        patch_alternative(*split);
}

void ProgramBuilder::emit_part(const Part& part) {
    if (part.type == PartType::FixedText) {
        emit_fixed_text(part);
        return;
    }
    // Fixed text takes no number, so group n is the nth part, counted from 0, that is not fixed
    // text. A caller pairing values with part names must count the same way.
    std::uint32_t group = program_.group_count++;
    if (part.prefix.empty() && part.suffix.empty())
        emit_bare_group(part, group);
    else
        emit_affixed_group(part, group);
}

// A Branch frame holds a program counter and an input position to resume from. A Restore frame
// holds a capture slot and its former value, which may be -1, hence the signed type.
struct Frame {
    enum class Kind : std::uint8_t { Branch, Restore } kind;
    std::uint32_t pc_or_slot;
    std::ptrdiff_t position_or_value;
};

} // namespace

// For a segment wildcard with prefix "/" the program is 0 Literal "/", 1 Save 0, 2 SegmentChar, 3
// Split (next 6, alternative 4), 4 SegmentChar, 5 Jump 3, 6 Save 1, 7 Match. On "/ab" with
// delimiter "/", Match is first reached at position 2 and fails, the split's alternative takes
// "b", and the second attempt succeeds with the capture "ab".
Program compile_program(const PartList& parts, const Options& options) {
    ProgramBuilder builder(options);
    for (const Part& part : parts)
        builder.emit_part(part);
    return builder.finish();
}

std::optional<GroupValues> run_program(const Program& program, std::string_view input_utf8,
                                       MatchStats* stats) {
    auto decoded = base::utf8::decode_without_bom_or_fail(input_utf8);
    if (!decoded)
        return std::nullopt;
    const std::u32string& input = *decoded;
    const std::size_t length = input.size();
    const std::size_t columns = length + 1;
    // Dividing the limit avoids overflow in branch_count * columns. An input over the limit gives
    // the same nullopt as a mismatch, and stats is left untouched.
    if (program.branch_count != 0 && columns > max_explored_pairs / program.branch_count)
        return std::nullopt;
    // There is one column more than there are code points because a split can also be reached at
    // the end of the input.
    std::vector<bool> explored(static_cast<std::size_t>(program.branch_count) * columns, false);
    std::vector<std::ptrdiff_t> captures(2 * static_cast<std::size_t>(program.group_count), -1);
    std::vector<Frame> stack;

    auto folded_delimiter = program.delimiter.transform(
        [&](char32_t d) { return program.ignore_case ? fold_case(d) : d; });
    auto is_delimiter = [&](char32_t c) {
        // Without a delimiter a segment wildcard accepts every code point, like "[^]" in
        // ECMAScript.
        if (!folded_delimiter)
            return false;
        return (program.ignore_case ? fold_case(c) : c) == *folded_delimiter;
    };

    std::uint32_t pc = 0;
    std::size_t position = 0;
    std::size_t steps = 0;
    bool matched = false;
    while (true) {
        ++steps;
        const Instruction& instruction = program.instructions[pc];
        bool failed = false;
        switch (instruction.op) {
        case Op::Literal:
            if (position < length &&
                (program.ignore_case ? fold_case(input[position]) : input[position]) ==
                    instruction.code_point) {
                ++position;
                ++pc;
            } else {
                failed = true;
            }
            break;
        case Op::SegmentChar:
            if (position < length && !is_delimiter(input[position])) {
                ++position;
                ++pc;
            } else {
                failed = true;
            }
            break;
        case Op::WildcardChar:
            if (position < length && !is_line_terminator(input[position])) {
                ++position;
                ++pc;
            } else {
                failed = true;
            }
            break;
        case Op::Split: {
            // A (branch, position) pair explored before failed then and fails again: what
            // follows does not depend on the captures made on the way.
            std::size_t pair = static_cast<std::size_t>(instruction.branch) * columns + position;
            if (explored[pair]) {
                failed = true;
                break;
            }
            // Marking the pair on entry, not on failure, also ends a loop that comes back to the
            // same split without consuming input.
            explored[pair] = true;
            stack.push_back({Frame::Kind::Branch, instruction.alternative,
                             static_cast<std::ptrdiff_t>(position)});
            pc = instruction.next;
            break;
        }
        case Op::Jump:
            pc = instruction.next;
            break;
        case Op::Save:
            // The old value goes on the stack before it is overwritten, so backtracking past this
            // point brings back the capture that was valid at the earlier branch.
            stack.push_back({Frame::Kind::Restore, instruction.slot, captures[instruction.slot]});
            captures[instruction.slot] = static_cast<std::ptrdiff_t>(position);
            ++pc;
            break;
        case Op::Match:
            // The program must cover the whole input. Stopping short counts as a failure, which
            // sends the search back to try longer or different choices.
            if (position == length)
                matched = true;
            else
                failed = true;
            break;
        }
        if (matched)
            break;
        if (!failed)
            continue;
        // Backtrack to the most recent untried alternative, undoing captures on the way.
        bool resumed = false;
        while (!stack.empty()) {
            Frame frame = stack.back();
            stack.pop_back();
            if (frame.kind == Frame::Kind::Restore) {
                captures[frame.pc_or_slot] = frame.position_or_value;
                continue;
            }
            pc = frame.pc_or_slot;
            position = static_cast<std::size_t>(frame.position_or_value);
            resumed = true;
            break;
        }
        if (!resumed)
            break;
    }
    if (stats)
        stats->steps = steps;
    if (!matched)
        return std::nullopt;

    GroupValues groups;
    groups.reserve(program.group_count);
    for (std::uint32_t group = 0; group < program.group_count; ++group) {
        std::ptrdiff_t start = captures[2 * group];
        std::ptrdiff_t end = captures[2 * group + 1];
        if (start < 0 || end < start) {
            groups.emplace_back(std::nullopt);
            continue;
        }
        // Captures count code points, not bytes, so the slice is taken from the decoded input and
        // then encoded again.
        groups.emplace_back(base::utf8::encode(std::u32string_view(input).substr(
            static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
    }
    return groups;
}

} // namespace qovra::urlpattern
