#pragma once
// CDrawCalls: the render device's draw wrappers with the frame's counters. Every wrapper draws with the current
// primitive type, ignores the device's result (a failed draw leaves its message with the graphics device) and
// counts the call; triangle types also count their triangles. Code that draws strips sets the type to a strip
// before its draws and back to a list after them. The counters feed the statistics overlay and are set to 0 by
// the device's EndScene.
//
// The render device owns the one set; callers reach it as CRenderDevice::Draws(). Game thread only.
#include <cstdint>

#include "platform/gfx/gfxtypes.h"
#include "render/rendercore.h"

namespace render {

// Pre-transformed position, diffuse colour, one coordinate set: the vertex of every screen-space quad.
inline constexpr uint32_t ScreenFvf = 0x144;

class CShaders;

class CDrawCalls {
public:
    CDrawCalls(RenderCore& core, CShaders& shaders);
    CDrawCalls(const CDrawCalls&) = delete;
    CDrawCalls& operator=(const CDrawCalls&) = delete;

    void SetPrimitiveType(platform::gfx::PrimitiveType type) { primitiveType_ = type; }
    platform::gfx::PrimitiveType GetPrimitiveType() const { return primitiveType_; }
    void DrawPrimitiveUP(const void* vertices, uint32_t stride, uint32_t primitiveCount);
    void DrawPrimitive(uint32_t startVertex, uint32_t primitiveCount);
    void DrawIndexedPrimitiveUP(const void* vertices, uint32_t stride, const uint16_t* indices, uint32_t minIndex,
                                uint32_t vertexCount, uint32_t primitiveCount);
    void DrawIndexedPrimitive(uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);
    // A screen rectangle of pre-transformed vertices (format 0x144) with the texture rectangle (u, v) to
    // (u + du, v + dv), shifted by half a pixel so that texel centres land on pixel centres and (0, 0, w, h) covers
    // exactly w x h pixels. The caller sets the render mode and the texture of stage 0.
    void DrawQuad2D(float x, float y, float width, float height, float u, float v, float du, float dv, uint32_t color,
                    float z);

    // While a fingerprint is taken nothing is drawn: each draw folds what decides its pixels (its vertices and
    // indices, the primitive, every render and stage state, the bound textures, the programs, the transforms and the
    // viewport) into the fingerprint. A draw from a vertex buffer cannot be told by its call and leaves the
    // fingerprint unknown.
    void BeginFingerprint();
    // False when a draw could not be told.
    bool EndFingerprint(uint64_t& fingerprint);
    bool Fingerprinting() const { return fingerprinting_; }

    // The current frame's figures.
    uint32_t GetDrawCalls() const { return drawCalls_; }
    uint32_t GetIndexedDrawCalls() const { return indexedDrawCalls_; }
    uint32_t GetTriangles() const { return triangles_; }
    uint32_t GetQuads() const { return quads_; }
    void ResetCounters() { drawCalls_ = indexedDrawCalls_ = triangles_ = quads_ = 0; }

private:
    void CountTriangles(uint32_t primitiveCount);
    void Fold(const void* bytes, size_t count);
    void FoldState(uint32_t primitiveCount, uint32_t stride);

    RenderCore& core_;
    CShaders& shaders_;
    platform::gfx::PrimitiveType primitiveType_ = platform::gfx::PrimitiveType::TriangleList;
    uint32_t drawCalls_ = 0;
    uint32_t indexedDrawCalls_ = 0;
    uint32_t triangles_ = 0;
    uint32_t quads_ = 0;
    bool fingerprinting_ = false;
    bool fingerprintKnown_ = true;
    uint64_t fingerprint_ = 0;
};

} // namespace render
