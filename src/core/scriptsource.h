#pragma once
// Where the Tcl manager reads script files from. The file manager attaches its source to scriptFileSourceSlot
// while it exists; until then scripts are read as loose files below the working directory. Names from scripts and data are never
// trusted: no absolute paths, no ".." components, "/" and "\" both separate components.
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
};

inline ServiceSlot<IScriptFileSource> scriptFileSourceSlot;

// The attached source, else the loose-file source.
IScriptFileSource& GetScriptFileSource();

} // namespace core
