/*
 * Builds the device's own fonts and textures from resources compiled into the program. LoadTexture
 * checks a DDS image, copies it into a managed texture and registers it under a name; LoadFont
 * does this for the glyph texture first, because the font needs its index, and then parses the
 * metrics. The public loaders pair resource numbers with names and formats. They can run again:
 * registered textures and existing fonts are reused.
 */
#include "render/builtinassets.h"

#include <cstring>
#include <span>

#include "core/log.h"
#include "platform/common/bytereader.h"
#include "platform/gfx/ddsreader.h"
#include "render/builtinresources.h"
#include "render/textureregistry.h"

namespace render {

namespace gfx = platform::gfx;

CBuiltinAssets::CBuiltinAssets(RenderCore& core, CTextureRegistry& textures, IFontRenderer& renderer)
    : core_(core), textures_(textures), renderer_(renderer) {}

int CBuiltinAssets::LoadTexture(int resource, const char* name, gfx::Format format) {
    // Only an index above 0 counts as already registered; with 0 or less the texture is built.
    if (int index = textures_.GetTextureIndex(name); index > 0)
        return index;
    std::span<const uint8_t> bytes = resources::FindBuiltinResource(resource);
    platform::ByteReader header(bytes);
    uint32_t height = 0, width = 0;
    // A DDS file starts with its tag, the header size and the flags, 12 bytes in all; height then
    // comes before width.
    if (bytes.size() < gfx::DdsHeaderSize || !header.Tag("DDS ") || !header.Skip(8) || !header.U32(height) ||
        !header.U32(width) || !core_.Live())
        return -1;
    // The pixel data must fill level 0 of the size the header claims; a shorter resource is refused, not read past.
    if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
        bytes.size() - gfx::DdsHeaderSize < gfx::LevelBytes(format, width, height))
        return -1;
    std::unique_ptr<gfx::Texture> texture;
    if (!core_.gfx->CreateTexture(width, height, 1, 0, format, gfx::Pool::Managed, texture))
        return -1;
    gfx::LockedRect rect;
    if (!texture->LockRect(0, rect, 0))
        return -1;
    const uint32_t rowBytes = gfx::RowPitch(format, width);
    const uint32_t rows = gfx::RowCount(format, height);
    // Copied row by row because the locked pitch may be larger than rowBytes. In DXT formats a row
    // is a row of 4 x 4 blocks: a 256 x 64 DXT5 image has 16 rows of 1024 bytes.
    for (uint32_t row = 0; row < rows; ++row)
        std::memcpy(static_cast<uint8_t*>(rect.bits) + static_cast<size_t>(row) * static_cast<size_t>(rect.pitch),
                    bytes.data() + gfx::DdsHeaderSize + static_cast<size_t>(row) * rowBytes, rowBytes);
    if (!texture->UnlockRect(0))
        return -1;
    return textures_.AddMemoryTexture(std::move(texture), name);
}

bool CBuiltinAssets::LoadFont(std::unique_ptr<CBitmapFont>& font, int textureResource, int metricsResource,
                              const char* name) {
    const int index = LoadTexture(textureResource, name, gfx::Format::Dxt5);
    if (index < 0)
        return false;
    if (font) {
        // The font object stays, so pointers borrowed from it remain valid and its metrics are not
        // parsed again.
        font->SetTextureIndex(index);
        return true;
    }
    std::span<const uint8_t> metrics = resources::FindBuiltinResource(metricsResource);
    font = std::make_unique<CBitmapFont>();
    if (!font->ParseMetrics(&renderer_, index, metrics.data(), metrics.size())) {
        core::LogPrintf(core::LogLevel::Error, "CRenderDevice: the built-in font %s cannot be read", name);
        // With the pointer null, the accessor reports no font and the next load tries the metrics
        // again.
        font.reset();
    }
    return true;
}

bool CBuiltinAssets::LoadSystemFont() {
    return LoadFont(systemFont_, resources::kSystemFontTexture, resources::kSystemFontMetrics, "sysfontt");
}

bool CBuiltinAssets::LoadSystemTextures() {
    // Both loads run before the results are combined, so a missing sheet does not keep the light
    // spot from loading.
    const bool sheet = LoadTexture(resources::kLoadingAnimation, "loadanim", gfx::Format::Dxt1) > 0;
    const bool spot = LoadTexture(resources::kLightSpotTexture, resources::kLightSpotName, gfx::Format::Dxt5) > 0;
    return sheet && spot;
}

bool CBuiltinAssets::LoadSystemFont2() {
    return LoadFont(statsFont_, resources::kStatisticsFontTexture, resources::kStatisticsFontMetrics, "sysfontt2");
}

bool CBuiltinAssets::LoadSystemCursor() {
    return LoadTexture(resources::kCursorTexture, resources::kCursorName, gfx::Format::A8R8G8B8) > 0;
}

void CBuiltinAssets::LoadAll() {
    if (!LoadSystemFont())
        core::LogPrintf(core::LogLevel::Warning, "CRenderDevice: the system font is missing");
    if (!LoadSystemTextures())
        core::LogPrintf(core::LogLevel::Warning, "CRenderDevice: a built-in texture is missing");
    if (!LoadSystemFont2())
        core::LogPrintf(core::LogLevel::Warning, "CRenderDevice: the statistics font is missing");
    if (!LoadSystemCursor())
        core::LogPrintf(core::LogLevel::Warning, "CRenderDevice: the cursor is missing");
}

void CBuiltinAssets::ReleaseFonts() {
    // Pointers handed out by SystemFont and StatsFont dangle after this; the next load makes new
    // font objects.
    systemFont_.reset();
    statsFont_.reset();
}

} // namespace render
