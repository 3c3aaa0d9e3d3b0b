#pragma once
// The one rule for names that come from scripts, data files or other players: such a name may only be opened
// below a folder the game trusts. It must not be empty, hold a zero byte, be absolute (a leading separator or
// a drive letter) or have a ".." component. "/" and "\" both separate components.
#include <string>
#include <string_view>

#include "platform/os/filesystem.h"

namespace core {

// True when the name is confined. With `normalized`, also gives the name with "/" separators and without
// empty or "." components.
bool ConfineName(std::string_view name, std::string* normalized = nullptr);

// The item of `folder` (empty: the current folder) that a name component means on a file system that ignores
// case, as the game's data and scripts were written for one: the component as written when something of that name
// exists, else the first item in byte order whose name equals it ignoring ASCII case. False when none does.
bool FindOnDisk(platform::FileSystem& fs, const std::string& folder, std::string_view part, std::string& found);

// A "*" and "?" pattern against a whole name ("*" any run, "?" one character when enabled); ASCII letters
// compared without case when asked.
struct WildcardRules {
    bool ignoreCase = true;
    bool questionMark = true;
};
bool WildcardMatch(std::string_view pattern, std::string_view name, WildcardRules rules = {});

} // namespace core
