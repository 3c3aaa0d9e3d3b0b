// CRenderDevice: the draw wrappers with their counters, screen quads and the viewport.
#include "render/renderdevice.h"

#include "render/gpubuffers.h"
#include "render/rendertarget.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
// The quad draw passes this size as its stride, so a padded or extended struct would shift every
// vertex after the first.
static_assert(sizeof(ScreenVertex) == 28);

constexpr uint32_t ScreenFvf = 0x144; // pre-transformed position, diffuse colour, one coordinate set

} // namespace

// Points and lines add nothing here, though their draws are still counted by the callers.
void CRenderDevice::CountTriangles(uint32_t primitiveCount) {
    if (primitiveType_ == gfx::PrimitiveType::TriangleList || primitiveType_ == gfx::PrimitiveType::TriangleStrip ||
        primitiveType_ == gfx::PrimitiveType::TriangleFan)
        triangles_ += primitiveCount;
}

// Without a live device the call returns before the counters, so they hold just the draws handed
// to the graphics device.
void CRenderDevice::DrawPrimitiveUP(const void* vertices, uint32_t stride, uint32_t primitiveCount) {
    if (!Live())
        return;
    gfx_->DrawPrimitiveUP(primitiveType_, primitiveCount, vertices, stride);
    ++drawCalls_;
    CountTriangles(primitiveCount);
}

void CRenderDevice::DrawPrimitive(uint32_t startVertex, uint32_t primitiveCount) {
    if (!Live())
        return;
    gfx_->DrawPrimitive(primitiveType_, startVertex, primitiveCount);
    ++drawCalls_;
    CountTriangles(primitiveCount);
}

// Indices are always 16-bit, and the vertex and index pointers change places on the way down:
// vertices come first here, indices first in the graphics call.
void CRenderDevice::DrawIndexedPrimitiveUP(const void* vertices, uint32_t stride, const uint16_t* indices,
                                           uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount) {
    if (!Live())
        return;
    gfx_->DrawIndexedPrimitiveUP(primitiveType_, minIndex, vertexCount, primitiveCount, indices, gfx::Format::Index16,
                                 vertices, stride);
    ++indexedDrawCalls_;
    CountTriangles(primitiveCount);
}

void CRenderDevice::DrawIndexedPrimitive(uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                         uint32_t primitiveCount) {
    if (!Live())
        return;
    gfx_->DrawIndexedPrimitive(primitiveType_, minIndex, vertexCount, startIndex, primitiveCount);
    ++indexedDrawCalls_;
    CountTriangles(primitiveCount);
}

void CRenderDevice::DrawQuad2D(float x, float y, float width, float height, float u, float v, float du, float dv,
                               uint32_t color, float z) {
    // The half-pixel shift moves both edges together and leaves the size alone: x = 10 with width
    // 20 gives 9.5 to 29.5.
    const float x0 = x - 0.5f, y0 = y - 0.5f;
    const float x1 = x0 + width, y1 = y0 + height;
    // Left edge first and bottom before top on each side, so that two triangles share the diagonal
    // of the strip.
    const ScreenVertex quad[4] = {{x0, y1, z, 1.0f, color, u, v + dv},
                                  {x0, y0, z, 1.0f, color, u, v},
                                  {x1, y1, z, 1.0f, color, u + du, v + dv},
                                  {x1, y0, z, 1.0f, color, u + du, v}};
    SetVertexShader(ScreenFvf);
    // The draw below reads the member, so the type has to change before it. Afterwards it becomes
    // a list regardless of the earlier setting.
    primitiveType_ = gfx::PrimitiveType::TriangleStrip;
    DrawPrimitiveUP(quad, sizeof(ScreenVertex), 2);
    primitiveType_ = gfx::PrimitiveType::TriangleList;
    ++quads_;
}

// A negative stream number is ignored, which also keeps the cast to unsigned from turning it into
// a huge index.
void CRenderDevice::SetStreamSource(const CDynamicVB& buffer, uint32_t stride, int stream) {
    if (Live() && stream >= 0)
        gfx_->SetStreamSource(static_cast<uint32_t>(stream), buffer.buffer.get(), stride);
}

void CRenderDevice::SetStreamSource(const CStaticVB& buffer, uint32_t stride, int stream) {
    if (Live() && stream >= 0)
        gfx_->SetStreamSource(static_cast<uint32_t>(stream), buffer.buffer.get(), stride);
}

// A null buffer with stride 0 takes the place of whatever was bound to the stream.
void CRenderDevice::UnbindStream(int stream) {
    if (Live() && stream >= 0)
        gfx_->SetStreamSource(static_cast<uint32_t>(stream), nullptr, 0);
}

void CRenderDevice::SetIndices(const CStaticIB& buffer, uint32_t baseVertexIndex) {
    if (Live())
        gfx_->SetIndices(buffer.buffer.get(), baseVertexIndex);
}

// Stages outside 0 to MaxStages - 1 are ignored. The texture goes straight to the graphics device.
void CRenderDevice::SetRenderTargetTexture(const CRenderTarget& target, int stage) {
    if (Live() && stage >= 0 && stage < gfx::MaxStages)
        gfx_->SetTexture(static_cast<uint32_t>(stage), target.GetTexture());
}

// The copy is kept even without a live device, so that GetViewport can still answer with the last
// value set.
void CRenderDevice::SetViewport(const gfx::Viewport& viewport) {
    viewport_ = viewport;
    if (Live())
        gfx_->SetViewport(viewport);
}

// Asks the live device first and refreshes the copy, which picks up viewport changes that did not
// come through SetViewport.
void CRenderDevice::GetViewport(gfx::Viewport& out) {
    if (Live())
        viewport_ = gfx_->GetViewport();
    out = viewport_;
}

} // namespace render
