// menugen <out folder>: the textures of the demo's menu pack, drawn here and written under "menutex/": the
// background (an uncompressed DDS file), and as TGA files a framed panel (drawn as a nine-patch), the button's three
// states, the slider's track and fader, and the pointer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "support/ddswriter.h"
#include "support/imagewriter.h"
#include "writefile.h"

namespace {

uint32_t Argb(float a, float r, float g, float b) {
    auto c = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// A w x h picture from a function of the pixel's centre in 0..1.
std::vector<uint32_t> Draw(uint32_t w, uint32_t h, const std::function<uint32_t(float, float)>& pixel) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            out[static_cast<size_t>(y) * w + x] =
                pixel((x + 0.5f) / static_cast<float>(w), (y + 0.5f) / static_cast<float>(h));
    return out;
}

// The distance from the border of the unit square, in pixels of a side of `side` pixels.
float Inset(float u, float v, float side) {
    return std::min(std::min(u, 1 - u), std::min(v, 1 - v)) * side;
}

// A rounded, framed plate: a frame of `frame` pixels in the frame colour around a vertical gradient.
std::vector<uint32_t> Plate(uint32_t side, float frame, float r0, float g0, float b0, float r1, float g1, float b1,
                            float alpha) {
    return Draw(side, side, [=](float u, float v) {
        const float d = Inset(u, v, static_cast<float>(side));
        if (d < frame)
            return Argb(std::min(1.0f, alpha + 0.2f), 0.55f, 0.75f, 0.95f);
        const float t = v;
        return Argb(alpha, r0 + (r1 - r0) * t, g0 + (g1 - g0) * t, b0 + (b1 - b0) * t);
    });
}

// The night sky behind the menu, 256 x 256 texels stretched over the 800 x 600 screen: a dark sky over a band of
// light on the horizon, and stars as small round dots of light. A star is a few texels across with a soft rim,
// measured in screen units, so it stays round where the texture is stretched more across than down; a star of a
// single texel would be magnified into a square. The texels are stored as they are: block compression, which the
// texture loader applies to TGA files, would keep a star's light in its 4 x 4 block as a visible square.
constexpr uint32_t SkySide = 256;
std::vector<uint32_t> NightSky() {
    struct Star {
        float u, v, radius, light;
    };
    std::vector<Star> stars;
    uint32_t seed = 20240607u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 60; ++i) {
        const float u = next(), v = next() * 0.52f, radius = 2.2f + next() * 1.4f, light = 0.35f + next() * 0.55f;
        stars.push_back({u, v, radius, light});
    }
    constexpr float ScreenW = 800, ScreenH = 600;
    return Draw(SkySide, SkySide, [&stars](float u, float v) {
        const float glow = std::exp(-std::pow((v - 0.62f) * 9.0f, 2.0f));
        float star = 0;
        for (const Star& s : stars) {
            // Distance in screen units, where the texture is shown.
            const float dx = (u - s.u) * ScreenW, dy = (v - s.v) * ScreenH;
            const float d = std::hypot(dx, dy) / s.radius;
            if (d < 2.5f)
                star += s.light * std::exp(-d * d * 0.7f);
        }
        star = std::min(star, 1.0f) * (v < 0.55f ? 1.0f : 0.0f);
        return Argb(1, 0.03f + 0.35f * glow + star, 0.05f + 0.25f * glow + star, 0.12f + 0.2f * glow + star);
    });
}

std::vector<uint8_t> NightSkyDds() {
    testsupport::DdsFile file;
    file.width = SkySide;
    file.height = SkySide;
    file.layout = testsupport::DdsLayout::Argb8888;
    std::vector<uint8_t> surface;
    surface.reserve(static_cast<size_t>(SkySide) * SkySide * 4);
    for (uint32_t argb : NightSky())
        for (int shift = 0; shift < 32; shift += 8)
            surface.push_back(static_cast<uint8_t>(argb >> shift));
    file.surfaces.push_back(std::move(surface));
    return testsupport::WriteDds(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: menugen <out folder>\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::path(argv[1]) / "menutex";
    struct Texture {
        const char* name;
        uint32_t side;
        std::vector<uint32_t> pixels;
    };
    const Texture textures[] = {
        {"panel.tga", 48, Plate(48, 3, 0.06f, 0.09f, 0.16f, 0.03f, 0.04f, 0.08f, 0.85f)},
        {"button.tga", 48, Plate(48, 2, 0.16f, 0.26f, 0.42f, 0.08f, 0.13f, 0.24f, 0.95f)},
        {"button_over.tga", 48, Plate(48, 2, 0.25f, 0.45f, 0.70f, 0.12f, 0.24f, 0.42f, 1.0f)},
        {"button_click.tga", 48, Plate(48, 2, 0.55f, 0.40f, 0.12f, 0.35f, 0.22f, 0.06f, 1.0f)},
        {"track.tga", 16,
         Draw(16, 16, [](float, float v) { return Argb(0.9f, 0.1f, 0.12f, 0.18f + 0.1f * std::fabs(v - 0.5f)); })},
        {"fader.tga", 16,
         Draw(16, 16,
              [](float u, float v) {
                  const float d = std::hypot(u - 0.5f, v - 0.5f);
                  return d < 0.45f ? Argb(1, 0.9f - d, 0.85f - d, 0.6f - d) : Argb(0, 0, 0, 0);
              })},
        // An arrow pointing to the top-left corner, centred on the pointer by the menu.
        {"cursor.tga", 32,
         Draw(32, 32,
              [](float u, float v) {
                  const float x = u - 0.5f, y = v - 0.5f;
                  const bool inside =
                      x >= 0 && y >= 0 && y <= 0.45f - 0.2f * x && x <= 0.45f - 0.2f * y && x + y < 0.5f;
                  const bool edge = inside && (x < 0.04f || y < 0.04f || x + y > 0.44f);
                  return inside ? (edge ? Argb(1, 0.1f, 0.1f, 0.1f) : Argb(1, 1, 1, 1)) : Argb(0, 0, 0, 0);
              })},
    };
    bool ok = tools::WriteFile(out / "back.dds", NightSkyDds());
    for (const Texture& t : textures)
        ok = tools::WriteFile(out / t.name, testsupport::WriteImage("tga", t.side, t.side, t.pixels)) && ok;
    if (!ok) {
        std::fprintf(stderr, "menugen: cannot write into %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
