#pragma once
// Script commands: CCommandPrototype is both the declaration of one command of a class (name, four-character
// code, signature, handler) and its call frame (the converted arguments, the results and the error text of
// the current or last call).
//
// A signature is OUT:IN with one letter per value: b boolean, i integer, f float, o object (a handle),
// s string, 3 vector of three floats, v none. At most 12 arguments and 4 results.
#include <tcl.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/typedvalue.h"

namespace core {

class CBase;
class CCommandPrototype;
class CClassDescriptor;

// The command's own code: reads its arguments from the prototype, writes results into it, returns success.
using CommandHandler = bool (*)(CBase* object, CCommandPrototype* proto);

// Which numbers reach a command's handler. Finite (every command unless its row says otherwise): the dispatcher
// refuses a float or vector argument that is no finite number ("value out of range.", nothing changed) before the
// handler runs, for a command whose own arithmetic could not carry one: one infinity in a place, a turn or a force
// turns everything it touches into numbers that never come back. Any: the handler takes every number and does with
// it what its command says: clamps it, keeps an infinity that means what it says (a range that reaches everywhere, a
// time that never comes; a bound handler whose rule takes every number is one, see commandbinding.h), compares it,
// or keeps nothing of it (a command accepted and ignored); it still refuses what it cannot make a number of.
enum class Numbers : uint8_t { Finite, Any };

// Whether code that came from another machine (a host's remote Tcl, every script of a level whose pack another machine
// gave, and the events, timed scripts and states they hand the engine) may run the command, and where it may not, the
// one reason why. Such code may run what a level's own scripts may run, under the same limits. Open: on any object, as
// nothing it does outlives the match or the level such code ran in: it reads, does nothing, or changes what the end of
// either puts back as it was (KeepAsFound, lastingchanges.h); a command that reads a script file runs only the level's
// own files for it (CTclManager::RunNamedScriptFile), and one that records the player's progress records none for it
// (ScriptMayChangePlayerData). LevelObjects: only on an object that ends with the level (core::Admits, namedobjects.h),
// for a command that changes the object it runs on (its events, its name, what it holds): what the level made, the
// managers made anew for each level, and what such code made itself. Every other mark closes the command: nothing can
// put back what it does to the player's files, settings, profile or progress, to the display mode and device, to the
// input devices, to the player's name, to this machine's part in a network game (hosting, joining, leaving, the game
// itself), or to machines outside the match (connecting, sending for this machine). A row that gives no mark is
// Unmarked, and closed as well: nobody said that what it changes is put back. The dispatcher of object words asks
// CTclManager::MayRun before the handler runs; the engine's own Tcl commands carry the mark where they are made
// (CTclManager::AddTclCommand).
enum class Mark : uint8_t {
    Unmarked,
    Open,
    LevelObjects,
    PlayersFiles,
    PlayersSettings,
    PlayersProfile,
    PlayersProgress,
    DisplayDevice,
    InputDevices,
    PlayersName,
    NetworkRole,
    OtherMachines
};

// The one table of the marks: each mark's word in the command reference's Remote column and, for one that closes its
// command, the reason the log gives a refusal.
struct MarkRow {
    Mark mark;
    const char* word;   // "open", "level", "files", "settings", ...
    const char* reason; // "nothing puts back what it does to the player's files"; null for a mark that opens
};
// Every mark's row, in the order of the enumeration.
std::span<const MarkRow> MarkRows();
const MarkRow& RowOf(Mark mark);

// Whether the mark closes the command to code from another machine.
constexpr bool Closes(Mark mark) {
    return mark != Mark::Open && mark != Mark::LevelObjects;
}

// Four characters, the first in the most significant byte.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return (uint32_t{static_cast<uint8_t>(code[0])} << 24) | (uint32_t{static_cast<uint8_t>(code[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(code[2])} << 8) | uint32_t{static_cast<uint8_t>(code[3])};
}

class CCommandPrototype {
public:
    static constexpr int MaxArgs = 12;
    static constexpr int MaxResults = 4;

    CCommandPrototype(std::string_view name, std::string_view signature, uint32_t code, CommandHandler handler);

    // False when the signature has a letter outside b i f o s 3 v, no ":", or too many values.
    bool IsValid() const { return valid_; }

