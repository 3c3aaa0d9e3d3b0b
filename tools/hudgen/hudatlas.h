// The pictures of the demo's head-up display, painted from shapes: the HUD atlas (512 x 256) with every cell the
// cockpit reads, the map (256 x 256, its alpha also the communication window's mask) and the map icons (64 x 32).
// The crosshair cells keep separate shapes in the red, green and blue channels (the cockpit picks one with its
// texture factor); the bars carry a gradient in their alpha that the alpha test reveals.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/ddswriter.h"

namespace hudgen {

constexpr uint32_t AtlasWidth = 512, AtlasHeight = 256;

inline uint32_t Argb(float a, float r, float g, float b) {
    auto c = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

class Canvas {
public:
    Canvas(uint32_t w, uint32_t h, uint32_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

    // Paints the cell (x, y, w, h) in pixels from a function of the position in the cell, 0..1 at pixel centres.
    void Cell(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const std::function<uint32_t(float, float)>& paint) {
        for (uint32_t row = 0; row < h; ++row)
            for (uint32_t col = 0; col < w; ++col)
                if (x + col < width && y + row < height)
                    pixels[static_cast<size_t>(y + row) * width + x + col] =
                        paint((static_cast<float>(col) + 0.5f) / static_cast<float>(w),
                              (static_cast<float>(row) + 0.5f) / static_cast<float>(h));
    }

    uint32_t width, height;
    std::vector<uint32_t> pixels;
};

// White with the coverage as alpha.
inline uint32_t White(float coverage) {
    return Argb(coverage, 1, 1, 1);
}

// The shape's coverage in every colour channel, alpha 0: a crosshair cell seen by all three texture factors.
inline uint32_t Channels(float r, float g, float b) {
    return Argb(0, r, g, b);
}

inline float Band(float d, float inner, float outer) {
    return d >= inner && d <= outer ? 1.0f : 0.0f;
}

// The crosshair block: 4 x 4 cells of 32 x 32 texels from (384, 128), cell (column, row). The cockpit draws each
// shape from one cell, as painted or mirrored across u or v (a negative texture extent), and picks the channel with
// its texture factor: red for groups 0, 2, 3, 5, 6 and the lock marker, green for groups 4 and 7 and the container
// marker, blue for group 1 (the missiles). A cell therefore holds the picture of the quarter it is drawn at
// unmirrored: a top-left corner where the cockpit mirrors it into the other three, a bottom-left or bottom-right
// corner of its own where it draws that quarter from its own cell.
namespace crosshair {

// Cell-local coordinates: u to the right, v down, 0..1 at the cell's edges.
inline float Box(float u, float v, float u0, float v0, float u1, float v1) {
    return u >= u0 && u <= u1 && v >= v0 && v <= v1 ? 1.0f : 0.0f;
}
// An L-shaped corner whose outer corner is at the cell's (cu, cv) corner (each 0 or 1), its arms `length` long
// and `width` thick, `inset` from the cell's edges.
inline float Corner(float u, float v, float cu, float cv, float length, float width, float inset) {
    const float du = cu == 0 ? u - inset : 1 - inset - u, dv = cv == 0 ? v - inset : 1 - inset - v;
    if (du < 0 || dv < 0)
        return 0.0f;
    return (du < width && dv < length) || (dv < width && du < length) ? 1.0f : 0.0f;
}
// A corner cut off by a diagonal: two short arms along the edges and the stroke that joins them across the
// outer corner at (cu, cv).
inline float Chamfer(float u, float v, float cu, float cv, float width, float inset) {
    const float du = cu == 0 ? u - inset : 1 - inset - u, dv = cv == 0 ? v - inset : 1 - inset - v;
    if (du < 0 || dv < 0)
        return 0.0f;
    const bool arms = (du < width && dv >= 0.25f && dv < 0.6f) || (dv < width && du >= 0.25f && du < 0.6f);
    const bool cut = std::fabs(du + dv - 0.3f) < width * 0.7f && du < 0.3f + width && dv < 0.3f + width;
    return arms || cut ? 1.0f : 0.0f;
}
// Part of a ring around (cu, cv) between the angles a0 and a1 in degrees, measured from straight up toward
// straight left.
inline float Arc(float u, float v, float cu, float cv, float inner, float outer, float a0, float a1) {
    const float dx = cu - u, dy = cv - v, r = std::hypot(dx, dy);
    if (r < inner || r > outer)
        return 0.0f;
    const float a = std::atan2(std::fabs(dx), std::fabs(dy)) * 57.29578f;
    return a >= a0 && a <= a1 ? 1.0f : 0.0f;
}

} // namespace crosshair

inline void CrosshairCells(Canvas& c) {
    using namespace crosshair;
    // Each cell's three shapes: red, green, blue.
    using Shape = std::function<float(float, float)>;
    const Shape none = [](float, float) { return 0.0f; };
    // Group 0 (red) and group 4 (green): the plain bracket's top-left corner, mirrored by the cockpit.
    const Shape bracketTopLeft = [](float u, float v) { return Corner(u, v, 0, 0, 0.55f, 0.16f, 0.1f); };
    // Group 4: its bottom-left corner, drawn from its own cell.
    const Shape bracketBottomLeft = [](float u, float v) { return Corner(u, v, 0, 1, 0.55f, 0.16f, 0.1f); };
    // Group 0's charge arm (mirrored for the right one): a bar at the middle height, short of the centre.
    const Shape chargeArm = [](float u, float v) { return Box(u, v, 0.15f, 0.42f, 0.7f, 0.58f); };
    // Group 2 (red): a ring around the crosshair's centre, the cell's bottom-right corner above it, its top-right
    // corner below.
    const Shape ringTop = [](float u, float v) { return Arc(u, v, 1, 1, 0.62f, 0.78f, 0, 90); };
    const Shape ringBottom = [](float u, float v) { return Arc(u, v, 1, 0, 0.62f, 0.78f, 0, 90); };
    // Group 3 (red): short corners, a side arm (mirrored) and the arm above the centre.
    const Shape tickTopLeft = [](float u, float v) { return Corner(u, v, 0, 0, 0.4f, 0.14f, 0.15f); };
    const Shape tickBottomLeft = [](float u, float v) { return Corner(u, v, 0, 1, 0.4f, 0.14f, 0.15f); };
    const Shape sideArm = [](float u, float v) { return Box(u, v, 0.1f, 0.43f, 0.55f, 0.57f); };
    const Shape topArm = [](float u, float v) { return Box(u, v, 0.43f, 0.1f, 0.57f, 0.55f); };
    // Group 5 and the lock marker (red): a heavy corner.
    const Shape heavyTopLeft = [](float u, float v) { return Corner(u, v, 0, 0, 0.6f, 0.22f, 0.06f); };
    // Group 6 (red): eight ring segments clockwise from the top, two quarter-cells of a quarter ring around the
    // centre at the cell's bottom-right, then a bar under the centre (the last two segments).
    const Shape segmentNearTop = [](float u, float v) { return Arc(u, v, 1, 1, 0.56f, 0.74f, 4, 41); };
    const Shape segmentNearSide = [](float u, float v) { return Arc(u, v, 1, 1, 0.56f, 0.74f, 49, 86); };
    const Shape baseBar = [](float u, float v) { return Box(u, v, 0.55f, 0.82f, 0.96f, 0.94f); };
    // Group 7 (green): wide brackets, each quarter from its own cell.
    const Shape wideTopLeft = [](float u, float v) { return Corner(u, v, 0, 0, 0.8f, 0.14f, 0.1f); };
    const Shape wideTopRight = [](float u, float v) { return Corner(u, v, 1, 0, 0.8f, 0.14f, 0.1f); };
    const Shape wideBottomLeft = [](float u, float v) { return Corner(u, v, 0, 1, 0.8f, 0.14f, 0.1f); };
    const Shape wideBottomRight = [](float u, float v) { return Corner(u, v, 1, 1, 0.8f, 0.14f, 0.1f); };
    // Group 1 (blue, the missiles): chamfered brackets with the six pips of the rack's readiness: the cells of
    // pips 1 to 3 each hold one pip of the row under the centre's left (the cockpit mirrors them for 4 to 6).
    const Shape missileTopLeft = [](float u, float v) { return Chamfer(u, v, 0, 0, 0.12f, 0.06f); };
    const Shape missileBottomLeft = [](float u, float v) { return Chamfer(u, v, 0, 1, 0.12f, 0.06f); };
    const Shape missileBottomRight = [](float u, float v) { return Chamfer(u, v, 1, 1, 0.12f, 0.06f); };
    auto pip = [](float centre) {
        return Shape([centre](float u, float v) { return Box(u, v, centre - 0.08f, 0.5f, centre + 0.08f, 0.66f); });
    };
    // The container marker (green) spans the 2 x 2 cells (2..3, 0..1) as one picture: a box of four corners.
    auto markerCorner = [](float cu, float cv) {
        return Shape([cu, cv](float u, float v) {
            // The marker's own coordinates over its four cells: this cell's half of each axis.
            const float mu = cu == 0 ? u * 0.5f : 0.5f + u * 0.5f, mv = cv == 0 ? v * 0.5f : 0.5f + v * 0.5f;
            return Corner(mu, mv, cu, cv, 0.32f, 0.07f, 0.08f);
        });
    };

    struct CellShapes {
        uint32_t col, row;
        Shape red, green, blue;
    };
    const CellShapes cells[] = {
        {0, 0, bracketTopLeft, bracketTopLeft, none},
        {1, 0, chargeArm, none, none},
        {2, 0, tickTopLeft, markerCorner(0, 0), missileTopLeft},
        {3, 0, sideArm, markerCorner(1, 0), none},
        {0, 1, ringTop, bracketBottomLeft, none},
        {1, 1, none, none, none},
        {2, 1, tickBottomLeft, markerCorner(0, 1), missileBottomLeft},
        {3, 1, topArm, markerCorner(1, 1), missileBottomRight},
        {0, 2, ringBottom, none, none},
        {1, 2, none, none, pip(0.34f)},
        {2, 2, segmentNearTop, wideTopLeft, pip(0.58f)},
        {3, 2, segmentNearSide, wideTopRight, pip(0.82f)},
        {0, 3, heavyTopLeft, none, none},
        {1, 3, none, none, none},
        {2, 3, baseBar, wideBottomLeft, none},
        {3, 3, none, wideBottomRight, none},
    };
    for (const CellShapes& cell : cells)
        c.Cell(384 + 32 * cell.col, 128 + 32 * cell.row, 32, 32,
               [&cell](float u, float v) { return Channels(cell.red(u, v), cell.green(u, v), cell.blue(u, v)); });
}

inline std::vector<uint32_t> HudAtlas() {
    Canvas c(AtlasWidth, AtlasHeight, 0);
    // Status panel background, left half (mirrored for the right): a rounded plate.
    c.Cell(0, 0, 80, 128, [](float u, float v) {
        const float dx = (1 - u) * 0.5f, dy = std::fabs(v - 0.5f);
        return White(dx * dx / 0.25f + dy * dy / 0.25f < 1.0f || u > 0.5f ? 0.55f : 0.0f);
    });
    // Speed gauge fill and outline, the boost slots and their outlines.
    auto ring = [](float u, float v) { return std::hypot(u - 0.5f, v - 0.5f); };
    c.Cell(80, 32, 32, 32, [&](float u, float v) { return White(ring(u, v) < 0.45f ? 1.0f : 0.0f); });
    c.Cell(80, 0, 32, 32, [&](float u, float v) { return White(Band(ring(u, v), 0.40f, 0.48f)); });
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t x = 112 + 32 * i;
        c.Cell(x, 32, 32, 32,
               [](float u, float v) { return White(std::fabs(u - 0.5f) < 0.3f && v > 0.2f && v < 0.8f); });
        c.Cell(x, 0, 32, 32, [](float u, float v) {
            const bool inside = std::fabs(u - 0.5f) < 0.36f && v > 0.14f && v < 0.86f;
            const bool core = std::fabs(u - 0.5f) < 0.28f && v > 0.22f && v < 0.78f;
            return White(inside && !core ? 1.0f : 0.0f);
        });
    }
    // Speed bar: a column whose alpha grows toward the bottom, so the alpha test fills it from below.
    c.Cell(208, 32, 32, 32, [](float u, float v) { return std::fabs(u - 0.5f) < 0.3f ? Argb(v, 1, 1, 1) : 0u; });
    // Level bar 1 (and mirrored 5): a tall strip filling from the bottom.
    c.Cell(240, 0, 16, 48, [](float u, float v) { return u > 0.2f && u < 0.8f ? Argb(v, 1, 1, 1) : 0u; });
    // Missile warning: a chevron.
    c.Cell(80, 112, 48, 48, [](float u, float v) {
        const float d = std::fabs(v - 0.5f) + (u - 0.3f) * 0.8f;
        return White(Band(d, 0.1f, 0.25f) * (u > 0.15f && u < 0.9f));
    });
    // Weapon panel segments: arcs of a ring.
    c.Cell(80, 64, 40, 48,
           [](float u, float v) { return White(u > 0.1f && u < 0.9f && v > 0.1f && v < 0.9f ? 0.9f : 0); });
    c.Cell(120, 64, 48, 48,
           [](float u, float v) { return White(u > 0.1f && u < 0.9f && v > 0.2f && v < 0.9f ? 0.9f : 0); });
    c.Cell(168, 64, 56, 48,
           [](float u, float v) { return White(u > 0.05f && u < 0.95f && v > 0.3f && v < 0.9f ? 0.9f : 0); });
    // Level bars 2 (and 4) and 3.
    c.Cell(128, 112, 48, 48, [](float u, float v) { return std::fabs(u - 0.5f) < 0.15f ? Argb(v, 1, 1, 1) : 0u; });
    c.Cell(160, 192, 64, 16, [](float u, float v) { return v > 0.25f && v < 0.75f ? Argb(1 - u, 1, 1, 1) : 0u; });
    // Weapon icons: simple glyphs, one per group.
    const uint32_t iconCells[8][2] = {{64, 160}, {96, 160},  {128, 160}, {128, 192},
                                      {64, 192}, {192, 160}, {96, 192},  {160, 160}};
    for (uint32_t i = 0; i < 8; ++i) {
        const float k = static_cast<float>(i);
        c.Cell(iconCells[i][0], iconCells[i][1], 32, 32, [k](float u, float v) {
            const float a = std::atan2(v - 0.5f, u - 0.5f), r = std::hypot(u - 0.5f, v - 0.5f);
            return White(r < 0.18f + 0.12f * std::fabs(std::sin(a * (k + 2))) ? 1.0f : 0.0f);
        });
    }
    // Ammunition counter background and digits 0..9 (seven-segment style).
    c.Cell(256, 192, 48, 32, [](float u, float v) { return White(u > 0.08f && u < 0.92f && v > 0.1f && v < 0.9f); });
    static const uint8_t Segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    for (int d = 0; d < 10; ++d) {
        const uint8_t s = Segments[d];
        c.Cell(static_cast<uint32_t>(224 + 16 * (d % 2)), static_cast<uint32_t>(96 + 16 * (d / 2)), 16, 16,
               [s](float u, float v) {
                   const bool h = u > 0.25f && u<0.75f, l = u> 0.15f && u<0.3f, r = u> 0.7f && u < 0.85f;
                   const bool top = v > 0.1f && v<0.5f, bottom = v> 0.5f && v < 0.9f;
                   const bool on = ((s & 1) && h && v > 0.08f && v < 0.18f) || ((s & 2) && r && top) ||
                                   ((s & 4) && r && bottom) || ((s & 8) && h && v > 0.82f && v < 0.92f) ||
                                   ((s & 16) && l && bottom) || ((s & 32) && l && top) ||
                                   ((s & 64) && h && v > 0.45f && v < 0.55f);
                   return White(on ? 1.0f : 0.0f);
               });
    }
    // Health bar: a wide arc whose alpha falls from left to right, so it empties toward the left.
    c.Cell(160, 208, 96, 48, [](float u, float v) {
        const float d = std::hypot((u - 0.5f) * 2.0f, (v - 1.1f) * 1.2f);
        return d > 0.75f && d < 1.05f ? Argb(1 - u, 1, 1, 1) : 0u;
    });
    // The ship's wings, six steps folding from hover to jet.
    for (int step = 0; step < 6; ++step) {
        const float fold = static_cast<float>(step) / 5.0f;
        c.Cell(static_cast<uint32_t>(32 * (step % 2)), static_cast<uint32_t>(128 + 32 * (step / 2)), 24, 32,
               [fold](float u, float v) {
                   const float edge = 0.5f + (1 - u) * (0.4f - 0.3f * fold);
                   return White(v > 0.5f - (1 - u) * (0.4f - 0.3f * fold) && v < edge ? 1.0f : 0.0f);
               });
    }
    // Hit flashes: front and back arcs, a side arc (mirrored for the other side).
    c.Cell(256, 128, 48, 32,
           [](float u, float v) { return White(Band(std::hypot(u - 0.5f, (v - 1) * 0.6f), 0.35f, 0.45f)); });
    c.Cell(256, 160, 48, 32,
           [](float u, float v) { return White(Band(std::hypot(u - 0.5f, v * 0.6f), 0.35f, 0.45f)); });
    c.Cell(304, 128, 32, 40,
           [](float u, float v) { return White(Band(std::hypot((u - 1) * 0.8f, v - 0.5f), 0.35f, 0.45f)); });
    // State icons: slowmo (two pictures), then pickup, landing and boost as half cells (two pictures each).
    auto iconShape = [](float u, float v, int kind, bool second) {
        const float x = u - 0.5f, y = v - 0.5f;
        bool on = false;
        if (kind == 0)
            on = Band(std::hypot(x, y), 0.3f, 0.42f) > 0 || (std::fabs(x) < 0.05f && y < 0 && y > -0.3f);
        else if (kind == 1)
            on = std::fabs(x) + std::fabs(y) < 0.4f;
        else if (kind == 2)
            on = std::fabs(y - 0.2f) < 0.08f || (std::fabs(x) < 0.08f && y < 0.2f);
        else
            on = y > -0.4f + std::fabs(x) * 1.5f && y < -0.1f + std::fabs(x) * 1.5f;
        const float value = on ? (second ? 0.6f : 1.0f) : 0.0f;
        return Argb(0, value, value, value);
    };
    c.Cell(0, 224, 32, 32, [&](float u, float v) { return iconShape(u, v, 0, false); });
    c.Cell(32, 224, 32, 32, [&](float u, float v) { return iconShape(u, v, 0, true); });
    for (int kind = 1; kind <= 3; ++kind)
        for (int second = 0; second < 2; ++second)
            c.Cell(static_cast<uint32_t>(64 + 32 * (kind - 1) + 16 * second), 224, 16, 32,
                   [&](float u, float v) { return iconShape(u * 0.5f, v, kind, second != 0); });
    // Radar marker dot.
    c.Cell(224, 176, 32, 32,
           [](float u, float v) { return White(std::max(0.0f, 1 - std::hypot(u - 0.5f, v - 0.5f) * 2.2f)); });
    // Radar compass: a ring with a north tick; background: the round disc, alpha 0 outside.
    c.Cell(256, 0, 128, 128, [](float u, float v) {
        const float r = std::hypot(u - 0.5f, v - 0.5f);
        const bool north = std::fabs(u - 0.5f) < 0.02f && v > 0.04f && v < 0.14f;
        return White(Band(r, 0.455f, 0.47f) > 0 || north ? 0.9f : (Band(r, 0.22f, 0.23f) * 0.4f));
    });
    c.Cell(384, 0, 128, 128, [](float u, float v) {
        const float r = std::hypot(u - 0.5f, v - 0.5f);
        return r < 0.48f ? Argb(0.45f, 0.15f, 0.45f, 0.35f) : 0u;
    });
    CrosshairCells(c);
    return c.pixels;
}

// The HUD atlas as the demo ships it: an A8R8G8B8 DDS file of one level. The crosshair cells hold unrelated shapes
// in their colour channels, which block compression cannot keep apart (the colours of a 4 x 4 block lie on one
// line, so where a red ring crosses a green bracket the block turns part of the ring green), and the texture
// registry compresses TGA files at the highest texture quality; a DDS file keeps its own format. The loader makes
// the mip levels by averaging 2 x 2 texels, which stays inside the 32-texel cells at every level the cockpit reads.
inline std::vector<uint8_t> HudAtlasDds() {
    testsupport::DdsFile file;
    file.width = AtlasWidth;
    file.height = AtlasHeight;
    file.layout = testsupport::DdsLayout::Argb8888;
    std::vector<uint8_t> surface;
    surface.reserve(static_cast<size_t>(AtlasWidth) * AtlasHeight * 4);
    for (uint32_t argb : HudAtlas())
        for (int shift = 0; shift < 32; shift += 8)
            surface.push_back(static_cast<uint8_t>(argb >> shift));
    file.surfaces.push_back(std::move(surface));
    return testsupport::WriteDds(file);
}

// The map: terrain greens and browns with a grid, opaque inside a rounded square (the mask of the
// communication window is its alpha).
inline std::vector<uint32_t> MapPicture() {
    Canvas c(256, 256, 0);
    c.Cell(0, 0, 256, 256, [](float u, float v) {
        const float x = u - 0.5f, y = v - 0.5f;
        const float edge = std::max(std::fabs(x), std::fabs(y));
        if (edge > 0.48f)
            return 0u;
        const float height = 0.5f + 0.25f * std::sin(u * 9.0f) * std::cos(v * 7.0f) - 0.3f * (std::fabs(x) < 0.1f);
        const bool grid = std::fmod(u * 8.0f, 1.0f) < 0.03f || std::fmod(v * 8.0f, 1.0f) < 0.03f;
        if (grid)
            return Argb(0.9f, 0.5f, 0.7f, 0.6f);
        return Argb(0.9f, 0.15f + 0.3f * height, 0.3f + 0.2f * height, 0.15f);
    });
    return c.pixels;
}

// Map icons: a 16 x 16 diamond at (0, 0), a 16 x 16 cross at (16, 0), a 32 x 32 ring at (32, 0).
inline std::vector<uint32_t> MapIcons() {
    Canvas c(64, 32, 0);
    c.Cell(0, 0, 16, 16, [](float u, float v) { return White(std::fabs(u - 0.5f) + std::fabs(v - 0.5f) < 0.45f); });
    c.Cell(16, 0, 16, 16, [](float u, float v) {
        return White(std::fabs(u - 0.5f) < 0.12f || std::fabs(v - 0.5f) < 0.12f ? 1.0f : 0.0f);
    });
    c.Cell(32, 0, 32, 32, [](float u, float v) { return White(Band(std::hypot(u - 0.5f, v - 0.5f), 0.3f, 0.45f)); });
    return c.pixels;
}

} // namespace hudgen
