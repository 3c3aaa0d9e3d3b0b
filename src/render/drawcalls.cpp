/*
 * Forwards draws to the graphics device and counts them, or hashes them in place of drawing. Each
 * of the four wrappers takes the same path: it returns at once without a live device, then, while
 * a fingerprint is taken, folds the call or marks the result unknown, and otherwise draws and
 * counts. The quad method builds its vertices and goes through the user-pointer wrapper, so it is
 * hashed like any other draw. The current primitive type is shared by all of them and decides both
 * the vertex count and whether triangles are counted.
 */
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
// The size doubles as the stride of the draw: 16 bytes of position, 4 of colour and 8 of texture
// coordinates.
static_assert(sizeof(ScreenVertex) == 28);

constexpr uint64_t FingerprintSeed = 14695981039346656037ull;

// Gives the number of vertices a draw reads, or of indices for an indexed one: two triangles need
// 6 as a list but 4 as a strip.
uint32_t VerticesOfPrimitives(gfx::PrimitiveType type, uint32_t primitiveCount) {
    switch (type) {
    case gfx::PrimitiveType::PointList:
        return primitiveCount;
    case gfx::PrimitiveType::LineList:
        return 2 * primitiveCount;
    case gfx::PrimitiveType::LineStrip:
        return primitiveCount + 1;
    case gfx::PrimitiveType::TriangleList:
        return 3 * primitiveCount;
    default: // strips and fans
        return primitiveCount + 2;
    }
}


} // namespace

CDrawCalls::CDrawCalls(RenderCore& core, CShaders& shaders) : core_(core), shaders_(shaders) {}

void CDrawCalls::CountTriangles(uint32_t primitiveCount) {
    if (primitiveType_ == gfx::PrimitiveType::TriangleList || primitiveType_ == gfx::PrimitiveType::TriangleStrip ||
        primitiveType_ == gfx::PrimitiveType::TriangleFan)
        triangles_ += primitiveCount;
}

// The result counts as known until a draw from a vertex buffer clears the flag, which then stays
// cleared until the next call of this method.
void CDrawCalls::BeginFingerprint() {
    fingerprinting_ = true;
    fingerprintKnown_ = true;
    fingerprint_ = FingerprintSeed;
}

// The output is written even when the result is false, so the caller has to test the return value
// before using it.
bool CDrawCalls::EndFingerprint(uint64_t& fingerprint) {
    fingerprinting_ = false;
    fingerprint = fingerprint_;
    return fingerprintKnown_;
}

// FNV-1a hashing that continues from the running value: each byte is xored in before the
// multiplication, so the order of the bytes and of the calls matters.
void CDrawCalls::Fold(const void* bytes, size_t count) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    uint64_t h = fingerprint_;
    for (size_t i = 0; i < count; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    fingerprint_ = h;
}

// Callers check for a live device first, as the graphics pointer is dereferenced here. The fixed
// order of the folds is part of the hash.
void CDrawCalls::FoldState(uint32_t primitiveCount, uint32_t stride) {
    const gfx::GfxDevice& g = *core_.gfx;
    const uint32_t call[3] = {static_cast<uint32_t>(primitiveType_), primitiveCount, stride};
    Fold(call, sizeof call);
    uint32_t states[static_cast<size_t>(gfx::RenderState::Count)];
    for (uint32_t i = 0; i < static_cast<uint32_t>(gfx::RenderState::Count); ++i)
        states[i] = g.GetRenderState(static_cast<gfx::RenderState>(i));
    Fold(states, sizeof states);
    for (uint32_t stage = 0; stage < static_cast<uint32_t>(gfx::MaxStages); ++stage) {
        uint32_t stageStates[static_cast<size_t>(gfx::StageState::Count)];
        for (uint32_t i = 0; i < static_cast<uint32_t>(gfx::StageState::Count); ++i)
            stageStates[i] = g.GetStageState(stage, static_cast<gfx::StageState>(i));
        Fold(stageStates, sizeof stageStates);
        const gfx::Texture* texture = g.GetTexture(stage);
        // The pointer itself is hashed, not the texels, so a fingerprint compares within one run
        // and does not notice new contents in the same texture. The render target below is treated
        // likewise.
        Fold(&texture, sizeof texture);
    }
    const uint32_t programs[2] = {g.GetVertexShader(), g.GetPixelShader()};
    Fold(programs, sizeof programs);
    for (gfx::TransformType t : {gfx::TransformType::World, gfx::TransformType::View, gfx::TransformType::Projection}) {
        const gfx::Matrix m = g.GetTransform(t);
        Fold(&m, sizeof m);
    }
    const gfx::Viewport viewport = g.GetViewport();
    Fold(&viewport, sizeof viewport);
    const gfx::Surface* target = g.GetRenderTarget();
    Fold(&target, sizeof target);
}

