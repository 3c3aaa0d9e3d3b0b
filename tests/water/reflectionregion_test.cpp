// The part of the reflection texture the visible water can sample: every coordinate a wet cell in view can produce
// (and the texel the filter reads beside it) lies inside it, it is no larger than the water asks for, and it falls
// back to the whole texture where the coordinates have no bound.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "math/camera.h"
#include "math/transform.h"
#include "water/reflectionregion.h"
#include "water/watergrid.h"

namespace {

constexpr int Size = 256;

struct Camera : render::ViewFrustum {
    math::Mat4 viewProjection;
    math::Vec3 eye;
};

// A 90-degree camera (near 1, far 8000) at eye looking at the point.
Camera Looking(const math::Vec3& eye, const math::Vec3& at) {
    Camera c;
    c.eye = eye;
    math::Mat4 view, projection;
    math::MatrixLookAtLH(view, eye, at, {0, 1, 0});
    math::MatrixPerspectiveOffCenterLH(projection, -1, 1, -0.75f, 0.75f, 1, 8000);
    math::MatrixMultiply(c.viewProjection, view, projection);
    c.FromMatrix(c.viewProjection, true);
    return c;
}

// The camera's view mirrored in the plane y = h, times its projection (what the water draw projects with).
math::Mat4 Mirrored(const Camera& c, float h) {
    math::Mat4 mirror, m;
    mirror.m[1][1] = -1;
    mirror.m[3][1] = 2 * h;
    math::MatrixMultiply(m, mirror, c.viewProjection);
    return m;
}

// A 4 x 4-patch grid with patch (px, pz) at height h, wet where `wet` says (vertex row, column).
template <class Wet> world::WaterGrid Water(uint32_t px, uint32_t pz, float h, Wet wet) {
    world::WaterGrid grid;
    grid.Allocate(4, 4);
    std::array<uint32_t, 289> colours{};
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 17; ++c)
            colours[static_cast<size_t>(r * 17 + c)] = wet(r, c) ? 0xC0204060u : 0x00204060u;
    grid.SetPatch(px, pz, h, colours.data());
    return grid;
}

world::ReflectionSampling Sampling(const Camera& c, float h) {
    world::ReflectionSampling s;
    s.reflection = Mirrored(c, h);
    s.camera = c.eye;
    return s;
}

bool InsideFrustum(const render::ViewFrustum& f, const math::Vec3& p) {
    for (const math::Plane& q : f.planes)
        if (q.a * p.x + q.b * p.y + q.c * p.z + q.d > 0)
            return false;
    return true;
}

// Every point of the wet cells of patch `cell` that the camera sees, on a fine raster: the texels its coordinates
// (moved by up to `ripple` each way) read must lie in the region.
void ExpectCovers(const world::WaterGrid& grid, uint32_t cell, const Camera& c, const world::ReflectionSampling& s,
                  const world::ReflectionRegion& r, float ripple = 0) {
    const world::WaterPatch& patch = grid.Patch(cell);
    const float ox = world::WaterPatchSize * static_cast<float>(cell % grid.Width());
    const float oz = world::WaterPatchSize * static_cast<float>(cell / grid.Width());
    int seen = 0;
    for (int i = 0; i <= 256; ++i)
        for (int k = 0; k <= 256; ++k) {
            const float x = ox + 4.0f * static_cast<float>(i), z = oz + 4.0f * static_cast<float>(k);
            const int row = std::min(k / 16, 15), column = std::min(i / 16, 15), v = row * 17 + column;
            if (!(patch.Present(v) || patch.Present(v + 1) || patch.Present(v + 17) || patch.Present(v + 18)))
                continue;
            if (!InsideFrustum(c, {x, patch.height, z}))
                continue;
            ++seen;
            math::Vec4 clip;
            math::Vec4Transform(clip, math::Vec4{x, patch.height, z, 1}, s.reflection);
            const float u = 0.5f * clip.x / clip.w + 0.5f, t = -0.5f * clip.y / clip.w + 0.5f;
            for (float du : {-ripple, ripple})
                for (float dv : {-ripple, ripple}) {
                    const float tx = std::clamp((u + du) * Size - 0.5f, 0.0f, Size - 1.0f);
                    const float ty = std::clamp((t + dv) * Size - 0.5f, 0.0f, Size - 1.0f);
                    ASSERT_GE(static_cast<int>(std::floor(tx)), r.x0) << x << " " << z;
                    ASSERT_LT(static_cast<int>(std::ceil(tx)), r.x1) << x << " " << z;
                    ASSERT_GE(static_cast<int>(std::floor(ty)), r.y0) << x << " " << z;
                    ASSERT_LT(static_cast<int>(std::ceil(ty)), r.y1) << x << " " << z;
                }
        }
    EXPECT_GT(seen, 0);
}

