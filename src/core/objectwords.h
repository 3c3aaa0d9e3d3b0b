#pragma once
// The dispatcher of object words: a word such as "/sys/renderdev.setfov" or "setfov" (a command of the current
// object) is no Tcl command; the dispatcher finds the object through the tree and the command through the object's
// class, refuses what code from another machine may not reach, converts the arguments by the command's signature,
// runs its handler and hands back its results or error text. A resolver hands it such words directly and Tcl keeps
// that answer with the word, so a compiled loop resolves each word once.
//
// It lives in each interpreter as "unknown" (Tcl calls that for a word it did not find, the command word after it)
// and "::varno::dispatch", both hidden where scripts cannot take them away: renaming or deleting them is refused,
// and a command a script makes under one of their names never stands in for them. It stands above both managers:
// the Tcl manager has it installed into every fresh interpreter (CTclManager::SetEngineCommands). Game thread only.

namespace core {

class CTclManager;

// Puts the dispatcher, its resolver and the engine's guard of "rename" into the manager's fresh interpreter.
void InstallObjectWords(CTclManager& manager);
// Takes the dispatcher out of the interpreter, before the manager deletes it.
void RemoveObjectWords(CTclManager& manager);

} // namespace core
