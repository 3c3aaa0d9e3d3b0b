#pragma once
// CRenderTarget: a texture that the game renders into (the water's reflections, the cockpit's screen), with an
// optional depth buffer of its own. It lives in the default pool, so it registers with the render device at its
// first successful Create: the device releases its resources before a reset and creates it again, with the same
// parameters, after. BeginScene redirects drawing into one mip level, EndScene restores the target and depth
// buffer that were current before. Game thread only, inside the device's scene.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/gfxresources.h"

namespace render {

class CRenderDevice;

class CRenderTarget {
public:
    explicit CRenderTarget(CRenderDevice* device);
    ~CRenderTarget();
    CRenderTarget(const CRenderTarget&) = delete;
    CRenderTarget& operator=(const CRenderTarget&) = delete;

    // A 32-bit target (A8R8G8B8, depth D24S8), or a 16-bit one (R5G6B5, else X1R5G5B5, else A1R5G5B5, with a D16
    // depth buffer; A8R8G8B8 when the device takes none of them). Levels 0 make the full chain.
    bool Create(uint32_t width, uint32_t height, bool withDepth, uint32_t levels, bool sixteenBit);
    // Renders into that level from now on (with the target's depth buffer, or none).
    bool BeginScene(uint32_t level);
    // Back to the target and depth buffer that were current at BeginScene.
    bool EndScene();
    // Frees the texture and depth buffer; keeps the parameters and the registration (before a device reset).
    bool ReleaseResources();
    // The device is going away: forget it and everything made with it.
    void DetachDevice();

    platform::gfx::Texture* GetTexture() const { return texture.get(); }
    // Counts the textures made for the target: whoever keeps a drawing in it across frames sees when it is gone
    // (the texture is made again after a device reset, empty).
    uint32_t TexturesMade() const { return texturesMade; }
    const std::string& GetErrorText() const { return errorText; }
    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }
    uint32_t Levels() const { return levels; }
    bool HasDepth() const { return hasDepth; }
    bool IsSixteenBit() const { return sixteenBit; }
    bool IsRegistered() const { return registered; }

private:
    bool Fail(const char* text);

    CRenderDevice* device_;
    std::unique_ptr<platform::gfx::Texture> texture;
    std::unique_ptr<platform::gfx::Surface> depthSurface;
    // Valid from BeginScene to EndScene: the surfaces belong to the device or to textures.
    platform::gfx::Surface* savedTarget = nullptr;
    platform::gfx::Surface* savedDepth = nullptr;
    platform::gfx::Surface* surface = nullptr;
    bool registered = false;
    bool sixteenBit = false;
    bool hasDepth = false;
    uint32_t width = 0, height = 0, levels = 0;
    uint32_t texturesMade = 0;
    std::string errorText;
};

} // namespace render
