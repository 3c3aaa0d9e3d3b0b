#pragma once
// Where the Tcl manager reads script files from. The file manager attaches its source to scriptFileSourceSlot
// while it exists; until then scripts are read as loose files below the working directory. Names from scripts and data
// are never trusted: no absolute paths, no ".." components, "/" and "\" both separate components.
#include <string>
#include <string_view>

#include "core/services.h"

namespace core {

class IScriptFileSource {
public:
    virtual ~IScriptFileSource() = default;
    // The whole file, up to its first zero byte. False when it cannot be opened or read.
    virtual bool ReadScriptFile(std::string_view name, std::string& text) = 0;
    // At most the first `limit` bytes. False when it cannot be opened.
    virtual bool ReadScriptHead(std::string_view name, size_t limit, std::string& text) = 0;
    // Whether the name is an entry of the open resource pack (a level's own file) rather than a file of this
    // machine's folders.
    virtual bool InOpenPack(std::string_view /*name*/) { return false; }
    // Whether the name is an entry of the open pack and that pack came from another machine (a download): its code
    // is that machine's whoever runs it.
    virtual bool InPackFromOtherMachine(std::string_view /*name*/) { return false; }
    // Where the bytes of the name's file come from now, in a text that tells every source apart (an entry of a pack
    // as it was opened this time, a file of this machine's folders); empty when there is no such file. What keeps a
    // script read from a file keeps it by this, so that a name never finds a text that came from elsewhere.
    virtual std::string SourceOf(std::string_view name) {
        return (InOpenPack(name) ? "pack : " : "file ") + std::string(name);
    }
};

inline ServiceSlot<IScriptFileSource> scriptFileSourceSlot;

// The attached source, else the loose-file source.
IScriptFileSource& GetScriptFileSource();

} // namespace core
