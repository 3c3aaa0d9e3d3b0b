#pragma once
// Path text without the disk: the components of a name and a folder joined to a name. The game's names use "\"
// or "/" between components; every layer that builds or takes apart a path uses these.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// The components of a name; "/" and "\" both separate, and empty components (doubled, leading or trailing
// separators) are dropped.
inline std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsPathSeparator(path[i])) {
            if (i > start)
                parts.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// dir + "/" + name, without doubling a separator; an empty dir leaves the name relative to the current folder.
inline std::string JoinPath(std::string_view dir, std::string_view name) {
    if (dir.empty())
        return std::string(name);
    std::string out(dir);
    if (!IsPathSeparator(out.back()))
        out += '/';
    out += name;
    return out;
}

} // namespace platform
