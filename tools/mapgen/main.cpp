// mapgen <out folder>: the demo level's terrain, generated: an original height field (a flat valley floor where the
// scene stands, rolling hills of noise around it, a mesa, a crater and a mountain ridge on the horizon) written as
// "maps/demo.qlm", with its colour map (the sun's light and the terrain's own shadows baked in), its tile atlas (16
// squares of 64 texels: grasses, dry grass, dirt, rocks, sand, snow; their alpha chooses how the detail texture
// shows) and the detail texture, as PNG files beside it; and the lake in the valley as "maps/demo.qwm" with the
// texture its waves scroll, "maps/demo_waves.png".
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demolayout.h"
#include "support/imagewriter.h"
#include "support/qlmwriter.h"
#include "support/qwmwriter.h"
#include "writefile.h"

namespace {

using namespace demolayout;

constexpr int Cells = 16 * Tiles;   // cells along each side
constexpr int Vertices = Cells + 1; // vertices along each side
constexpr int ColourMapSide = 512;  // two texels a cell
constexpr int AtlasSide = 256;      // four squares of 64 texels a row
constexpr int DetailSide = 64;
// The direction the sun's light travels, as the level script gives it to "/gfx/scene/globalsun".
constexpr float SunDirection[3] = {-1.0f, -1.6f, 1.0f};

float Smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A small deterministic hash in 0..1.
float Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Value noise in 0..1, smoothly interpolated; with a period above 0 it repeats every `period` units.
float Noise(float x, float y, int seed, int period = 0) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const auto at = [&](int i, int j) {
        if (period > 0) {
            i = ((i % period) + period) % period;
            j = ((j % period) + period) % period;
        }
        return Hash(i, j, seed);
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + sx * (at(x0 + 1, y0) - at(x0, y0));
    const float b = at(x0, y0 + 1) + sx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
    return a + sy * (b - a);
}

// Octaves of noise, each twice as fine and half as strong, in 0..1.
float Fractal(float x, float y, int seed, int octaves, int period = 0) {
    float sum = 0, weight = 0, amplitude = 1, scale = 1;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * Noise(x * scale, y * scale, seed + o, period > 0 ? period * static_cast<int>(scale) : 0);
        weight += amplitude;
        amplitude *= 0.5f;
        scale *= 2.0f;
    }
    return sum / weight;
}

// The ground in world units above the map's corner (dx, dz from the scene's centre).
float Ground(float x, float z) {
    const float dx = x - SceneX, dz = z - SceneZ;
    const float d = std::sqrt(dx * dx + dz * dz);
    float h = FloorHeight;
    // Rolling hills, rising from the valley floor outwards.
    h += 300.0f * Fractal(x / 1100.0f, z / 1100.0f, 11, 5) * Smoothstep(FloorRadius, 1600.0f, d);
    h += 22.0f * Fractal(x / 180.0f, z / 180.0f, 23, 3) * Smoothstep(FloorRadius - 40.0f, FloorRadius + 400.0f, d);
    // A mountain ridge across the far side.
    const float ridge = std::exp(-((dz - 2700.0f) / 650.0f) * ((dz - 2700.0f) / 650.0f));
    h += 900.0f * ridge * (0.55f + 0.45f * Fractal(x / 600.0f, z / 600.0f, 31, 4));
    // A mesa to the right of the scene: a flat top with steep sides.
    const float mx = dx - 1250.0f, mz = dz - 950.0f;
    const float mesa = std::sqrt(mx * mx + mz * mz) + 60.0f * Noise(x / 150.0f, z / 150.0f, 41);
    h += 300.0f * (1.0f - Smoothstep(330.0f, 420.0f, mesa));
    // A crater to the left: a raised rim around a bowl.
    const float cx = dx + 1050.0f, cz = dz - 1150.0f;
    const float r = std::sqrt(cx * cx + cz * cz);
    h += 130.0f * std::exp(-((r - 320.0f) / 90.0f) * ((r - 320.0f) / 90.0f));
    if (r < 320.0f)
        h -= 110.0f * (1.0f - (r / 320.0f) * (r / 320.0f));
    // The lake's basin, a little uneven at its shore.
    const float lx = dx - LakeX, lz = dz - LakeZ;
    const float l = std::sqrt(lx * lx + lz * lz) + 30.0f * (Noise(x / 90.0f, z / 90.0f, 51) - 0.5f);
    if (l < LakeRadius)
        h -= LakeDepth * (1.0f - (l / LakeRadius) * (l / LakeRadius));
    return std::max(h, 0.0f);
}

