#pragma once
// The Tcl manager reads script files through the file manager: the open pack first, then the working
// directory, then the data directory, with the file manager's name rules. The file manager installs one of
// these for itself while it lives.
#include "core/scriptsource.h"

namespace files {

class CFileManager;

class FileManagerScriptSource final : public core::IScriptFileSource {
public:
    explicit FileManagerScriptSource(CFileManager& manager) : manager_(manager) {}
    bool ReadScriptFile(std::string_view name, std::string& text) override;
    bool ReadScriptHead(std::string_view name, size_t limit, std::string& text) override;
    bool InOpenPack(std::string_view name) override;
    bool InPackFromOtherMachine(std::string_view name) override;
    std::string SourceOf(std::string_view name) override;

private:
    CFileManager& manager_;
};

} // namespace files
