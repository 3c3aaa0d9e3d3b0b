/*
 * Passes script file requests on to the file manager, and both read methods cut the text at its
 * first zero byte, so nothing behind that byte reaches the caller.
 */
#include "files/filescriptsource.h"

#include <algorithm>

#include "files/filemgr.h"

namespace files {
namespace {

void CutAtZero(std::string& text) {
    size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        text.resize(zero);
    }
}

} // namespace

bool FileManagerScriptSource::ReadScriptFile(std::string_view name, std::string& text) {
    if (!manager_.ReadWholeFile(std::string(name), text)) {
        return false;
    }
    CutAtZero(text);
    return true;
}

bool FileManagerScriptSource::InOpenPack(std::string_view name) {
    return manager_.InOpenPack(std::string(name));
}

// Both tests must pass: a name the open pack does not hold gives false whatever the origin is.
bool FileManagerScriptSource::InPackFromOtherMachine(std::string_view name) {
    return manager_.GetResourceFileOrigin() == core::Origin::OtherMachine && manager_.InOpenPack(std::string(name));
}

std::string FileManagerScriptSource::SourceOf(std::string_view name) {
    return manager_.SourceOf(std::string(name));
}

bool FileManagerScriptSource::ReadScriptHead(std::string_view name, size_t limit, std::string& text) {
    text.clear();
    FileHandle handle = manager_.Open(std::string(name));
    if (!handle.IsOpen()) {
        return false;
    }
    // Limit 4096 on a 100-byte file asks for 100 bytes.
    text.resize(std::min<size_t>(limit, manager_.GetFileSize(handle)));
    bool ok = manager_.Read(handle, text.data(), static_cast<uint32_t>(text.size()));
    // Closed before the result is looked at, so a failed read leaves no handle open.
    manager_.Close(handle);
    if (!ok) {
        text.clear();
        return false;
    }
    CutAtZero(text);
    return true;
}

} // namespace files
