#include "render/drawcalls.h"

#include "render/shaders.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);


} // namespace

CDrawCalls::CDrawCalls(RenderCore& core, CShaders& shaders) : core_(core), shaders_(shaders) {}

void CDrawCalls::CountTriangles(uint32_t primitiveCount) {
    if (primitiveType_ == gfx::PrimitiveType::TriangleList || primitiveType_ == gfx::PrimitiveType::TriangleStrip ||
        primitiveType_ == gfx::PrimitiveType::TriangleFan)
        triangles_ += primitiveCount;
}

void CDrawCalls::DrawPrimitiveUP(const void* vertices, uint32_t stride, uint32_t primitiveCount) {
    if (!core_.Live())
        return;
    core_.gfx->DrawPrimitiveUP(primitiveType_, primitiveCount, vertices, stride);
    ++drawCalls_;
    CountTriangles(primitiveCount);
}

void CDrawCalls::DrawPrimitive(uint32_t startVertex, uint32_t primitiveCount) {
    if (!core_.Live())
        return;
    core_.gfx->DrawPrimitive(primitiveType_, startVertex, primitiveCount);
    ++drawCalls_;
    CountTriangles(primitiveCount);
}

void CDrawCalls::DrawIndexedPrimitiveUP(const void* vertices, uint32_t stride, const uint16_t* indices,
                                        uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount) {
    if (!core_.Live())
        return;
    core_.gfx->DrawIndexedPrimitiveUP(primitiveType_, minIndex, vertexCount, primitiveCount, indices,
                                      gfx::Format::Index16, vertices, stride);
    ++indexedDrawCalls_;
    CountTriangles(primitiveCount);
}

void CDrawCalls::DrawIndexedPrimitive(uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                      uint32_t primitiveCount) {
    if (!core_.Live())
        return;
    core_.gfx->DrawIndexedPrimitive(primitiveType_, minIndex, vertexCount, startIndex, primitiveCount);
    ++indexedDrawCalls_;
    CountTriangles(primitiveCount);
}

void CDrawCalls::DrawQuad2D(float x, float y, float width, float height, float u, float v, float du, float dv,
                            uint32_t color, float z) {
    const float x0 = x - 0.5f, y0 = y - 0.5f;
    const float x1 = x0 + width, y1 = y0 + height;
    const ScreenVertex quad[4] = {{x0, y1, z, 1.0f, color, u, v + dv},
                                  {x0, y0, z, 1.0f, color, u, v},
                                  {x1, y1, z, 1.0f, color, u + du, v + dv},
                                  {x1, y0, z, 1.0f, color, u + du, v}};
    shaders_.SetVertexShader(render::ScreenFvf);
    primitiveType_ = gfx::PrimitiveType::TriangleStrip;
    DrawPrimitiveUP(quad, sizeof(ScreenVertex), 2);
    primitiveType_ = gfx::PrimitiveType::TriangleList;
    ++quads_;
}

} // namespace render
