// meshgen <out folder>: the demo level's meshes and their textures, generated: a rock, a tower, a ship-like hull, a
// sky dome and the player's ship with its moving parts, as QOD files under "meshes/" (base name "demo") and TGA
// textures beside them (with a puff for the tower's smoke and a flare for the lights' coronas and glows); and the
// hull's patrol, an object animation under "anims/", above the terrain's valley floor (demolayout.h; mapgen makes the
// ground), with the ship's six part animations.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/constants.h"
#include "demolayout.h"
#include "platform/gfx/vertexformat.h"
#include "support/imagewriter.h"
#include "support/qanwriter.h"
#include "support/qodshapes.h"
#include "support/qodwriter.h"
#include "writefile.h"

namespace {

using testsupport::QodWriterMaterial;
using testsupport::QodWriterMesh;
using testsupport::ShapeBuilder;

namespace fvf = platform::gfx::fvf;

using app::Pi;
constexpr uint32_t Textured = fvf::Xyz | fvf::Normal | fvf::Tex1;
constexpr uint32_t ColouredTextured = fvf::Xyz | fvf::Normal | fvf::Diffuse | fvf::Tex1;

math::Vec3 Sub(const math::Vec3& a, const math::Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
math::Vec3 Cross(const math::Vec3& a, const math::Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const math::Vec3& a, const math::Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
math::Vec3 Normalized(const math::Vec3& v) {
    const float l = std::sqrt(Dot(v, v));
    return l > 0 ? math::Vec3{v.x / l, v.y / l, v.z / l} : math::Vec3{0, 1, 0};
}

// A small deterministic hash noise in 0..1.
float Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// A flat-shaded triangle facing away from `inside` (or towards it when flipped), with its own vertices.
void Facet(ShapeBuilder& b, math::Vec3 p0, math::Vec3 p1, math::Vec3 p2, const math::Vec3& inside, float uvScale,
           bool towardsInside = false) {
    math::Vec3 n = Normalized(Cross(Sub(p1, p0), Sub(p2, p0)));
    const bool outward = Dot(n, Sub(p0, inside)) > 0;
    if (outward == towardsInside) {
        std::swap(p1, p2);
        n = {-n.x, -n.y, -n.z};
    }
    auto uv = [&](const math::Vec3& p, float& u, float& v) {
        u = (p.x + p.z) * uvScale;
        v = -p.y * uvScale;
    };
    float u, v;
    uv(p0, u, v);
    const uint16_t a = b.Vertex(p0, n, 0xFFFFFFFFu, u, v);
    uv(p1, u, v);
    const uint16_t c = b.Vertex(p1, n, 0xFFFFFFFFu, u, v);
    uv(p2, u, v);
    const uint16_t d = b.Vertex(p2, n, 0xFFFFFFFFu, u, v);
    b.Triangle(a, c, d);
}

QodWriterMaterial Material(const std::string& texture, uint32_t renderMode = 0) {
    QodWriterMaterial m;
    m.renderMode = renderMode;
    m.textures = {texture};
    return m;
}

// A lumpy boulder: a sphere of 12 x 8 facets pushed in and out by noise, flat shaded.
QodWriterMesh Rock() {
    const int slices = 12, stacks = 8;
    std::vector<math::Vec3> ring((stacks + 1) * slices);
    for (int j = 0; j <= stacks; ++j) {
        for (int i = 0; i < slices; ++i) {
            const float theta = Pi * static_cast<float>(j) / stacks;
            const float phi = 2 * Pi * static_cast<float>(i) / slices;
            const float r = 30.0f * (0.8f + 0.35f * Hash(i, j, 7));
            ring[j * slices + i] = {r * std::sin(theta) * std::cos(phi), 24.0f + 0.8f * r * std::cos(theta),
                                    r * std::sin(theta) * std::sin(phi)};
        }
    }
    ShapeBuilder b(Textured);
    const math::Vec3 centre{0, 24, 0};
    for (int j = 0; j < stacks; ++j) {
        for (int i = 0; i < slices; ++i) {
            const math::Vec3& a = ring[j * slices + i];
            const math::Vec3& c = ring[j * slices + (i + 1) % slices];
            const math::Vec3& d = ring[(j + 1) * slices + i];
            const math::Vec3& e = ring[(j + 1) * slices + (i + 1) % slices];
            if (j > 0)
                Facet(b, a, c, e, centre, 0.03f);
            if (j < stacks - 1)
                Facet(b, a, e, d, centre, 0.03f);
        }
    }
    return b.Finish("rock", Material("rock"));
}

// An octagonal stone tower with a pointed roof.
QodWriterMesh Tower() {
    const int sides = 8;
    const float radius = 22, height = 140, roof = 60;
    ShapeBuilder b(Textured);
    const math::Vec3 axis{0, height * 0.5f, 0};
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * Pi * i / sides, a1 = 2 * Pi * (i + 1) / sides;
        const math::Vec3 p0{radius * std::cos(a0), 0, radius * std::sin(a0)};
        const math::Vec3 p1{radius * std::cos(a1), 0, radius * std::sin(a1)};
        const math::Vec3 q0{p0.x, height, p0.z}, q1{p1.x, height, p1.z};
        Facet(b, p0, p1, q1, axis, 0.04f);
        Facet(b, p0, q1, q0, axis, 0.04f);
        const math::Vec3 tip{0, height + roof, 0};
        const math::Vec3 e0{p0.x * 1.25f, height, p0.z * 1.25f}, e1{p1.x * 1.25f, height, p1.z * 1.25f};
        Facet(b, e0, e1, tip, axis, 0.04f);
        Facet(b, e0, e1, math::Vec3{0, height, 0}, math::Vec3{0, height + 1, 0}, 0.04f);
    }
    return b.Finish("tower", Material("tower"));
}

// A ship-like hull along z: rounded cross-sections that widen amidships and close to a bow and a stern, with a
// raised cabin, flat shaded.
QodWriterMesh Hull() {
    const int sections = 10, around = 10;
    std::vector<std::vector<math::Vec3>> rings;
    for (int s = 0; s <= sections; ++s) {
        const float t = static_cast<float>(s) / sections; // 0 stern .. 1 bow
        const float z = -70 + 150 * t;
        const float width = 26 * std::sin(Pi * std::pow(t, 0.8f)) + 2;
        const float depth = 12 * std::sin(Pi * std::pow(t, 0.6f)) + 2;
        std::vector<math::Vec3> ring;
        for (int k = 0; k < around; ++k) {
            const float a = 2 * Pi * k / around;
            const float y = std::sin(a) > 0 ? 6 * std::sin(a) : depth * std::sin(a);
            ring.push_back({width * std::cos(a), y, z});
        }
        rings.push_back(ring);
    }
    ShapeBuilder b(Textured);
    for (int s = 0; s < sections; ++s) {
        const math::Vec3 inside{0, 0, -70 + 150 * (s + 0.5f) / sections};
        for (int k = 0; k < around; ++k) {
            const math::Vec3& a = rings[s][k];
            const math::Vec3& c = rings[s][(k + 1) % around];
            const math::Vec3& d = rings[s + 1][k];
            const math::Vec3& e = rings[s + 1][(k + 1) % around];
            Facet(b, a, c, e, inside, 0.05f);
            Facet(b, a, e, d, inside, 0.05f);
        }
    }
    for (int end : {0, sections}) {
        const math::Vec3 centre{0, 0, rings[end][0].z};
        const math::Vec3 inside{0, 0, end == 0 ? centre.z + 10 : centre.z - 10};
        for (int k = 0; k < around; ++k)
            Facet(b, rings[end][k], rings[end][(k + 1) % around], centre, inside, 0.05f);
    }
    // The cabin: a box on the deck, behind the middle.
    const math::Vec3 lo{-9, 5, -30}, hi{9, 17, 5};
    const math::Vec3 mid{0, 11, -12};
    const math::Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                             {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[5][4] = {{4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : faces) {
        Facet(b, c[f[0]], c[f[1]], c[f[2]], mid, 0.05f);
        Facet(b, c[f[0]], c[f[2]], c[f[3]], mid, 0.05f);
    }
    return b.Finish("hull", Material("hull"));
}

// A block of flat facets from its eight corners (lo and hi on each axis), with the inside at its middle.
void Block(ShapeBuilder& b, const math::Vec3& lo, const math::Vec3& hi, float uvScale) {
    const math::Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                             {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const math::Vec3 mid{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    const int faces[6][4] = {{4, 5, 6, 7}, {0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : faces) {
        Facet(b, c[f[0]], c[f[1]], c[f[2]], mid, uvScale);
        Facet(b, c[f[0]], c[f[2]], c[f[3]], mid, uvScale);
    }
}

// The player's ship along z, about 100 units long: a flat arrowhead body with a raised canopy; its moving parts are
// meshes of their own (ShipPart) that the level hangs under it as children.
QodWriterMesh Ship() {
    ShapeBuilder b(Textured);
    const math::Vec3 inside{0, 4, -5};
    const math::Vec3 nose{0, 2, 55}, tail{0, 6, -40}, belly{0, -6, -10};
    const math::Vec3 left{-30, 2, -40}, right{30, 2, -40};
    for (const math::Vec3& side : {left, right}) {
        Facet(b, nose, side, tail, inside, 0.05f);
        Facet(b, nose, side, belly, inside, 0.05f);
        Facet(b, side, tail, belly, inside, 0.05f);
    }
    // The canopy: a low wedge on the back, behind the nose.
    const math::Vec3 cabin{0, 4, 0};
    const math::Vec3 front{0, 6, 25}, top{0, 13, 0}, back{0, 8, -20}, cl{-8, 5, 0}, cr{8, 5, 0};
    for (const math::Vec3& side : {cl, cr}) {
        Facet(b, front, side, top, cabin, 0.05f);
        Facet(b, top, side, back, cabin, 0.05f);
    }
    return b.Finish("ship", Material("ship"));
}

// The ship's moving parts, each turning about its own origin (the hinge): an engine pod, a flap, the gun hatch and
// the tail fin.
QodWriterMesh ShipPart(const std::string& name) {
    ShapeBuilder b(Textured);
    if (name == "shipengine")
        Block(b, {-5, -5, -14}, {5, 5, 12}, 0.08f);
    else if (name == "shipflap")
        Block(b, {-10, -1, -10}, {10, 1, 0}, 0.08f);
    else if (name == "shiphatch")
        Block(b, {-6, 0, -12}, {6, 2, 0}, 0.08f);
    else
        Block(b, {-1, 0, -12}, {1, 14, 0}, 0.08f);
    return b.Finish(name, Material("ship"));
}

// A dome seen from inside: deep blue overhead, pale at the horizon, by vertex colour over a cloud texture.
QodWriterMesh Sky() {
    const int slices = 16, stacks = 6;
    const float radius = 20000;
    ShapeBuilder b(ColouredTextured);
    auto colour = [](float height) {
        const float t = std::clamp(height, 0.0f, 1.0f);
        const auto channel = [t](float horizon, float zenith) {
            return static_cast<uint32_t>(255.0f * (horizon + (zenith - horizon) * t));
        };
        return 0xFF000000u | channel(0.75f, 0.20f) << 16 | channel(0.85f, 0.38f) << 8 | channel(0.95f, 0.78f);
    };
    auto vertex = [&](int i, int j) {
        const float theta = 0.5f * Pi * j / stacks; // 0 horizon .. pi/2 zenith
        const float phi = 2 * Pi * i / slices;
        const math::Vec3 p{radius * std::cos(theta) * std::cos(phi), radius * std::sin(theta) - 2000,
                           radius * std::cos(theta) * std::sin(phi)};
        const math::Vec3 n{-std::cos(theta) * std::cos(phi), -std::sin(theta), -std::cos(theta) * std::sin(phi)};
        return b.Vertex(p, n, colour(std::sin(theta)), 4.0f * i / slices, 2.0f * j / stacks);
    };
    for (int j = 0; j < stacks; ++j) {
        for (int i = 0; i < slices; ++i) {
            const uint16_t a = vertex(i, j), c = vertex(i + 1, j), d = vertex(i, j + 1), e = vertex(i + 1, j + 1);
            // Seen from inside: the winding that faces the centre.
            b.Triangle(a, c, e);
            b.Triangle(a, e, d);
        }
    }
    return b.Finish("sky", Material("sky", 0x5));
}

// Textures: 32 x 32 pixels of noise over a base colour, with a pattern for the tower and the hull.
std::vector<uint32_t> Noise(uint32_t base, float amount, int seed, int pattern) {
    std::vector<uint32_t> pixels(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            float f = 1.0f - amount + amount * Hash(x, y, seed);
            if (pattern == 1 && (y % 8 == 0 || (x + (y / 8) * 4) % 16 == 0)) // bricks
                f *= 0.6f;
            if (pattern == 2 && (x % 16 == 0 || y % 11 == 0)) // panels
                f *= 0.7f;
            auto ch = [&](int shift) {
                return static_cast<uint32_t>(std::min(255.0f, static_cast<float>((base >> shift) & 0xFF) * f)) << shift;
            };
            pixels[y * 32 + x] = 0xFF000000u | ch(16) | ch(8) | ch(0);
        }
    }
    return pixels;
}

// A soft puff for the smoke: white, its alpha falling from the middle to nothing at the rim, a little mottled.
std::vector<uint32_t> Puff() {
    std::vector<uint32_t> pixels(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float dx = (static_cast<float>(x) - 15.5f) / 15.5f, dy = (static_cast<float>(y) - 15.5f) / 15.5f;
            const float fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            const float alpha = fall * fall * (0.75f + 0.25f * Hash(x, y, 6));
            pixels[y * 32 + x] = (static_cast<uint32_t>(alpha * 255.0f) << 24) | 0x00FFFFFFu;
        }
    }
    return pixels;
}

// A light's flare: white, bright in the middle and falling off to black at the rim, for additive coronas, glows
// and trails.
std::vector<uint32_t> Flare() {
    std::vector<uint32_t> pixels(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float dx = (static_cast<float>(x) - 15.5f) / 15.5f, dy = (static_cast<float>(y) - 15.5f) / 15.5f;
            const float fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            const auto c = static_cast<uint32_t>(fall * fall * 255.0f);
            pixels[y * 32 + x] = 0xFF000000u | c << 16 | c << 8 | c;
        }
    }
    return pixels;
}

// A trail's cross-section: along u the same everywhere, across v bright in the middle and falling to black at both
// edges (alpha likewise), so an additive ribbon shows a glowing core with soft sides instead of a flat band of its
// full width.
std::vector<uint32_t> Beam() {
    std::vector<uint32_t> pixels(32 * 32);
    for (int y = 0; y < 32; ++y) {
        const float across = (static_cast<float>(y) - 15.5f) / 15.5f;
        const float core = std::exp(-across * across * 6.0f);
        const float edge = std::max(0.0f, 1.0f - std::fabs(across));
        const auto c = static_cast<uint32_t>(std::min(1.0f, core * edge * 1.1f) * 255.0f);
        for (int x = 0; x < 32; ++x)
            pixels[y * 32 + x] = c << 24 | c << 16 | c << 8 | c;
    }
    return pixels;
}

// The set "hover": the scene's child "hull" patrols a circle of 120 units, nose first and turning right, rising
// and falling a few units as it goes, 24 seconds to a loop. It starts where the level script places it (10, -20
// from the scene's centre, 70 units above the valley floor, turned 45 degrees). Keys in seconds, placed in the
// scene's frame (the hull's parent).
std::vector<uint8_t> HoverAnimation() {
    using demolayout::FloorHeight;
    using demolayout::SceneX;
    using demolayout::SceneZ;
    constexpr int Keys = 16;
    constexpr float Radius = 120, Loop = 24, StartYaw = Pi / 4;
    const float cx = SceneX + 10 + Radius * std::cos(StartYaw), cz = SceneZ - 20 - Radius * std::sin(StartYaw);
    testsupport::QanWriterBlock hull;
    hull.target = "hull";
    for (int k = 0; k <= Keys; ++k) {
        const float turn = 2 * Pi * static_cast<float>(k) / Keys;
        const float yaw = StartYaw + turn;
        const float time = Loop * static_cast<float>(k) / Keys;
        const float rise = 3 - 3 * std::cos(4 * turn);
        hull.position.push_back(
            {time, cx - Radius * std::cos(yaw), FloorHeight + 70 + rise, cz + Radius * std::sin(yaw)});
        hull.rotation.push_back({time, 0, std::sin(yaw / 2), 0, std::cos(yaw / 2)});
    }
    return testsupport::WriteQan("hover", {hull});
}

// The ship's six animations, one set each, every one a second long and turning one part about its hinge (keys in
// the ship's frame): the flaps up, the engines down for hover, the fin folding for hover, the rear hatch open.
std::vector<uint8_t> ShipAnimation(const std::string& set, const std::string& target, const math::Vec3& axis,
                                   float angle) {
    testsupport::QanWriterBlock block;
    block.target = target;
    for (int k = 0; k <= 4; ++k) {
        const float t = static_cast<float>(k) / 4;
        const float half = angle * t / 2;
        block.rotation.push_back(
            {t, axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half)});
    }
    return testsupport::WriteQan(set, {block});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: meshgen <out folder>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    struct File {
        const char* name;
        QodWriterMesh mesh;
    };
    const File meshes[] = {{"rock.qod", Rock()},
                           {"tower.qod", Tower()},
                           {"hull.qod", Hull()},
                           {"sky.qod", Sky()},
                           {"ship.qod", Ship()},
                           {"shipengine.qod", ShipPart("shipengine")},
                           {"shipflap.qod", ShipPart("shipflap")},
                           {"shiphatch.qod", ShipPart("shiphatch")},
                           {"shipfin.qod", ShipPart("shipfin")}};
    bool ok = true;
    for (const File& f : meshes)
        ok = tools::WriteFile(out / "meshes" / f.name, testsupport::WriteQod(0x303, "demo", {f.mesh})) && ok;
    struct Texture {
        const char* name;
        std::vector<uint32_t> pixels;
    };
    const Texture textures[] = {{"rock.tga", Noise(0xFF9A948Au, 0.45f, 2, 0)},
                                {"tower.tga", Noise(0xFFB8A080u, 0.25f, 3, 1)},
                                {"hull.tga", Noise(0xFFA8B0BCu, 0.15f, 4, 2)},
                                {"ship.tga", Noise(0xFFC8703Cu, 0.2f, 8, 2)},
                                {"sky.tga", Noise(0xFFFFFFFFu, 0.12f, 5, 0)},
                                {"smoke.tga", Puff()},
                                {"flare.tga", Flare()},
                                {"beam.tga", Beam()}};
    for (const Texture& t : textures)
        ok = tools::WriteFile(out / t.name, testsupport::WriteImage("tga", 32, 32, t.pixels)) && ok;
    ok = tools::WriteFile(out / "anims" / "hover.qan", HoverAnimation()) && ok;
    struct ShipAnim {
        const char* set;
        const char* target;
        math::Vec3 axis;
        float angle;
    };
    const ShipAnim shipAnims[] = {
        {"l_flap_up", "l_flap", {1, 0, 0}, -0.7f},      {"r_flap_up", "r_flap", {1, 0, 0}, -0.7f},
        {"l_engine_down", "l_engine", {1, 0, 0}, 1.4f}, {"r_engine_down", "r_engine", {1, 0, 0}, 1.4f},
        {"jet_2_hover", "fin", {0, 0, 1}, 1.2f},        {"mg_heck_up", "hatch", {1, 0, 0}, -1.6f}};
    for (const ShipAnim& a : shipAnims)
        ok = tools::WriteFile(out / "anims" / (std::string(a.set) + ".qan"),
                              ShipAnimation(a.set, a.target, a.axis, a.angle)) &&
             ok;
    if (!ok) {
        std::fprintf(stderr, "meshgen: cannot write into %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
