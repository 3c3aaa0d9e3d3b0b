#pragma once
// The engine's plain Tcl commands: "create", "delete", "exists", "with", "script", "template", "version",
// "mem", "objs", "stats", "exit", "puts", "vector", "log", "loginf", "logwrn", "logerr".
#include <string>

namespace core {

class CTclManager;

void InstallBuiltinCommands(CTclManager* manager);
void RemoveBuiltinCommands(CTclManager* manager);

// The "objs" report of the current tree.
std::string ObjectStatisticsText();

} // namespace core
