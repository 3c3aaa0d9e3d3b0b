/*
 * Reads the device's back buffer into a byte vector and has the bitmap convert the part that fits
 * the requested size.
 */
#include "render/screenshot.h"

#include <algorithm>
#include <vector>

#include "render/screenshotbitmap.h"

namespace render {

bool CopyBackBuffer(RenderCore& core, uint32_t width, uint32_t height, CQBitmap& bitmap) {
    platform::gfx::Surface* back = core.Live() ? core.gfx->GetBackBuffer() : nullptr;
    if (back == nullptr)
        return core.Fail("CRenderDevice::GetScreenshot(): GetBackBuffer() failed!");
    std::vector<uint8_t> pixels;
    uint32_t surfaceWidth = 0, surfaceHeight = 0;
    if (!core.gfx->ReadSurface(back, pixels, surfaceWidth, surfaceHeight))
        return core.Fail("CRenderDevice::GetScreenshot(): Access to image surface failed!");
    // With a width of 1024 and a surface 800 wide, w is 800.
    const uint32_t w = std::min(width, surfaceWidth);
    const uint32_t h = std::min(height, surfaceHeight);
    // The surface's full size goes along with the clipped one because the row pitch in pixels
    // follows from surfaceWidth, not from w.
    if (!bitmap.CopyFromReadback(pixels, surfaceWidth, surfaceHeight, w, h))
        return core.Fail("CRenderDevice::GetScreenshot(): LockRect() failed!");
    return true;
}

} // namespace render
