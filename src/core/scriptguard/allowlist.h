#pragma once
// AllowList: the commands a script that came from another machine may run, and nothing else. Each is known by its
// implementation (procedure and data) as the fresh interpreter has it, captured before any script runs, so that a
// script that renames a command, or makes one under a listed name, reaches nothing it could not reach before.
// Ensembles (string, dict, info, ...) are listed with each of their subcommands, which Tcl calls as commands of
// their own; a subcommand not listed (info hostname, namespace ensemble) is absent even though its
// ensemble is there.
//
// Procedures and coroutines are listed by kind: any a script made may run (each command of their bodies is looked
// at in turn), but Tcl's own (its library's procedures, found in the fresh interpreter) only where listed. The
// commands that make, rename or delete a command, or leave one to run once their caller returned, are of their own
// family: only a level that came from another machine has them, in its own interpreter. Each listed command whose
// cost does not show in its words has a bounded form (call.h). A few of Tcl's commands have no procedure of their
// own to be known by (coroutine, yield, tailcall, dict for and map): those are known by their command, forgotten
// should it be deleted. Game thread only.
#include <tcl.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/scriptguard/call.h"

namespace core::scriptbounds {

enum class Family : uint8_t {
    Engine,
    Procedures,
    // proc, rename, coroutine, tailcall: absent in this machine's own level (ScriptGate).
    Code,
    Control,
    Variables,
    Lists,
    Text,
    Matching,
    Binary,
    Numbers,
    Introspection,
    Clock,
    Waiting,
    Output,
};

struct ListedCommand {
    const char* name; // as the fresh interpreter names it; refusals name a command this way too
    Family family;
    BoundedForm form;           // null: what it costs shows in its words, which every command's are held to
    WriteForm writes = nullptr; // the variables it may write; null: none
};

class AllowList {
public:
    // From the fresh interpreter, once the engine's commands are installed (the engine's and the dispatcher's
    // implementations are listed as they are found then).
    void Capture(Tcl_Interp* interp);
    // An engine command, as the engine makes it (CTclManager::AddTclCommand).
    void AddEngineCommand(Tcl_Command command);
    // The dispatcher of object words, which the engine's resolver hands out for words with a point in them.
    void SetObjectWordDispatcher(Tcl_Command command);

    // The listing of a command by its implementation; null when it is absent for such scripts.
    const ListedCommand* Find(Tcl_Command command, const Tcl_CmdInfo& info) const;
    // A procedure (not one of Tcl's own) or a coroutine: what a script may rename, delete or replace.
    bool IsScriptProcedure(const Tcl_CmdInfo& info) const;
    bool IsProcedure(const Tcl_CmdInfo& info) const { return procProc_ != nullptr && info.objProc == procProc_; }
    bool IsCoroutine(const Tcl_CmdInfo& info) const {
        return coroutineDelete_ != nullptr && info.deleteProc == coroutineDelete_;
    }
    bool IsObjectWordDispatcher(const Tcl_CmdInfo& info) const {
        return dispatcher_.objProc != nullptr && Same(info, dispatcher_);
    }
    static bool Same(const Tcl_CmdInfo& a, const Tcl_CmdInfo& b) {
        return a.objProc == b.objProc && a.objClientData == b.objClientData;
    }

private:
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
    // A command known by itself, and the list it is in.
    struct KnownCommand {
        AllowList* list;
        Tcl_Command command;
    };
    void Add(Tcl_Interp* interp, const char* name, const ListedCommand* listing);
    static void KnownCommandDeleted(ClientData data, Tcl_Interp* interp, const char* oldName, const char* newName,
                                    int flags);

    std::unordered_map<Key, const ListedCommand*, KeyHash> listed_;
    std::unordered_map<Tcl_Command, const ListedCommand*> listedCommands_;
    // Tcl's own procedures in the fresh interpreter that are not listed.
    std::unordered_set<ClientData> tclProcedures_;
    Tcl_ObjCmdProc* procProc_ = nullptr;
    Tcl_CmdDeleteProc* coroutineDelete_ = nullptr;
    Tcl_CmdInfo dispatcher_{};
};

} // namespace core::scriptbounds
