#pragma once
// The installation's settings, read only, in place of the registry key that an installer writes: the text
// language ("language") and the kind of installation ("installationType").
//
// The key is a small text file named "varno.reg", looked for first in the working directory and then in
// $XDG_CONFIG_HOME/varno/ ($HOME/.config/varno/ when XDG_CONFIG_HOME is not set to an absolute path). The first
// file found is the key; with no file there is no key, as when an installation never wrote one.
//
// The file holds one "name=value" per line. Spaces and tabs around names and values are ignored, names match
// without regard to case, and a later line replaces an earlier one of the same name. Empty lines, lines that
// begin with '#' or ';', and lines without '=' are skipped; names that nobody asks for are kept but unused.
// Values are bytes as written (the game reads them as Windows-1252 text).
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class RegistryKey {
public:
    static RegistryKey FromText(std::string_view text);

    // False when the key has no value of that name.
    bool ReadString(std::string_view name, std::string& value) const;

private:
    std::map<std::string, std::string> values_; // by lower-case name
};

// The settings file that stands for the key, or empty when there is none. The folders are passed in so that
// the search can be tested; null or relative config folders are skipped.
std::string FindRegistryFile(const std::string& workingDir, const char* xdgConfigHome, const char* home);

// Opens the key from a given file: none when the file cannot be read or is larger than a settings file can be.
std::optional<RegistryKey> OpenRegistryFile(const std::string& path);

// Opens the installation's key from the places above.
std::optional<RegistryKey> OpenRegistryKey();

} // namespace platform
