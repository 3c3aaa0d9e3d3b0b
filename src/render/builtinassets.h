#pragma once
// CBuiltinAssets: the fonts and textures that every Init of the render device loads from the program's own
// resources (builtinresources.h): the two built-in fonts ("sysfontt" for message boxes, subtitles and loading
// texts, "sysfontt2" for the statistics, the console and the text windows), the loading animation's sheet, the
// light-spot texture and the cursor. The textures go into the texture registry as textures made in memory; a
// texture already registered under its name is kept, and only the font is given its index again, so indices
// survive a reset and a release of the registry.
//
// The render device owns the one set; the fonts draw through the device (IFontRenderer). Game thread only.
#include <memory>

#include "platform/gfx/formats.h"
#include "render/bitmapfont.h"
#include "render/rendercore.h"

namespace render {

class CTextureRegistry;

class CBuiltinAssets {
public:
    CBuiltinAssets(RenderCore& core, CTextureRegistry& textures, IFontRenderer& renderer);
    CBuiltinAssets(const CBuiltinAssets&) = delete;
    CBuiltinAssets& operator=(const CBuiltinAssets&) = delete;

    // Null when their resources could not be loaded.
    CBitmapFont* SystemFont() const { return systemFont_.get(); }
    CBitmapFont* StatsFont() const { return statsFont_.get(); }

    // The loaders, in the order LoadAll runs them. False when a resource is missing, is not a DDS image of the
    // size it claims or cannot be made.
    bool LoadSystemFont();
    bool LoadSystemTextures();
    bool LoadSystemFont2();
    bool LoadSystemCursor();
    // All four; a missing resource is a warning in the log.
    void LoadAll();
    // The fonts go (the device is going away); their textures go with the registry.
    void ReleaseFonts();

private:
    // A texture of one level made from a built-in DDS resource and registered under the name (kept when the name
    // is registered already); its index, or -1.
    int LoadTexture(int resource, const char* name, platform::gfx::Format format);
    bool LoadFont(std::unique_ptr<CBitmapFont>& font, int textureResource, int metricsResource, const char* name);

    RenderCore& core_;
    CTextureRegistry& textures_;
    IFontRenderer& renderer_;
    std::unique_ptr<CBitmapFont> systemFont_;
    std::unique_ptr<CBitmapFont> statsFont_;
};

} // namespace render
