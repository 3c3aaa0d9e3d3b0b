#pragma once
// The words that describe how a surface is drawn: the render-mode flags, the blend types in their low four bits,
// and the texture-stage presets (CRenderStates::SetRenderMode).
#include <cstdint>
#include <string_view>

namespace render {

// RenderModeFlags: one 32-bit word; bits 4 to 27 are not used.
namespace rendermode {
enum : uint32_t {
    LightingOff = 0x80000000u,
    ZWriteOff = 0x40000000u,
    ZTestOff = 0x20000000u,
    AlphaTest = 0x10000000u,
    BlendMask = 0x0000000Fu,
    // No lighting, no depth, alpha blending: screen overlays.
    Overlay = 0xE0000005u,
};
}

// BlendType, the low four bits of the flags. Code 7 leaves the destination unchanged; codes 8 to 15 draw
// without blending with blending switched on.
enum BlendType : uint32_t {
    BlendNone = 0,
    BlendColorAdd = 1,
    BlendColorAddSmooth = 2,
    BlendColorModulate = 3,
    BlendColorModulate2x = 4,
    BlendAlphaBlend = 5,
    BlendColorAddAlpha = 6,
};

// The words scripts name the blend types by ("setblendtype alphablend"), each at its code's place. An unknown word
// returns false and leaves `out` untouched, so a caller keeps its previous blend type.
inline bool BlendTypeFromWord(std::string_view word, int32_t& out) {
    constexpr std::string_view words[] = {
        "none", "coloradd", "coloraddsmooth", "colormodulate", "colormodulate2x", "alphablend", "coloraddalpha"};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(words)); ++i) {
        if (word == words[i]) {
            out = i;
            return true;
        }
    }
    return false;
}

// Texture-stage presets: 1 to 24 choose a fixed texture-stage set-up; 0 and every other number the plain one
// (texture times vertex colour).
inline constexpr int PresetFactorOnly = 2; // the texture factor's colour, no texture

} // namespace render
