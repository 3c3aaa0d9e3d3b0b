#pragma once
// File names as the game's data and scripts write them, turned into paths on disk. Names use "\" or "/" between
// components and were written for a file system that ignores case, so a name is looked up as written first
// and, when that misses, component by component ignoring ASCII case.
//
// Names that come from scripts, data files or other players must stay inside the folders the game reads from:
// IsConfinedName refuses absolute names and ".." components before any of them reaches the disk.
#include "platform/common/pathstring.h"
#include "platform/os/filesystem.h"
#include <string>
#include <string_view>
#include <vector>

namespace files {

// The components of a name, and a folder joined to a name (platform/common/pathstring.h).
using platform::JoinPath;
using platform::SplitPath;

// The name with every "\" turned into "/".
std::string NormalizeSeparators(std::string_view path);

// True for a name that may be opened below a trusted folder: not empty, no zero byte, not absolute (no leading
// separator, no drive letter) and no ".." component.
bool IsConfinedName(std::string_view name);

// True when the path starts at the root of the file system.
bool IsAbsolutePath(std::string_view path);

// Splits at the last separator: the folder part (without the separator, empty when there is none) and the name.
void SplitLast(std::string_view path, std::string& folder, std::string& name);

// Whether the whole name matches the pattern as the system's wildcard search matches it: "*" any run of
// characters, "?" exactly one, letters compared ignoring ASCII case, and "*.*" matching every name.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// The path on disk of `path` (absolute, or relative to `base`; an empty base is the current folder). Each
// component is taken as written when something of that name exists, else the first item in byte order of the
// folder whose name equals it ignoring case. With lastMayBeMissing a final component that matches nothing is
// kept as written (for a file about to be created). False when a component cannot be found.
bool ResolvePath(platform::FileSystem& fs, std::string_view base, std::string_view path, bool lastMayBeMissing,
                 std::string& out);

} // namespace files
