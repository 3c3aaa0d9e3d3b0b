#pragma once
// Commands that evaluate a script given to them fail with that script's own error, once prefixed.
#include <string>
#include <string_view>

#include "core/commandprototype.h"
#include "core/tclmanager.h"

namespace world {

// Fails the command with the interpreter's error text; the dispatcher adds "TCLScript: " again, so a nested
// command's prefix is taken off first.
inline bool FailWithScriptError(core::CCommandPrototype* p) {
    core::CTclManager* tcl = core::GetTclManager();
    std::string text = tcl != nullptr ? tcl->GetResultText() : std::string();
    constexpr std::string_view prefix = "TCLScript: ";
    if (text.compare(0, prefix.size(), prefix) == 0)
        text.erase(0, prefix.size());
    return p->Fail("%s", text.c_str());
}

} // namespace world