void CDrawCalls::DrawPrimitiveUP(const void* vertices, uint32_t stride, uint32_t primitiveCount) {
    if (!core_.Live())
        return;
    if (fingerprinting_) {
        FoldState(primitiveCount, stride);
        Fold(vertices, static_cast<size_t>(VerticesOfPrimitives(primitiveType_, primitiveCount)) * stride);
        return;
    }
    core_.gfx->DrawPrimitiveUP(primitiveType_, primitiveCount, vertices, stride);
    ++drawCalls_;
    CountTriangles(primitiveCount);
}

void CDrawCalls::DrawPrimitive(uint32_t startVertex, uint32_t primitiveCount) {
    if (!core_.Live())
        return;
    if (fingerprinting_) {
        // The vertices lie in a bound buffer and are not at hand here, so the whole fingerprint is
        // given up.
        fingerprintKnown_ = false;
        return;
    }
    core_.gfx->DrawPrimitive(primitiveType_, startVertex, primitiveCount);
    ++drawCalls_;
    CountTriangles(primitiveCount);
}

void CDrawCalls::DrawIndexedPrimitiveUP(const void* vertices, uint32_t stride, const uint16_t* indices,
                                        uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount) {
    if (!core_.Live())
        return;
    if (fingerprinting_) {
        FoldState(primitiveCount, stride);
        Fold(indices, static_cast<size_t>(VerticesOfPrimitives(primitiveType_, primitiveCount)) * sizeof(uint16_t));
        const uint32_t range[2] = {minIndex, vertexCount};
        Fold(range, sizeof range);
        // Hashes just the vertices in the stated range: with a first index of 4, 8 vertices and a
        // stride of 16 it takes bytes 64 to 191.
        Fold(static_cast<const uint8_t*>(vertices) + static_cast<size_t>(minIndex) * stride,
             static_cast<size_t>(vertexCount) * stride);
        return;
    }
    core_.gfx->DrawIndexedPrimitiveUP(primitiveType_, minIndex, vertexCount, primitiveCount, indices,
                                      gfx::Format::Index16, vertices, stride);
    ++indexedDrawCalls_;
    CountTriangles(primitiveCount);
}

void CDrawCalls::DrawIndexedPrimitive(uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                      uint32_t primitiveCount) {
    if (!core_.Live())
        return;
    if (fingerprinting_) {
        fingerprintKnown_ = false;
        return;
    }
    core_.gfx->DrawIndexedPrimitive(primitiveType_, minIndex, vertexCount, startIndex, primitiveCount);
    ++indexedDrawCalls_;
    CountTriangles(primitiveCount);
}

void CDrawCalls::DrawQuad2D(float x, float y, float width, float height, float u, float v, float du, float dv,
                            uint32_t color, float z) {
    // A quad at x = 0 with width 64 spans -0.5 to 63.5.
    const float x0 = x - 0.5f, y0 = y - 0.5f;
    const float x1 = x0 + width, y1 = y0 + height;
    // Corners run bottom left, top left, bottom right, top right, the zigzag a two-triangle strip
    // needs.
    const ScreenVertex quad[4] = {{x0, y1, z, 1.0f, color, u, v + dv},
                                  {x0, y0, z, 1.0f, color, u, v},
                                  {x1, y1, z, 1.0f, color, u + du, v + dv},
                                  {x1, y0, z, 1.0f, color, u + du, v}};
    shaders_.SetVertexShader(render::ScreenFvf);
    primitiveType_ = gfx::PrimitiveType::TriangleStrip;
    DrawPrimitiveUP(quad, sizeof(ScreenVertex), 2);
    // Goes back to a list whatever the type was before, so a caller in the middle of drawing
    // strips must set its type again.
    primitiveType_ = gfx::PrimitiveType::TriangleList;
    // Counts calls of this method, whether or not the draw reached the device.
    ++quads_;
}

} // namespace render