int Area(const world::ReflectionRegion& r) {
    return (r.x1 - r.x0) * (r.y1 - r.y0);
}

TEST(ReflectionRegion, CoversWhatTheWetCellsInViewSampleAndLittleMore) {
    // Looking along +x from the middle of patch (0, 1) at 100 above the water: the camera sees patch (1, 1) ahead.
    const Camera camera = Looking({512, 150, 1536}, {3000, 0, 1536});
    const std::vector<uint32_t> visible{5};
    // Wet only in the patch's half of larger z: the left of the view (z grows to the left when looking along +x).
    const world::WaterGrid left = Water(1, 1, 50, [](int r, int) { return r >= 8; });
    const world::ReflectionSampling s = Sampling(camera, 50);
    const world::ReflectionRegion r = world::SampledReflectionRegion(left, visible, camera, s, Size);
    ASSERT_FALSE(r.Empty());
    ExpectCovers(left, 5, camera, s, r);
    EXPECT_LT(r.x1, Size * 3 / 4) << "the right of the view sees only dry cells";
    // The whole patch wet: at least as much, and all of it covered.
    const world::WaterGrid whole = Water(1, 1, 50, [](int, int) { return true; });
    const world::ReflectionRegion all = world::SampledReflectionRegion(whole, visible, camera, s, Size);
    ExpectCovers(whole, 5, camera, s, all);
    EXPECT_GT(Area(all), Area(r));
    EXPECT_FALSE(all.Whole(Size)) << "the far part of the view has no water";
}

TEST(ReflectionRegion, TheRippleWidensItByTheLargestBumpOffset) {
    const Camera camera = Looking({512, 150, 1536}, {3000, 0, 1536});
    const world::WaterGrid grid = Water(1, 1, 50, [](int r, int c) { return r >= 4 && r < 10 && c >= 6 && c < 12; });
    const std::vector<uint32_t> visible{5};
    world::ReflectionSampling s = Sampling(camera, 50);
    const world::ReflectionRegion plain = world::SampledReflectionRegion(grid, visible, camera, s, Size);
    s.ripple = true;
    s.bumpScale = 0.05f;
    s.rippleFade = 0; // the offsets do not fall off: the bump scale everywhere
    const world::ReflectionRegion rippled = world::SampledReflectionRegion(grid, visible, camera, s, Size);
    ExpectCovers(grid, 5, camera, s, rippled, 0.05f * std::sqrt(2.0f) * 0.999f);
    const int widening = static_cast<int>(0.05f * std::sqrt(2.0f) * 0.9f * Size);
    EXPECT_LE(rippled.x0, std::max(plain.x0 - widening, 0));
    EXPECT_GE(rippled.x1, std::min(plain.x1 + widening, Size));
    EXPECT_LE(rippled.y0, std::max(plain.y0 - widening, 0));
    // Normals of unknown length give no bound at all.
    s.rippleBounded = false;
    EXPECT_TRUE(world::SampledReflectionRegion(grid, visible, camera, s, Size).Whole(Size));
}

