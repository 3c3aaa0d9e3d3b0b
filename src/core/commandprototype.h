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

// What a command reaches beyond the game's own objects. A script that came from another machine (a host's remote
// Tcl, a downloaded level) may reach none of it: the dispatcher refuses such a command while the interpreter runs
// those scripts (CTclManager::MayReach). Reading means running or handing back a file the script names freely;
// loading a mesh, map, texture or sound by name parses it and gives the script nothing of its bytes. Running a
// script file the script names is allowed, but from another machine only for the level's own files, those of its
// pack (CTclManager::MayRunScriptFile): the client's own files are never read into the interpreter for it.
// Writing is checked by the commands that write, where they choose what they write (ScriptMayWriteFiles).
// PlayerData: the command changes the player's own options or progress (what a profile stores: volumes, control
// flags, help, free missions and the rest) or reads, writes or deletes a profile; refused to those scripts like the
// others. SavesProgress: the command records the player's progress (a won mission) besides what it does for the
// level; for those scripts it does only the latter (ScriptMayChangePlayerData), so a downloaded level still ends.
enum class Reach : uint8_t {
    Nothing,
    ReadsFiles,
    Connects,
    EndsGame,
    WritesFiles,
    RunsScripts,
    PlayerData,
    SavesProgress
};

// Which numbers reach a command's handler. Finite (every command unless its row says otherwise): the dispatcher
// refuses a float or vector argument that is no finite number ("value out of range.", nothing changed) before the
// handler runs, for a command whose own arithmetic could not carry one: one infinity in a place, a turn or a force
// turns everything it touches into numbers that never come back. Any: the handler takes every number and does with
// it what its command says: clamps it, keeps an infinity that means what it says (a range that reaches everywhere, a
// time that never comes; a bound handler whose rule takes every number is one, see commandbinding.h), compares it,
// or keeps nothing of it (a command accepted and ignored); it still refuses what it cannot make a number of.
enum class Numbers : uint8_t { Finite, Any };

// Whether code that came from another machine (a host's remote Tcl, every script of a level whose pack another machine
// gave, and the events, timed scripts and states they hand the engine) may run the command. Such code may run what a
// level's own scripts may run, under the same limits. Open, the mark of a row that says nothing: on any object, as
// nothing it does outlives the match or the level such code ran in: it reads, does nothing, or changes what the end of
// either puts back as it was (KeepAsFound, lastingchanges.h). LevelObjects: only on an object that ends with the level
// (BelongsToLevel, objmanager.h), for a command that changes the object it runs on (its events, its name, what it
// holds): what the level made, the managers made anew for each level, and what such code made itself. Every other mark
// closes the command, and says the one reason: nothing can put back what it does to the player's files, settings,
// profile or progress, to the display mode and device, to the input devices, to the player's name, to this machine's
// part in a network game (hosting, joining, leaving, the game itself), or to other machines (connecting, sending for
// this machine). The dispatcher of object words asks CTclManager::MayRun before the handler runs; the engine's own Tcl
// commands carry the mark where they are made (CTclManager::AddTclCommand).
enum class Remote : uint8_t {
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

// Whether the mark closes the command to code from another machine.
constexpr bool Closes(Remote remote) {
    return remote != Remote::Open && remote != Remote::LevelObjects;
}
// The mark in one word, as the command reference shows it: "open", "level", or the reason that closes the command
// ("files", "settings", "profile", "progress", "display", "input", "name", "role", "peers").
const char* RemoteWord(Remote remote);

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
    Reach reach = Reach::Nothing;
    Numbers numbers = Numbers::Finite;
    Remote remote = Remote::Open;
    int callDepth = 0; // calls of this command now running, for re-entrant use

private:
    bool valid_ = false;
};

// One row of a class's command table: the single source for registration, "getcmds" and the tests. A row ends with
// what it reaches, which numbers it takes and whether code from another machine may run it, each left out while it
// is the default; a row that only marks its command for such code gives the mark alone.
struct CommandDef {
    constexpr CommandDef(const char* rowName, const char* rowSignature, const char (&rowCode)[5],
                         CommandHandler rowHandler, const char* rowUsage, Reach rowReach = Reach::Nothing,
                         Numbers rowNumbers = Numbers::Finite, Remote rowRemote = Remote::Open)
        : name(rowName), signature(rowSignature), code{rowCode[0], rowCode[1], rowCode[2], rowCode[3], rowCode[4]},
          handler(rowHandler), usage(rowUsage), reach(rowReach), numbers(rowNumbers), remote(rowRemote) {}
    constexpr CommandDef(const char* rowName, const char* rowSignature, const char (&rowCode)[5],
                         CommandHandler rowHandler, const char* rowUsage, Remote rowRemote)
        : CommandDef(rowName, rowSignature, rowCode, rowHandler, rowUsage, Reach::Nothing, Numbers::Finite, rowRemote) {
    }
    constexpr CommandDef(const char* rowName, const char* rowSignature, const char (&rowCode)[5],
                         CommandHandler rowHandler, const char* rowUsage, Reach rowReach, Remote rowRemote)
        : CommandDef(rowName, rowSignature, rowCode, rowHandler, rowUsage, rowReach, Numbers::Finite, rowRemote) {}

    const char* name;
    const char* signature;
    const char code[5];
    CommandHandler handler;
    const char* usage;
    Reach reach;
    Numbers numbers;
    Remote remote;
};

// A class's command rows, in the order "getcmds" lists them (RegisterCommandTable, classdescriptor.h).
using CommandTable = std::span<const CommandDef>;

} // namespace core
