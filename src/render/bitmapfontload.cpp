// Loading a font by name needs the file manager; kept apart from the parser so that the parser builds alone.
#include <string>

#include "files/filemgr.h"
#include "render/bitmapfont.h"

namespace render {

bool CBitmapFont::Load(IFontRenderer* renderer, const std::string& textureName) {
    if (renderer == nullptr) {
        return false;
    }
    const int32_t texture = renderer->LoadFontTexture(textureName);
    if (texture < 0) {
        return false;
    }
    files::CFileManager* fileManager = files::GetFileManager();
    std::string block;
    if (fileManager == nullptr || !fileManager->ReadWholeFile(textureName + ".abc", block)) {
        return false;
    }
    return ParseMetrics(renderer, texture, block.data(), block.size());
}

} // namespace render
