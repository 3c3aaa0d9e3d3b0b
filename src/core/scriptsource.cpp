/*
 * Reads scripts as loose files while no source is attached to the slot. The slot is asked on every
 * call, so an attach or detach shows at the next one.
 */
#include "core/scriptsource.h"

#include "core/pathname.h"

#include <cstdio>
#include <memory>

namespace core {
namespace {

class LooseFileSource final : public IScriptFileSource {
public:
    bool ReadScriptFile(std::string_view name, std::string& text) override { return Read(name, SIZE_MAX, text); }
    bool ReadScriptHead(std::string_view name, size_t limit, std::string& text) override {
        return Read(name, limit, text);
    }

private:
    static bool Read(std::string_view name, size_t limit, std::string& text) {
        std::string path;
        if (!ConfineName(name, &path) || path.empty())
            return false;
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        if (!file)
            return false;
        text.clear();
        char buffer[4096];
        while (text.size() < limit) {
            // With a limit of 5000 the loop asks for 4096 bytes, then 904.
            size_t want = std::min(sizeof buffer, limit - text.size());
            size_t got = std::fread(buffer, 1, want, file.get());
            text.append(buffer, got);
            // A short read is the end of the file or an error; after an error, text keeps the part
            // already read.
            if (got < want) {
                if (std::ferror(file.get()))
                    return false;
                break;
            }
        }
        // The limit counts bytes before this cut, so a head can come back shorter.
        size_t zero = text.find('\0');
        if (zero != std::string::npos)
            text.resize(zero);
        return true;
    }
};

} // namespace

IScriptFileSource& GetScriptFileSource() {
    static LooseFileSource loose;
    IScriptFileSource* attached = scriptFileSourceSlot.Get();
    return attached ? *attached : loose;
}

} // namespace core
