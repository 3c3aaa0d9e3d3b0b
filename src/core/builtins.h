#pragma once
// The engine's plain Tcl commands, those that belong to no class: creating and finding objects, running scripts
// and templates, logging, and diagnostics such as "mem" and "objs". The table in builtins.cpp lists them all.
#include <span>
#include <string>

#include "core/commandprototype.h"

namespace core {

class CTclManager;

// One of the engine's own Tcl commands: its name, how it is written and whether code from another machine may run it
// (its mark; LevelObjects: on the object its first argument names).
struct BuiltinCommand {
    const char* name;
    Tcl_ObjCmdProc* proc;
    const char* usage;
    Mark mark = Mark::Unmarked;
};
std::span<const BuiltinCommand> BuiltinCommands();

void InstallBuiltinCommands(CTclManager* manager);
void RemoveBuiltinCommands(CTclManager* manager);

// The "objs" report of the current tree.
std::string ObjectStatisticsText();

} // namespace core
