#pragma once
// The engine's plain Tcl commands, those that belong to no class: creating and finding objects, running scripts
// and templates, logging, and diagnostics such as "mem" and "objs". The table in builtins.cpp lists them all.
#include <string>

namespace core {

class CTclManager;

void InstallBuiltinCommands(CTclManager* manager);
void RemoveBuiltinCommands(CTclManager* manager);

// The "objs" report of the current tree.
std::string ObjectStatisticsText();

} // namespace core
