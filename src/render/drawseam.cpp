/*
 * Holds one file-local pointer to the installed seam; while it is null, the size queries return
 * the default screen size.
 */
#include "render/drawseam.h"

namespace render {
namespace {

IDrawSeam* seam = nullptr;

} // namespace

void SetDrawSeam(IDrawSeam* s) { seam = s; }

IDrawSeam* GetDrawSeam() { return seam; }

uint32_t GetScreenWidth() { return seam ? seam->GetWidth() : DefaultScreenWidth; }

uint32_t GetScreenHeight() { return seam ? seam->GetHeight() : DefaultScreenHeight; }

} // namespace render
