#include "core/scriptsource.h"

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
        if (!NormalizeScriptName(name, path) || path.empty())
            return false;
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        if (!file)
            return false;
        text.clear();
        char buffer[4096];
        while (text.size() < limit) {
            size_t want = std::min(sizeof buffer, limit - text.size());
            size_t got = std::fread(buffer, 1, want, file.get());
            text.append(buffer, got);
            if (got < want) {
                if (std::ferror(file.get()))
                    return false;
                break;
            }
        }
        size_t zero = text.find('\0');
        if (zero != std::string::npos)
            text.resize(zero);
        return true;
    }
};

IScriptFileSource* installed = nullptr;

} // namespace

void SetScriptFileSource(IScriptFileSource* source) {
    installed = source;
}

IScriptFileSource& GetScriptFileSource() {
    static LooseFileSource loose;
    return installed ? *installed : loose;
}

bool NormalizeScriptName(std::string_view name, std::string& out) {
    out.clear();
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = name.find_first_of("/\\", pos);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(pos, end - pos);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".") {
            if (!out.empty())
                out += '/';
            out.append(part);
        }
        pos = end + 1;
    }
    return true;
}

} // namespace core
