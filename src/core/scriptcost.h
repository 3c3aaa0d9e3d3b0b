#pragma once
// The cost of one command of a script that came from another machine, reckoned before the command runs. Tcl
// checks its time limit only between commands, so a single command that builds a huge value or computes a huge
// number would hold the game past any limit, and a value past Tcl's largest size makes Tcl stop the whole
// program. ScriptCost bounds each command by what it would make or do, from its arguments:
//   - every value a command takes or gives back: its length as text, reckoned without making the text (lists and
//     dictionaries from their elements, nested ones from the inside out), integers by their bits, numbers written
//     as text by their digits (reading one costs time that grows with the square of its digits);
//   - what a command makes from its arguments: repeats, padding and layouts, joins, maps, substitutions, and
//     variables grown in place;
//   - integers an expression computes on its way (powers, shifts, products);
//   - work that grows faster than the text it is given: searches, splits, trims and maps (text by text), glob
//     patterns (each "*" multiplies the work by the text's length), regular expressions (by their counted
//     repeats);
//   - words joined from many substitutions in a script about to be evaluated;
//   - waiting, a child interpreter's limits, pipes and unpacking, which no bound on sizes covers.
// Game thread only; ScriptGuard asks it about every command such a script runs.
#include <tcl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace core {

// What one command of a script from another machine may make or do. Honest scripts of a level stay far below:
// their values are texts and lists of some kilobytes, their integers fit 64 bits, their patterns hold a star or
// two and their expressions a counted repeat or none.
struct ScriptBounds {
    // The longest value as text (string, list, dictionary) such a script may make, take or keep in a variable.
    uint64_t valueBytes = 1u << 20;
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
    IntegerBits,
    NumberDigits,
    Nesting,
    ExpressionBits,
    WordParts,
    SearchSteps,
    MatchSteps,
    PatternStates,
    Wait,
    Limits,
    Pipe,
    Unpack,
    Memory,
};

struct ScriptVerdict {
    ScriptExcess excess = ScriptExcess::None;
    uint64_t amount = 0;
    bool Ok() const { return excess == ScriptExcess::None; }
};

// What the guard does after a command ran besides looking at its result: make child interpreters it made
// guarded, or nothing at all when the rule bounded the result already (a variable grown in place).
enum class ScriptFollowUp : uint8_t { None, ChildInterpreters, ResultKnown };

class ScriptCost {
public:
    // What the rules ask of the interpreter beyond a command's arguments.
    class Context {
    public:
        virtual ~Context() = default;
        // Milliseconds left before the running evaluation's time limit; UINT64_MAX without one.
        virtual uint64_t RemainingMs(Tcl_Interp* interp) = 0;
        // The names a glob pattern would be matched against: the result of the command of these words (one that
        // lists names and changes nothing), with one reference for the caller. Null when it fails.
        virtual Tcl_Obj* Candidates(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) = 0;
        // Whether reading the variable runs a script (a read trace), which could change it between a check and
        // the use.
        virtual bool ReadRunsScripts(Tcl_Interp* interp, std::string_view name) = 0;
    };

    explicit ScriptCost(const ScriptBounds& bounds) : bounds_(bounds) {}
    const ScriptBounds& Bounds() const { return bounds_; }

    // Finds Tcl's value types and the procedures of the commands with rules of their own in the interpreter.
    // Child interpreters share them.
    void Learn(Tcl_Interp* interp);

    // A value a command takes or gives back. A long list or dictionary that passes gets its text made, so that
    // the next check reads its length at once.
    ScriptVerdict Value(Tcl_Obj* value);
    // One command about to run with these words. `name` is set to the name the refusal gives it.
    ScriptVerdict Command(Context& context, Tcl_Interp* interp, Tcl_Command command, int objc, Tcl_Obj* const objv[],
                          std::string& name, ScriptFollowUp& followUp);
    // A script about to be evaluated: no word may join more substitutions than the bound.
    ScriptVerdict Script(std::string_view text);
    // The same for a script object; one seen before with the same text is not read again.
    ScriptVerdict ScriptObject(Tcl_Obj* script);
    // What such scripts may not do, for a refusal: "make no value of more than 1048576 bytes".
    std::string Describe(const ScriptVerdict& verdict) const;

    // The most characters of a number written as text.
    uint64_t NumberChars() const { return bounds_.integerBits / 3; }

    struct Rule;

private:
    friend struct ScriptCostRules;
    struct Key {
        Tcl_ObjCmdProc* proc;
        ClientData data;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<const void*>()(reinterpret_cast<const void*>(key.proc)) ^
                   (std::hash<const void*>()(key.data) << 1);
        }
    };

    ScriptVerdict Measure(Tcl_Obj* value, uint64_t limit, uint32_t depth, uint64_t& size);
    bool IsList(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == listType_; }
    bool IsDict(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == dictType_; }
    bool IsBignum(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == bignumType_; }
    bool IsPlainText(const Tcl_Obj* value) const;
    // The bits of an integer value, without reading text into a number; 0 for anything else.
    uint32_t IntegerBits(Tcl_Obj* value);

    ScriptBounds bounds_;
    const Tcl_ObjType* listType_ = nullptr;
    const Tcl_ObjType* dictType_ = nullptr;
    const Tcl_ObjType* bignumType_ = nullptr;
    const Tcl_ObjType* intType_ = nullptr;
    const Tcl_ObjType* doubleType_ = nullptr;
    const Tcl_ObjType* byteArrayType_ = nullptr;
    const Tcl_ObjType* stringType_ = nullptr;
    const Tcl_ObjType* byteCodeType_ = nullptr;
    std::unordered_map<Key, const Rule*, KeyHash> rules_;
    // Procedures whose rule holds whatever their client data (the command of each child interpreter).
    std::unordered_map<Tcl_ObjCmdProc*, const Rule*> rulesAnyData_;
    // Scripts already found within the bound, by their object: a body run again is not parsed again.
    struct CheckedScript {
        const Tcl_Obj* object = nullptr;
        const char* bytes = nullptr;
        int length = -1;
    };
    CheckedScript checkedScripts_[64];
    // Expressions whose bound follows from their text alone, found within it.
    CheckedScript checkedExpressions_[64];
};

} // namespace core
