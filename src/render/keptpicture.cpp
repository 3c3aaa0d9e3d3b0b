/*
 * Copies the back buffer into a managed texture and later paints that texture over the whole
 * screen with one quad. Take moves the pixels through a byte vector into the locked texture and
 * hands it to texture_ only when the copy is complete, so Draw finds either a whole picture or
 * none.
 */
#include "render/keptpicture.h"

#include <cstring>
#include <vector>

#include "core/log.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

// No lighting, no depth, no blending: the picture replaces what is there.
constexpr uint32_t PictureMode = rendermode::LightingOff | rendermode::ZWriteOff | rendermode::ZTestOff;

} // namespace

bool CKeptPicture::Take() {
    if (taken_)
        return Held();
    // Set before anything can fail, so a failed attempt is not repeated: later calls return false
    // without reading the back buffer again.
    taken_ = true;
    gfx::GfxDevice* g = device_.IsReady() ? device_.Gfx() : nullptr;
    gfx::Surface* back = g != nullptr ? g->GetBackBuffer() : nullptr;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    std::unique_ptr<gfx::Texture> texture;
    gfx::LockedRect rect;
    // The order matters: ReadSurface fills the width and height that the later tests and
    // CreateTexture use. A pitch above width * 4 is accepted, which is why the rows are copied one
    // by one.
    if (back == nullptr || !g->ReadSurface(back, pixels, width, height) || width == 0 || height == 0 ||
        pixels.size() < size_t{width} * height * 4 ||
        !g->CreateTexture(width, height, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, texture) ||
        !texture->LockRect(0, rect) || rect.bits == nullptr || rect.pitch < static_cast<int32_t>(width * 4)) {
        core::LogPrintf(core::LogLevel::Warning, "the picture on the screen cannot be kept: %s",
                        g != nullptr ? g->LastError().c_str() : "no device");
        return false;
    }
    // Both are the ARGB word in little-endian order, top row first.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(rect.bits) + size_t{y} * static_cast<size_t>(rect.pitch),
                    pixels.data() + size_t{y} * width * 4, size_t{width} * 4);
    texture->UnlockRect(0);
    texture_ = std::move(texture);
    return true;
}

void CKeptPicture::Draw() {
    gfx::GfxDevice* g = device_.Gfx();
    if (texture_ == nullptr || g == nullptr || !device_.IsReady())
        return;
    device_.Shaders().SetVertexShader(ScreenFvf);
    device_.States().SetRenderMode(PictureMode, 0, -1);
    // Texel for pixel: filtering would only blur a picture stretched to a new size.
    device_.States().SetTextureFiltering(false, 0);
    g->SetTexture(0, texture_.get());
    device_.Draws().DrawQuad2D(0, 0, static_cast<float>(device_.GetWidth()), static_cast<float>(device_.GetHeight()), 0,
                               0, 1, 1, 0xFFFFFFFFu, 0);
    // Unbound so that stage 0 does not go on referring to a texture the holder may free.
    g->SetTexture(0, nullptr);
    device_.States().SetTextureFiltering(true, 0);
}

} // namespace render
