#pragma once
// The one rule for names that come from scripts, data files or other players: such a name may only be opened
// below a folder the game trusts. It must not be empty, hold a zero byte, be absolute (a leading separator or
// a drive letter) or have a ".." component. "/" and "\" both separate components.
#include <string>
#include <string_view>

namespace core {

// True when the name is confined. With `normalized`, also gives the name with "/" separators and without
// empty or "." components.
bool ConfineName(std::string_view name, std::string* normalized = nullptr);

// A "*" and "?" pattern against a whole name ("*" any run, "?" one character when enabled); ASCII letters
// compared without case when asked.
struct WildcardRules {
    bool ignoreCase = true;
    bool questionMark = true;
};
bool WildcardMatch(std::string_view pattern, std::string_view name, WildcardRules rules = {});

} // namespace core
