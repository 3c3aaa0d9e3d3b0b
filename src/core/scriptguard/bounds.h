#pragma once
// What one command of a script that came from another machine may make or do, and why one was refused. Tcl checks
// its time limit only between commands and does not see memory at all, so each command such a script runs is held
// to these bounds before it runs (from its arguments) and after (its result).
#include <cstdint>
#include <string>

namespace core {

// Honest scripts of a level stay far below: their values are texts and lists of some kilobytes, their integers fit
// 64 bits, their numbers have a few dozen digits, their code nests a dozen levels, their patterns hold a star or two
// and their expressions a counted repeat or none. Where a cost grows faster than the text (a number read, a script
// compiled, a hash table filled, a search), the figure is sized so that one command at the largest arguments still
// takes a small part of `commandMs` on a machine of two cores under the sanitizers.
struct ScriptBounds {
    // The longest value as text (string, list, dictionary) such a script may make, take or keep in a variable; a
    // value held as characters only counts the memory they take.
    uint64_t valueBytes = 1u << 20;
    // All the arguments of one command together: many words that each pass could still be joined into one.
    uint64_t argumentBytes = 4u << 20;
    // The largest integer it may keep or hand on, in bits.
    uint32_t integerBits = 4096;
    // The longest run of digits in any text it hands a command: Tcl reads a number in time that grows with the
    // square of its digits, so one command's reading is bounded by this run times its arguments' bytes (under
    // 0.2 s at 4 MB).
    uint32_t numberDigits = 256;
    // The largest integer one expression may compute on its way.
    uint32_t expressionBits = 1u << 16;
    // The most substitutions joined into one word of a script it evaluates.
    uint32_t wordParts = 64;
    // Nesting of brackets, braces and parentheses in a text, and of lists in lists: Tcl parses a bracket within a
    // bracket by recursion, and compiles each level again for every level around it.
    uint32_t nesting = 64;
    // Commands in one text, counting those in brackets: Tcl compiles a whole script before its first command
    // runs, at about a microsecond and a half a command.
    uint32_t scriptCommands = 100'000;
    // Steps of one search, split, trim or map, each about a nanosecond's work (a trim's step, which decodes its
    // characters, counts as ten).
    uint64_t searchSteps = 100'000'000;
    // Steps of one glob or regular-expression match over all the texts it is matched against.
    uint64_t matchSteps = 100'000'000;
    // States of one regular expression, its counted repeats multiplied out.
    uint32_t patternStates = 1000;
    // The work of filling one hash table (an array, a dictionary, the literals of a script) with keys that share
    // a hash: every pair of them is compared, in steps of a byte.
    uint64_t hashSteps = 300'000'000;
    // The objects such code made after its level's load that may exist at once: past it the engine makes it no more,
    // and what would have made one fails. They are counted as
    // they are made and forgotten as they go, so a match (or a downloaded level played alone) that makes and deletes
    // them as it goes never runs out. A level's load (a downloaded level's main script) makes what the level needs,
    // thousands of objects, and is not counted; a level that builds as it plays makes hundreds, a host's honest code
    // a handful. What the objects cost a match's frames is the frame meter's to bound (FrameMeter), so this only keeps
    // their memory within reach, far above any honest level.
    uint32_t madeObjects = 50'000;
    // Growth of the game's memory during one evaluation, and during all of those of one match.
    uint64_t memoryBytes = 256ull << 20;
    uint64_t matchMemoryBytes = 1ull << 30;
    // The longest one command of such a script may hold the game thread (its processor time) without reaching a
    // point where Tcl or an engine's loop looks at the budget: past it the game ends (ScriptWatchdog). Only a
    // downloaded level's resource loads do not count.
    uint32_t commandMs = 2000;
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
    HashSteps,
    ScriptCommands,
    PatternStates,
    BackReference,
    Wait,
    Memory,
    // Not in this form: the command is absent for such scripts with these words.
    Absent,
    // A rename, delete or replacement of a command that is not a procedure of a script.
    NotAProcedure,
    // A rename, delete or replacement of a procedure, alias or trace that this machine's code made.
    ThisMachinesCode,
    // A command made in a namespace that this machine's code (or Tcl) made, where it would stand in for another when
    // that code calls it.
    ThisMachinesNamespace,
    // A command made under a word the dispatcher runs as an object's command ("/sys/netmgr.getplayername"), where it
    // would stand in for that command for every caller.
    ObjectWord,
    // A write or unset of a variable that this machine's code made outside the level (its own, by their rights).
    ThisMachinesVariable,
};

struct ScriptVerdict {
    ScriptExcess excess = ScriptExcess::None;
    uint64_t amount = 0;
    bool Ok() const { return excess == ScriptExcess::None; }
};

// What such scripts may not do, for a refusal: "make no value of more than 1048576 bytes".
std::string DescribeExcess(const ScriptBounds& bounds, const ScriptVerdict& verdict);

} // namespace core
