#pragma once
// Screenshots: the back buffer copied into a bitmap (screenshotbitmap.h) for the level manager's screenshot and
// frame capture, through CRenderDevice::GetScreenshot. Game thread only, outside a scene.
#include <cstdint>

#include "render/rendercore.h"

namespace render {

class CQBitmap;

// Copies the back buffer into the bitmap, sized width x height (the viewport) but clipped to the back buffer, so
// a viewport larger than the back buffer (a resize not yet applied) never makes the copy read past the pixels.
// False, with the message in the error text and the bitmap unchanged, when it cannot be read.
bool CopyBackBuffer(RenderCore& core, uint32_t width, uint32_t height, CQBitmap& bitmap);

} // namespace render
