/*
 * Vets a name as text alone, looks up one component of it in a folder, and matches patterns
 * against names. The functions keep no state and don't call one another. The vetting never touches
 * the disk, so a caller has to run it before opening anything; the lookup does not repeat its
 * checks.
 */
#include "core/pathname.h"

#include <algorithm>
#include <vector>

#include "platform/common/asciistring.h"

namespace core {
namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

// `normalized` is cleared before `name` is read, so `name` must not view the same string. After a
// false result it can hold a partial path: "a/../b" leaves "a". The name "." passes and leaves it
// empty.
bool ConfineName(std::string_view name, std::string* normalized) {
    if (normalized != nullptr)
        normalized->clear();
    if (name.empty() || name.find('\0') != std::string_view::npos || IsSeparator(name.front()))
        return false;
    bool driveLetter = name.size() >= 2 && name[1] == ':' && platform::IsAsciiLetter(name[0]);
    if (driveLetter)
        return false;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = pos;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        std::string_view part = name.substr(pos, end - pos);
        if (part == "..")
            return false;
        if (normalized != nullptr && !part.empty() && part != ".") {
            if (!normalized->empty())
                *normalized += '/';
            normalized->append(part);
        }
        pos = end + 1;
    }
    return true;
}

bool FindOnDisk(platform::FileSystem& fs, const std::string& folder, std::string_view part, std::string& found) {
    const std::string exact = folder.empty()         ? std::string(part)
                              : folder.back() == '/' ? folder + std::string(part)
                                                     : folder + "/" + std::string(part);
    if (fs.Kind(exact) != platform::PathKind::None) {
        found.assign(part);
        return true;
    }
    std::vector<platform::DirItem> items;
    if (!fs.List(folder, items))
        return false;
    // Sorting makes the choice independent of listing order: for "readme", "README" wins over
    // "Readme".
    std::sort(items.begin(), items.end(),
              [](const platform::DirItem& a, const platform::DirItem& b) { return a.name < b.name; });
    for (const platform::DirItem& item : items) {
        if (platform::EqualsIgnoringAsciiCase(item.name, part)) {
            found = item.name;
            return true;
        }
    }
    return false;
}

bool WildcardMatch(std::string_view pattern, std::string_view name, WildcardRules rules) {
    auto same = [&](char a, char b) {
        return rules.ignoreCase ? platform::AsciiLower(a) == platform::AsciiLower(b) : a == b;
    };
    // Greedy match with one backtrack point: the last star seen and where its run began in the name.
    size_t p = 0;
    size_t n = 0;
    size_t starP = std::string_view::npos;
    size_t starN = 0;
    while (n < name.size()) {
        // A star in the pattern is kept out of the literal comparison, or a "*" in the name would
        // use it up.
        if (p < pattern.size() && pattern[p] != '*' &&
            ((rules.questionMark && pattern[p] == '?') || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // The star takes one more character and the rest is retried. With "*ab" and "aab", "b"
            // fails at n = 1, so p and n both return to 1 and the match succeeds.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace core
