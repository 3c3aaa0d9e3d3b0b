#pragma once
// CKeptPicture: the picture on the screen, kept as a texture so that it can be drawn again under whatever stands
// over it for a while: a message box over a level, the loading screen or a video, which draw no frames of their own
// while the box waits. Drawing the box's frames over the back buffer as the last frame left it would keep every
// pointer an earlier frame drew there; drawing the kept picture first gives each frame the picture alone.
//
// Take reads the back buffer back once, outside a scene, as it is (the last frame shown, or what a frame that was
// under way has drawn so far), into a texture of its size in the managed pool, so it survives a reset of the
// device. Draw covers the screen with it, stretched when the screen's size changed meanwhile, and leaves it bound
// nowhere. The picture holds whatever the device drew over that frame (the console, a subtitle, the statistics):
// drawn again, they would show twice. The holder owns it and lets it go before the device goes. Game thread only,
// inside the device's scene for Draw.
#include <memory>

#include "platform/gfx/gfxresources.h"

namespace render {

class CRenderDevice;

class CKeptPicture {
public:
    explicit CKeptPicture(CRenderDevice& device) : device_(device) {}
    CKeptPicture(const CKeptPicture&) = delete;
    CKeptPicture& operator=(const CKeptPicture&) = delete;

    // Reads the back buffer into the texture at the first call, outside a scene: the picture is of that moment,
    // and later calls keep what it took. False while nothing is held (the device could not read or hold it).
    bool Take();
    bool Taken() const { return taken_; }
    bool Held() const { return texture_ != nullptr; }
    // Covers the screen with the picture, without blending; nothing while none is held.
    void Draw();

private:
    CRenderDevice& device_;
    std::unique_ptr<platform::gfx::Texture> texture_;
    bool taken_ = false;
};

} // namespace render
