#pragma once
// Origin: who wrote a script, which decides the rights it runs with, whoever sets it off. What this machine's own files
// hold (the player's missions.qsc, the menu, the player's own packs) is this machine's; a host's Tcl and every script
// of a pack that came from another machine (one that lies among the downloads, files/downloadedpacks.h) are that
// machine's, wherever the pack is played.
// The origin is written on a script when it is stored (CTclObjRef: an event's, a timed script, a state's script, a
// take's script; the procedures and coroutines such code makes: ScriptGate) and on an object when it is made
// (CBase::MadeBy); the code running now has one (RunningOrigin, tclobjref.h). Code of another machine runs through the
// script gate, under its limits and with the rights command marks give it (commandprototype.h).
#include <cstdint>

namespace core {

enum class Origin : uint8_t { ThisMachine, OtherMachine };

} // namespace core