struct Field {
    std::vector<uint32_t> steps = std::vector<uint32_t>(Vertices * Vertices);
    std::vector<std::array<float, 3>> normals = std::vector<std::array<float, 3>>(Vertices * Vertices);

    uint32_t Step(int i, int k) const {
        return steps[static_cast<size_t>(std::clamp(k, 0, Cells) * Vertices + std::clamp(i, 0, Cells))];
    }
    // The height between the vertices, over the same two triangles per cell the game's queries use.
    float Height(float x, float z) const {
        const float gx = std::clamp(x / CellSize, 0.0f, Cells - 0.001f);
        const float gz = std::clamp(z / CellSize, 0.0f, Cells - 0.001f);
        const int i = static_cast<int>(gx), k = static_cast<int>(gz);
        const float fx = gx - static_cast<float>(i), fz = gz - static_cast<float>(k);
        const auto h = [&](int a, int b) { return static_cast<float>(Step(a, b) * HeightScale); };
        if (fx + fz < 1.0f)
            return h(i, k) + fx * (h(i + 1, k) - h(i, k)) + fz * (h(i, k + 1) - h(i, k));
        return h(i + 1, k) + fz * (h(i, k + 1) - h(i + 1, k)) + (fx + fz - 1.0f) * (h(i + 1, k + 1) - h(i, k + 1));
    }
};

Field MakeField() {
    Field f;
    for (int k = 0; k < Vertices; ++k)
        for (int i = 0; i < Vertices; ++i)
            f.steps[static_cast<size_t>(k * Vertices + i)] = static_cast<uint32_t>(std::clamp(
                std::lround(Ground(static_cast<float>(i * CellSize), static_cast<float>(k * CellSize)) / HeightScale),
                0L, 2047L));
    for (int k = 0; k < Vertices; ++k) {
        for (int i = 0; i < Vertices; ++i) {
            const float sx =
                static_cast<float>(static_cast<int>(f.Step(i + 1, k)) - static_cast<int>(f.Step(i - 1, k)));
            const float sz =
                static_cast<float>(static_cast<int>(f.Step(i, k + 1)) - static_cast<int>(f.Step(i, k - 1)));
            float n[3] = {-sx * HeightScale, 2.0f * CellSize, -sz * HeightScale};
            const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            f.normals[static_cast<size_t>(k * Vertices + i)] = {n[0] / l, n[1] / l, n[2] / l};
        }
    }
    return f;
}

// 256 directions spread evenly over the upper half of the sphere, the first straight up.
std::array<std::array<float, 3>, 256> Palette() {
    std::array<std::array<float, 3>, 256> p{};
    const float golden = 2.39996323f;
    for (int n = 0; n < 256; ++n) {
        const float y = 1.0f - static_cast<float>(n) / 256.0f;
        const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
        const float a = golden * static_cast<float>(n);
        p[static_cast<size_t>(n)] = {r * std::cos(a), y, r * std::sin(a)};
    }
    return p;
}

uint32_t NearestNormal(const std::array<std::array<float, 3>, 256>& palette, const std::array<float, 3>& n) {
    uint32_t best = 0;
    float bestDot = -2;
    for (uint32_t i = 0; i < palette.size(); ++i) {
        const float d = palette[i][0] * n[0] + palette[i][1] * n[1] + palette[i][2] * n[2];
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    return best;
}

// The atlas squares (row, column) and what each holds: its colour and its alpha (1.0 the detail texture's colour,
// 0.3 its alpha as grey, 0.05 no detail).
struct Square {
    uint32_t row, column;
    uint8_t r, g, b, a;
};
constexpr Square GrassA{0, 1, 74, 118, 50, 255}, GrassB{0, 2, 92, 126, 58, 255}, DryGrass{0, 3, 146, 134, 84, 255},
    Dirt{1, 0, 122, 94, 66, 77}, Rock{1, 1, 130, 126, 118, 77}, DarkRock{1, 2, 98, 94, 90, 77},
    Sand{1, 3, 188, 170, 128, 13}, Snow{2, 0, 236, 238, 244, 13};
constexpr Square Squares[] = {GrassA, GrassB, DryGrass, Dirt, Rock, DarkRock, Sand, Snow};

// What covers the cell whose lower corner is vertex (i, k).
const Square& CellSurface(const Field& f, int i, int k) {
    const auto& n = f.normals[static_cast<size_t>(k * Vertices + i)];
    const float h = static_cast<float>(f.Step(i, k) * HeightScale);
    const float x = static_cast<float>(i * CellSize), z = static_cast<float>(k * CellSize);
    const float vary = Noise(x / 220.0f, z / 220.0f, 61);
    const float cx = x - SceneX + 1050.0f, cz = z - SceneZ - 1150.0f;
    if (n[1] < 0.72f)
        return vary > 0.5f ? Rock : DarkRock;
    if (h > 760.0f)
        return Snow;
    if (cx * cx + cz * cz < 280.0f * 280.0f)
        return Dirt;
    if (h > 360.0f)
        return vary > 0.35f ? DryGrass : Rock;
    if (vary > 0.84f)
        return Sand;
    return Noise(x / 90.0f, z / 90.0f, 67) > 0.5f ? GrassA : GrassB;
}

std::vector<uint32_t> Atlas() {
    std::vector<uint32_t> texels(AtlasSide * AtlasSide, 0xFF6A6A50u); // square (0, 0) marks no surface: unused
    for (const Square& s : Squares) {
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Noise that repeats with the square, so neighbouring cells meet without a seam.
                const float f =
                    0.78f + 0.44f * Fractal(x / 16.0f, y / 16.0f, 71 + static_cast<int>(s.row * 4 + s.column), 3, 4);
                const auto c = [f](uint8_t v) { return static_cast<uint32_t>(std::min(255.0f, v * f)); };
                texels[static_cast<size_t>((s.row * 64 + static_cast<uint32_t>(y)) * AtlasSide + s.column * 64 +
                                           static_cast<uint32_t>(x))] =
                    static_cast<uint32_t>(s.a) << 24 | c(s.r) << 16 | c(s.g) << 8 | c(s.b);
            }
        }
    }
    return texels;
}

