/*
 * Cuts and judges names as text, and walks a name down from a base folder to the path it has on
 * disk. The one function given the file system is ResolvePath, which asks it for each component in
 * turn. It relies on IsAbsolutePath to choose where the walk starts.
 */
#include "files/filepath.h"

#include <algorithm>

#include "core/pathname.h"
#include "platform/common/asciistring.h"
#include "platform/common/pathstring.h"
#include "platform/os/filesystem.h"

namespace files {

std::string NormalizeSeparators(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool IsAbsolutePath(std::string_view path) {
    if (!path.empty() && platform::IsPathSeparator(path[0])) {
        return true;
    }
    // A drive letter counts even without a separator after it, so "c:x" is absolute.
    return path.size() >= 2 && path[1] == ':' && platform::IsAsciiLetter(path[0]);
}

bool IsConfinedName(std::string_view name) {
    return core::ConfineName(name);
}

// path must not view folder's own buffer, because folder is assigned before name is cut from path.
void SplitLast(std::string_view path, std::string& folder, std::string& name) {
    size_t pos = path.find_last_of("/\\");
    if (pos == std::string_view::npos) {
        folder.clear();
        name = std::string(path);
        return;
    }
    folder = std::string(path.substr(0, pos));
    name = std::string(path.substr(pos + 1));
    if (folder.empty()) {
        folder = "/"; // a name directly below the root keeps its root
    }
}

bool MatchWildcard(std::string_view pattern, std::string_view name) {
    return pattern == "*.*" || core::WildcardMatch(pattern, name);
}

// The result is built in current, so out keeps its old value when a component is missing.
bool ResolvePath(platform::FileSystem& fs, std::string_view base, std::string_view path, bool lastMayBeMissing,
                 std::string& out) {
    std::string current = IsAbsolutePath(path) ? std::string("/") : std::string(base);
    std::vector<std::string> parts = SplitPath(path);
    std::string found;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == "." || part == "..") {
            current = JoinPath(current, part);
        } else if (core::FindOnDisk(fs, current, part, found)) {
            current = JoinPath(current, found);
        } else if (lastMayBeMissing && i + 1 == parts.size()) {
            current = JoinPath(current, part);
        } else {
            return false;
        }
    }
    out = std::move(current);
    return true;
}

} // namespace files
