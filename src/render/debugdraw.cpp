/*
 * Turns four corners into one indexed draw of two triangles, with no buffer of its own; world
 * transform, render mode, texture and vertex format stay as set here.
 */
#include "render/debugdraw.h"

#include "platform/gfx/vertexformat.h"
#include "render/deviceguards.h"
#include "render/renderdevice.h"

namespace render {
namespace {

static_assert(sizeof(ColourVertex) == 16);
constexpr uint32_t ColourFvf = platform::gfx::fvf::Xyz | platform::gfx::fvf::Diffuse;
constexpr uint16_t QuadIndices[6] = {0, 1, 2, 2, 1, 3};

} // namespace

void DrawViewQuad(CRenderDevice& device, const ColourVertex (&corners)[4], uint32_t renderMode) {
    // False makes the restore skip the billboard basis, matching the NoBillboard call below that
    // never moved it.
    ViewGuard viewBack(device, false);
    device.Transforms().SetWorldTransform(math::Mat4{});
    device.Transforms().SetViewTransformNoBillboard(math::Mat4{});
    device.States().SetRenderMode(renderMode, 0, -1);
    device.Textures().SetTexture(0, 0);
    device.Shaders().SetVertexShader(ColourFvf);
    device.Draws().SetPrimitiveType(platform::gfx::PrimitiveType::TriangleList);
    device.Draws().DrawIndexedPrimitiveUP(corners, sizeof(ColourVertex), QuadIndices, 0, 4, 2);
}

} // namespace render