// The sun's light on the ground and the terrain's own shadows, brighter where slopes face the sun.
std::vector<uint32_t> ColourMap(const Field& f) {
    float l[3] = {-SunDirection[0], -SunDirection[1], -SunDirection[2]};
    const float length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    for (float& c : l)
        c /= length;
    std::vector<uint32_t> texels(ColourMapSide * ColourMapSide);
    const float texel = MapSide / ColourMapSide;
    for (int v = 0; v < ColourMapSide; ++v) {
        for (int u = 0; u < ColourMapSide; ++u) {
            const float x = (static_cast<float>(u) + 0.5f) * texel, z = (static_cast<float>(v) + 0.5f) * texel;
            const float h = f.Height(x, z);
            const float e = 12.0f;
            float n[3] = {f.Height(x - e, z) - f.Height(x + e, z), 2 * e, f.Height(x, z - e) - f.Height(x, z + e)};
            const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const float lambert = std::max(0.0f, (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / nl);
            float lit = 1.0f;
            for (float t = 24.0f; t < 3000.0f && lit > 0.0f; t += 24.0f) {
                const float px = x + l[0] * t, py = h + 4.0f + l[1] * t, pz = z + l[2] * t;
                if (px < 0 || pz < 0 || px > MapSide || pz > MapSide || py > 2047.0f)
                    break;
                if (f.Height(px, pz) > py)
                    lit = 0.0f;
            }
            const float light = 0.28f + 0.74f * lambert * (0.2f + 0.8f * lit);
            const auto c = [light](float tint) {
                return static_cast<uint32_t>(std::clamp(light * tint * 255.0f, 0.0f, 255.0f));
            };
            texels[static_cast<size_t>(v * ColourMapSide + u)] = 0xFF000000u | c(1.0f) << 16 | c(0.97f) << 8 | c(0.9f);
        }
    }
    return texels;
}

// Fine grain for the near ground: colours and alpha around the middle grey, which adds nothing.
std::vector<uint32_t> Detail() {
    std::vector<uint32_t> texels(DetailSide * DetailSide);
    for (int y = 0; y < DetailSide; ++y) {
        for (int x = 0; x < DetailSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float grain = Fractal(fx / 4.0f, fy / 4.0f, 81, 3, 16);
            const auto c = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
            const uint32_t r = c(128 + 70 * (grain - 0.5f) + 10 * (Hash(x, y, 83) - 0.5f));
            const uint32_t g = c(128 + 60 * (grain - 0.5f));
            const uint32_t b = c(128 + 50 * (grain - 0.5f));
            const uint32_t a = c(128 + 90 * (Fractal(fx / 4.0f + 0.5f, fy / 4.0f + 0.5f, 87, 3, 16) - 0.5f));
            texels[static_cast<size_t>(y * DetailSide + x)] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return texels;
}

} // namespace

// How far above the surface the ground under a shore vertex may lie: the water's edge then runs under the bank
// rather than short of it. Only a little: the waves lift every vertex that holds water, and ground that lies lower
// above the surface than the waves rise would show the lake through it.
constexpr float ShoreMargin = 1.0f;

// The lake: one patch of 1024 units for every part of the map it reaches, its vertices 64 units apart. A vertex is
// water where the ground lies below the surface (or a little above it, so the shore meets the water under the
// terrain), more opaque where it is deeper; elsewhere its alpha is 0 and it holds no water.
testsupport::QwmWriterMap Lake(const Field& field) {
    testsupport::QwmWriterMap lake;
    const int patches = static_cast<int>(MapSide / 1024.0f);
    for (int pz = 0; pz < patches; ++pz) {
        for (int px = 0; px < patches; ++px) {
            testsupport::QwmWriterPatch patch;
            patch.x = static_cast<uint32_t>(px);
            patch.z = static_cast<uint32_t>(pz);
            patch.height = WaterHeight;
            bool wet = false;
            for (int i = 0; i < 17; ++i) {
                for (int j = 0; j < 17; ++j) {
                    const float x = static_cast<float>(px * 1024 + j * 64), z = static_cast<float>(pz * 1024 + i * 64);
                    const float dx = x - SceneX - LakeX, dz = z - SceneZ - LakeZ;
                    const float depth = WaterHeight - field.Height(x, z);
                    uint32_t alpha = 0;
                    if (std::sqrt(dx * dx + dz * dz) < LakeRadius + 200.0f && depth > -ShoreMargin)
                        alpha = static_cast<uint32_t>(std::clamp(0x90 + depth * 3.0f, 150.0f, 224.0f));
                    wet = wet || alpha != 0;
                    patch.colours[static_cast<size_t>(i * 17 + j)] = alpha << 24 | 0x18u << 16 | 0x38u << 8 | 0x48u;
                }
            }
            if (wet)
                lake.patches.push_back(patch);
        }
    }
    return lake;
}

// The lake's wave source: a different tileable noise in each of the four channels, one per scrolling layer.
std::vector<uint32_t> Waves() {
    constexpr int Side = 128;
    std::vector<uint32_t> texels(Side * Side);
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x) {
            uint32_t texel = 0;
            for (int c = 0; c < 4; ++c) {
                const float period = static_cast<float>(8 << (c % 2));
                const float v = Fractal(static_cast<float>(x) * period / Side, static_cast<float>(y) * period / Side,
                                        61 + 7 * c, 3, static_cast<int>(period));
                texel |= static_cast<uint32_t>(std::clamp(v * 255.0f, 0.0f, 255.0f)) << (8 * (3 - c));
            }
            texels[static_cast<size_t>(y * Side + x)] = texel;
        }
    }
    return texels;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mapgen <out folder>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const Field field = MakeField();
    const auto palette = Palette();
    testsupport::QlmWriterMap map = testsupport::QlmFromWords(Tiles, Tiles, CellSize, HeightScale, [&](int i, int k) {
        const Square& s = CellSurface(field, std::min(i, Cells - 1), std::min(k, Cells - 1));
        // The squares' noise repeats with them, so unturned cells of one kind join without seams; rock is
        // turned and mirrored at random.
        const bool rock = &s == &Rock || &s == &DarkRock;
        const auto orientation = rock ? static_cast<uint32_t>(Hash(i, k, 91) * 7.999f) : 0u;
        return testsupport::QlmWord(field.Step(i, k), s.row, s.column, orientation,
                                    NearestNormal(palette, field.normals[static_cast<size_t>(k * Vertices + i)]));
    });
    map.normals = palette;
    map.colourMap = "maps/demo_colour";
    map.atlas = "maps/demo_atlas";
    bool ok = tools::WriteFile(out / "maps" / "demo.qlm", testsupport::WriteQlm(map));
    ok = tools::WriteFile(out / "maps" / "demo_colour.png",
                          testsupport::WriteImage("png", ColourMapSide, ColourMapSide, ColourMap(field))) &&
         ok;
    ok = tools::WriteFile(out / "maps" / "demo_atlas.png",
                          testsupport::WriteImage("png", AtlasSide, AtlasSide, Atlas())) &&
         ok;
    ok = tools::WriteFile(out / "maps" / "demo_detail.png",
                          testsupport::WriteImage("png", DetailSide, DetailSide, Detail())) &&
         ok;
    ok = tools::WriteFile(out / "maps" / "demo.qwm", testsupport::WriteQwm(Lake(field))) && ok;
    ok = tools::WriteFile(out / "maps" / "demo_waves.png", testsupport::WriteImage("png", 128, 128, Waves())) && ok;
    if (!ok) {
        std::fprintf(stderr, "mapgen: cannot write into %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
