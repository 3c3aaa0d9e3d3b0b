#pragma once
// The render device's built-in resources: the two system fonts (glyph texture and metrics block each), the
// loading-animation sheet, a soft light spot and the mouse cursor; beside them the sound manager's system wave
// bank. They are made by the build (tools/fontgen, tools/soundgen) and compiled into the program as byte arrays by
// varno_embed_resources, so the device needs no file for them. Link varno_builtin to get the lookup.
#include <cstdint>
#include <span>

namespace render::resources {

// Resource numbers. Textures are DDS images of one level whose pixel data starts at byte 128.
inline constexpr int kSystemFontMetrics = 130;     // ".abc" block, type 5, of "sysfontt"
inline constexpr int kSystemFontTexture = 132;     // "sysfontt", DXT5: white glyphs, coverage in alpha
inline constexpr int kLoadingAnimation = 133;      // "loadanim", DXT1: 4 x 4 frames, row by row
inline constexpr int kLightSpotTexture = 134;      // DXT5: a soft white spot fading out to its edge
inline constexpr int kStatisticsFontMetrics = 145; // ".abc" block, type 5, of "sysfontt2"
inline constexpr int kStatisticsFontTexture = 146; // "sysfontt2", DXT5
inline constexpr int kCursorTexture = 147;         // A8R8G8B8: an arrow pointer with its hot spot at (1, 1)
inline constexpr int kSystemWaveBank = 142;        // "syssound", the sound manager's six system sounds (soundgen)

// Registry names the device may give the two textures that have no name of their own.
inline constexpr const char* kLightSpotName = "syslightspot";
inline constexpr const char* kCursorName = "syscursor";

// The bytes of a resource; empty for a number that is not built in. The bytes live as long as the program.
std::span<const uint8_t> FindBuiltinResource(int id);

} // namespace render::resources
