#pragma once
// GLSL sources of the GL back end.
//
// Every program is one vertex shader and one fragment shader that meet at a fixed interface (diffuse, specular,
// four texture coordinates, vertex fog factor, eye depth), so any vertex side pairs with any fragment side:
//   - fixed-function vertex side: transform, lighting (up to 8 lights), texture-coordinate generation and
//     transforms, vertex fog and point size, driven by uniforms; compiled per set of vertex inputs present;
//   - programmable vertex side: the engine's GLSL vertex program inside a wrapper;
//   - fixed-function fragment side: the texture-stage cascade generated from the stages' operations, arguments and
//     bound texture kinds, then specular, fog and alpha test driven by uniforms;
//   - pixel program side: the engine's GLSL pixel program inside a wrapper that adds fog and the alpha test.
//   - while texture wrapping is on, a geometry stage between them moves wrapped coordinates per triangle.
// Both vertex sides end in the same conversion from the engine's conventions to GL's (half-pixel offset, render
// targets stored top row first, depth range 0..1), described in gldevice.cpp.
#include <cstdint>
#include <string>

#include "platform/gfx/vertexformat.h"

namespace platform::gfx {

// The attributes a fixed-function vertex side reads: bit r set when register r is fed; bit 16 for a
// pre-transformed position.
uint32_t FixedVertexKey(const VertexLayout& layout);
std::string FixedVertexSource(uint32_t key);
std::string ProgramVertexSource(const VertexLayout& layout, const std::string& body);

// One texture stage as the fragment side sees it.
struct StageKey {
    uint8_t colorOp = 0, colorArg[3] = {}, alphaOp = 0, alphaArg[3] = {};
    uint8_t texture = 0; // 0 none bound, 1 2D, 2 cube
};
struct FixedFragmentKey {
    StageKey stages[4];
    int stageCount = 0; // stages before the first disabled one
    std::string Encode() const;
};
// What a draw's states make of every fragment side: the alpha test compiled in only where it can fail (a side that
// may discard is shaded before its depth test), and the fog mode as the uniform uFogMode numbers it.
// The texture stages' side also compiles in how each stage reads its coordinates and whether the specular colour
// is added, so that no pixel pays for the choices a draw did not make.
struct FragmentVariant {
    bool alphaTest = false;
    int fogMode = 0;
    bool specularAdd = false;       // texture stages only
    bool pointSprite = false;       // texture stages only: every stage reads the point's own coordinates
    int8_t texDivide[4] = {0, 0, 0, 0}; // texture stages only: 1..3 the component a projected stage divides by
    uint32_t Key() const {
        uint32_t key = (static_cast<uint32_t>(fogMode) << 1) | (alphaTest ? 1u : 0u);
        key |= (specularAdd ? 1u : 0u) << 4 | (pointSprite ? 1u : 0u) << 5;
        for (int i = 0; i < 4; ++i)
            key |= (static_cast<uint32_t>(texDivide[i]) & 3u) << (6 + 2 * i);
        return key;
    }
};
std::string FixedFragmentSource(const FixedFragmentKey& key, const FragmentVariant& variant);
// The geometry stage inserted for triangles while texture wrapping (RenderState::Wrap0..3) is on.
std::string WrapGeometrySource();
std::string ProgramFragmentSource(const std::string& body, const FragmentVariant& variant);

} // namespace platform::gfx
