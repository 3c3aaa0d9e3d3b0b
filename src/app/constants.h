#pragma once
// Process-wide constant objects that code of several subsystems reads and never writes. They are constant
// expressions, so they exist before any code runs and need no place in the order of static construction.
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "math/types.h"

namespace app {

inline constexpr float TwoPi = std::bit_cast<float>(uint32_t{0x40C90FDB}); // 6.2831855
inline constexpr float Pi = std::bit_cast<float>(uint32_t{0x40490FDB});    // 3.1415927

inline constexpr math::BoundingSphere EmptyBoundingSphere{math::Vec3{0, 0, 0}, 0.0f};

// Texture loading tries these in order, so a dds file wins over a tga of the same name.
inline constexpr std::array<std::string_view, 7> TextureExtensions = {"dds", "tga", "bmp", "png", "jpg", "ppm", "dib"};

// The legal characters of a new menu text field, in Windows-1252: a..z, ä ö ü ß, A..Z, Ä Ö Ü, 0..9, blank, "_".
inline constexpr std::string_view DefaultLegalChars =
    "abcdefghijklmnopqrstuvwxyz\xE4\xF6\xFC\xDF"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC4\xD6\xDC"
    "0123456789 _";

} // namespace app
