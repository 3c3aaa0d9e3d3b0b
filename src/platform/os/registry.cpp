/*
 * Finds a small text file of settings, reads it whole and turns it into a map of strings.
 * OpenRegistryKey passes the path from FindRegistryFile to OpenRegistryFile, which hands the bytes
 * to RegistryKey::FromText; ReadString then answers from that map without going back to the disk.
 * A file that is missing or refused gives nullopt, while a readable one without a usable line
 * gives a key with no values.
 */
#include "platform/os/registry.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "platform/common/asciistring.h"

namespace platform {
namespace {

constexpr const char* kFileName = "varno.reg";
// A settings file is a few lines; anything far larger is not one, and is not read into memory.
constexpr long kMaxFileBytes = 64 * 1024;

std::string_view Trim(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size() && (s[begin] == ' ' || s[begin] == '\t'))
        ++begin;
    size_t end = s.size();
    // The '\r' is dropped at the end only, so a file with CRLF line ends yields the same values as
    // one with LF.
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r'))
        --end;
    return s.substr(begin, end - begin);
}

bool IsRegularFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts, while a directory of that
    // name is passed over.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

RegistryKey RegistryKey::FromText(std::string_view text) {
    RegistryKey key;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") // a byte-order mark that some editors write
        text.remove_prefix(3);
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        // The first '=' splits the line: "a=b=c" stores "b=c" under "a", and "a=" stores an empty
        // value that ReadString still finds.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view name = Trim(line.substr(0, eq));
        if (name.empty())
            continue;
        key.values_[AsciiLowered(name)] = std::string(Trim(line.substr(eq + 1)));
    }
    return key;
}

bool RegistryKey::ReadString(std::string_view name, std::string& value) const {
    auto it = values_.find(AsciiLowered(name));
    if (it == values_.end())
        return false;
    value = it->second;
    return true;
}

std::string FindRegistryFile(const std::string& workingDir, const char* xdgConfigHome, const char* home) {
    std::string candidate = workingDir.empty() ? std::string(kFileName) : workingDir + "/" + kFileName;
    if (IsRegularFile(candidate))
        return candidate;
    std::string configDir;
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        configDir = xdgConfigHome;
    else if (home && home[0] == '/')
        configDir = std::string(home) + "/.config";
    if (configDir.empty())
        return std::string();
    candidate = configDir + "/varno/" + kFileName;
    return IsRegularFile(candidate) ? candidate : std::string();
}

std::optional<RegistryKey> OpenRegistryFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
        // Checked after each block, so text outgrows the limit by one buffer at most; exactly
        // 65536 bytes still pass.
        if (text.size() > static_cast<size_t>(kMaxFileBytes)) {
            tooLarge = true;
            break;
        }
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge || failed)
        return std::nullopt;
    return RegistryKey::FromText(text);
}

std::optional<RegistryKey> OpenRegistryKey() {
    std::string path = FindRegistryFile(std::string(), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (path.empty())
        return std::nullopt;
    return OpenRegistryFile(path);
}

} // namespace platform
