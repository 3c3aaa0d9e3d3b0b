#pragma once
// What one command of a script that came from another machine may make or do, and why one was refused. Tcl checks
// its time limit only between commands and does not see memory at all, so each command such a script runs is held
// to these bounds before it runs (from its arguments) and after (its result).
#include <cstdint>
#include <string>

namespace core {

// Honest scripts of a level stay far below: their values are texts and lists of some kilobytes, their integers fit
// 64 bits, their patterns hold a star or two and their expressions a counted repeat or none.
struct ScriptBounds {
    // The longest value as text (string, list, dictionary) such a script may make, take or keep in a variable.
    uint64_t valueBytes = 1u << 20;
    // All the arguments of one command together: many words that each pass could still be joined into one.
    uint64_t argumentBytes = 4u << 20;
    // The largest integer it may keep or hand on, in bits; a number written as text may have a third as many
    // characters.
    uint32_t integerBits = 4096;
    // The largest integer one expression may compute on its way.
    uint32_t expressionBits = 1u << 16;
    // The most substitutions joined into one word of a script it evaluates.
    uint32_t wordParts = 64;
    // Character comparisons of one search, split, trim or map.
    uint64_t searchSteps = 1'000'000'000;
    // Steps of one glob or regular-expression match over all the texts it is matched against.
    uint64_t matchSteps = 100'000'000;
    // States of one regular expression, its counted repeats multiplied out.
    uint32_t patternStates = 1000;
    // Nesting of lists in lists.
    uint32_t nesting = 1000;
    // Growth of the game's memory during one evaluation, and during all of those of one match.
    uint64_t memoryBytes = 256ull << 20;
    uint64_t matchMemoryBytes = 1ull << 30;
};

// Why a command is refused, with the figure that exceeded its bound.
enum class ScriptExcess : uint8_t {
    None,
    ValueBytes,
    ArgumentBytes,
    IntegerBits,
    NumberDigits,
    Nesting,
    ExpressionBits,
    WordParts,
    SearchSteps,
    MatchSteps,
    PatternStates,
    BackReference,
    Wait,
    Memory,
    // Not in this form: the command is absent for such scripts with these words.
    Absent,
    // A rename, delete or replacement of a command that is not a procedure of a script.
    NotAProcedure,
};

struct ScriptVerdict {
    ScriptExcess excess = ScriptExcess::None;
    uint64_t amount = 0;
    bool Ok() const { return excess == ScriptExcess::None; }
};

// What such scripts may not do, for a refusal: "make no value of more than 1048576 bytes".
std::string DescribeExcess(const ScriptBounds& bounds, const ScriptVerdict& verdict);

} // namespace core