TEST(ReflectionRegion, WavesLiftCellsIntoView) {
    // Looking level along +x from 100 above the water: the view's lower edge meets the sheet 133 ahead, so the
    // cells up to 128 ahead lie under the view until the waves may lift them.
    const Camera camera = Looking({512, 150, 1536}, {3000, 150, 1536});
    const std::vector<uint32_t> visible{4};
    const world::WaterGrid grid = Water(0, 1, 50, [](int, int c) { return c == 9; }); // cell columns 8 and 9
    world::ReflectionSampling s = Sampling(camera, 50);
    const world::ReflectionRegion flat = world::SampledReflectionRegion(grid, visible, camera, s, Size);
    EXPECT_TRUE(flat.Empty());
    s.waveLift = 400;
    EXPECT_FALSE(world::SampledReflectionRegion(grid, visible, camera, s, Size).Empty());
}

TEST(ReflectionRegion, NoWetCellInViewLeavesItEmptyAndACornerBehindTheEyeMakesItWhole) {
    const Camera camera = Looking({512, 150, 1536}, {3000, 0, 1536});
    const world::ReflectionSampling s = Sampling(camera, 50);
    // Wet cells only behind the camera (patch (0, 1), x below 512).
    const world::WaterGrid behind = Water(0, 1, 50, [](int, int c) { return c < 4; });
    EXPECT_TRUE(world::SampledReflectionRegion(behind, {4}, camera, s, Size).Empty());
    // Patches not in the visible list, or without colours, count for nothing.
    const world::WaterGrid ahead = Water(1, 1, 50, [](int, int) { return true; });
    EXPECT_TRUE(world::SampledReflectionRegion(ahead, {}, camera, s, Size).Empty());
    EXPECT_TRUE(world::SampledReflectionRegion(ahead, {6}, camera, s, Size).Empty());
    // Skimming 5 above the water: the cells in view reach behind the eye, where the coordinates have no bound.
    const Camera low = Looking({512, 55, 1536}, {3000, 55, 1536});
    const world::WaterGrid under = Water(0, 1, 50, [](int, int) { return true; });
    EXPECT_TRUE(world::SampledReflectionRegion(under, {4}, low, Sampling(low, 50), Size).Whole(Size));
}

TEST(ReflectionRegion, ItsFrustumKeepsWhatLandsInsideAndDropsWhatLandsOutside) {
    const Camera camera = Looking({0, 100, 0}, {0, 100, 1000});
    const world::ReflectionRegion r{64, 32, 128, 96};
    render::ViewFrustum f;
    world::RegionFrustum(camera.viewProjection, camera, r, Size, f);
    // Points 500 ahead at the texel centres inside and just outside each edge (u = (x + 0.5) / 256).
    const auto point = [&](float texelX, float texelY) {
        const float ndcX = 2.0f * (texelX + 0.5f) / Size - 1.0f, ndcY = 1.0f - 2.0f * (texelY + 0.5f) / Size;
        math::Mat4 inverse;
        math::MatrixInverse(inverse, camera.viewProjection);
        math::Vec4 world;
        // Depth 0.9 lies well inside the near and far planes.
        math::Vec4Transform(world, math::Vec4{ndcX, ndcY, 0.9f, 1}, inverse);
        return math::Vec3{world.x / world.w, world.y / world.w, world.z / world.w};
    };
    const struct {
        float x, y;
        bool inside;
    } cases[] = {{64, 32, true}, {127, 95, true}, {100, 60, true}, {63, 60, false}, {128, 60, false},
                 {100, 31, false}, {100, 96, false}};
    for (const auto& c : cases)
        EXPECT_EQ(InsideFrustum(f, point(c.x, c.y)), c.inside) << c.x << " " << c.y;
    // The whole texture gives the camera's own planes.
    render::ViewFrustum all;
    world::RegionFrustum(camera.viewProjection, camera, {0, 0, Size, Size}, Size, all);
    for (int p = 0; p < render::ViewFrustum::PlaneCount; ++p) {
        EXPECT_NEAR(all.planes[p].a, camera.planes[p].a, 1e-6f);
        EXPECT_NEAR(all.planes[p].b, camera.planes[p].b, 1e-6f);
        EXPECT_NEAR(all.planes[p].c, camera.planes[p].c, 1e-6f);
        EXPECT_NEAR(all.planes[p].d, camera.planes[p].d, 1e-2f);
    }
}

} // namespace