    // Converts the words (the command word, then its arguments) into the argument values. False when the count
    // is wrong or a vector argument cannot be read. Boolean, integer, float and object arguments that Tcl cannot
    // convert keep their previous value; their indices are appended to `unconverted`.
    bool GetInputArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], std::vector<int>* unconverted);

    // Turns the results into the interpreter's result: none leaves it alone, one becomes an object of its type,
    // several become a list. False for a vector among several results.
    bool SetOutputArgs(Tcl_Interp* interp);

    // Writes a formatted message into the error text and returns false, for handlers: return proto->Fail(...).
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The usual failure of a command on an object: "<object>.<command> - <what>", false.
    bool FailFor(const CBase* object, std::string_view what);
    // True when every float and vector argument is a finite number; otherwise the command is failed with "value out
    // of range.". The dispatcher asks it before the handler of every command whose numbers are Numbers::Finite.
    bool ArgsFinite(const CBase* object);
    // Whether the handler may run with these arguments: always for Numbers::Any, else ArgsFinite.
    bool ArgsInRange(const CBase* object) { return numbers == Numbers::Any || ArgsFinite(object); }

    // Argument and result access for handlers, in signature order.
    bool ArgBool(int i) const { return args[i].b != 0; }
    int32_t ArgInt(int i) const { return args[i].i; }
    float ArgFloat(int i) const { return args[i].f; }
    uint32_t ArgObject(int i) const { return args[i].o; }
    const std::string& ArgString(int i) const { return args[i].s; }
    const std::array<float, 3>& ArgVector(int i) const { return args[i].v; }
    // A string argument that the game keeps as text for the screen: the interpreter speaks UTF-8, the fonts and
    // everything the game stores or sends as text speak Windows-1252; characters it lacks become "?". Every
    // command that stores text reads it through here, and hands stored text back through SetResultText.
    std::string ArgText(int i) const;

    void SetResultBool(int i, bool value) { results[i].b = value ? 1 : 0; }
    void SetResultInt(int i, int32_t value) { results[i].i = value; }
    void SetResultFloat(int i, float value) { results[i].f = value; }
    void SetResultObject(int i, uint32_t handle) { results[i].o = handle; }
    void SetResultString(int i, std::string_view value) { results[i].s.assign(value); }
    void SetResultVector(int i, float x, float y, float z) { results[i].v = {x, y, z}; }
    // Stored Windows-1252 text, handed to the script as UTF-8.
    void SetResultText(int i, std::string_view codePageText);

    // The saved call frame of an outer call while a nested call of the same command runs.
    struct Frame {
        std::array<TypedValue, MaxArgs> args;
        std::array<TypedValue, MaxResults> results;
        std::string errorText;
    };
    Frame SaveFrame() const;
    void RestoreFrame(Frame&& frame);

    uint32_t code;
    std::string name;
    std::string signature;
    std::string usage; // how the command is written, for error texts and the command reference
    int argCount = 0;
    int resultCount = 0;
    std::array<TypedValue, MaxArgs> args;
    std::array<TypedValue, MaxResults> results;
    std::string errorText;
    CommandHandler handler;
    Numbers numbers = Numbers::Finite;
    Mark mark = Mark::Unmarked;
    int callDepth = 0; // calls of this command now running, for re-entrant use

private:
    bool valid_ = false;
};

// One row of a class's command table: the single source for registration, "getcmds" and the tests. A row ends with
// which numbers it takes and whether code from another machine may run it; the numbers are left out while they are the
// default, and a row that gives no mark closes its command to such code.
struct CommandDef {
    constexpr CommandDef(const char* rowName, const char* rowSignature, const char (&rowCode)[5],
                         CommandHandler rowHandler, const char* rowUsage, Numbers rowNumbers = Numbers::Finite,
                         Mark rowMark = Mark::Unmarked)
        : name(rowName), signature(rowSignature), code{rowCode[0], rowCode[1], rowCode[2], rowCode[3], rowCode[4]},
          handler(rowHandler), usage(rowUsage), numbers(rowNumbers), mark(rowMark) {}
    constexpr CommandDef(const char* rowName, const char* rowSignature, const char (&rowCode)[5],
                         CommandHandler rowHandler, const char* rowUsage, Mark rowMark)
        : CommandDef(rowName, rowSignature, rowCode, rowHandler, rowUsage, Numbers::Finite, rowMark) {}

    const char* name;
    const char* signature;
    const char code[5];
    CommandHandler handler;
    const char* usage;
    Numbers numbers;
    Mark mark;
};

// A class's command rows, in the order "getcmds" lists them (RegisterCommandTable, classdescriptor.h).
using CommandTable = std::span<const CommandDef>;

} // namespace core
