// The terrain's ground-height and ray queries on a map of 64 x 64 tiles (1,024 x 1,024 cells of 64 units, rolling
// hills up to 1,500 units), against a brute-force walk over the same grid:
//   Height / HeightWalk   the ground under random points: the query's four vertex reads and a plane, against
//                         walking the cells row by row until the one under the point, then the same plane;
//   Ray / RayWalk         where random rays from high above meet the ground: the query's march, against testing
//                         the segment against every triangle of the grid and keeping the nearest.
// Items per second are queries per second; the ratios are the point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/qlmwriter.h"
#include "terrain/qlmfile.h"

namespace {

constexpr int Tiles = 64;
constexpr float CellSize = 64.0f;

const world::TerrainMap& TheMap() {
    static const world::TerrainMap map = [] {
        testsupport::QlmWriterMap m = testsupport::QlmFromWords(Tiles, Tiles, 64, 1, [](int i, int k) {
            const float x = static_cast<float>(i), z = static_cast<float>(k);
            const float h = 750.0f + 400.0f * std::sin(x * 0.031f) * std::cos(z * 0.027f) +
                            300.0f * std::sin((x + z) * 0.013f) + 40.0f * std::sin(x * 0.37f + z * 0.21f);
            return testsupport::QlmWord(static_cast<uint32_t>(std::clamp(h, 0.0f, 2047.0f)), 1, 1);
        });
        world::QlmFile file;
        std::string error;
        world::ParseQlm(testsupport::WriteQlm(m), file, error);
        file.map.BuildHeightQuadtrees();
        return file.map;
    }();
    return map;
}

std::vector<math::Vec3> Points(size_t count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(10.0f, Tiles * 16 * CellSize - 10.0f);
    std::vector<math::Vec3> points(count);
    for (math::Vec3& p : points)
        p = {at(rng), 0.0f, at(rng)};
    return points;
}

// The ground by walking the grid: the cells row by row until the one under the point.
float HeightWalk(const world::TerrainMap& map, const math::Vec3& p) {
    for (int k = 0; k < map.cellsZ; ++k) {
        for (int i = 0; i < map.cellsX; ++i) {
            const float x0 = static_cast<float>(i) * map.cellSize, z0 = static_cast<float>(k) * map.cellSize;
            if (p.x < x0 || p.x >= x0 + map.cellSize || p.z < z0 || p.z >= z0 + map.cellSize)
                continue;
            const float fx = (p.x - x0) / map.cellSize, fz = (p.z - z0) / map.cellSize;
            const auto u = [](int v) { return static_cast<uint32_t>(v); };
            const float h00 = map.VertexHeight(u(i), u(k)), h10 = map.VertexHeight(u(i + 1), u(k));
            const float h01 = map.VertexHeight(u(i), u(k + 1)), h11 = map.VertexHeight(u(i + 1), u(k + 1));
            if (fx + fz < 1.0f)
                return h00 + fx * (h10 - h00) + fz * (h01 - h00);
            return h10 + fz * (h01 - h10) + (fx + fz - 1.0f) * (h11 - h01);
        }
    }
    return 0.0f;
}

void Height(benchmark::State& state) {
    const world::TerrainMap& map = TheMap();
    const std::vector<math::Vec3> points = Points(4096);
    for (auto _ : state)
        for (const math::Vec3& p : points)
            benchmark::DoNotOptimize(map.GetHeight(p));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points.size()));
}
BENCHMARK(Height);

void HeightWalkBench(benchmark::State& state) {
    const world::TerrainMap& map = TheMap();
    const std::vector<math::Vec3> points = Points(16);
    for (const math::Vec3& p : points)
        if (std::fabs(HeightWalk(map, p) - map.GetHeight(p)) > 1e-3f)
            state.SkipWithError("the walk and the query disagree");
    for (auto _ : state)
        for (const math::Vec3& p : points)
            benchmark::DoNotOptimize(HeightWalk(map, p));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points.size()));
}
BENCHMARK(HeightWalkBench)->Name("HeightWalk");

struct Ray {
    math::Vec3 start, direction;
};

std::vector<Ray> Rays(size_t count) {
    std::vector<Ray> rays;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> turn(-0.6f, 0.6f);
    for (const math::Vec3& p : Points(count)) {
        math::Vec3 d{turn(rng), -1.0f, turn(rng)};
        const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        rays.push_back({{p.x, 2500.0f, p.z}, {d.x / l, d.y / l, d.z / l}});
    }
    return rays;
}

constexpr float RayLength = 5000.0f;

// The nearest meeting of the segment with any triangle of the grid (the two triangles of each cell, split as the
// queries split them), or the segment's end.
math::Vec3 RayWalk(const world::TerrainMap& map, const Ray& r) {
    float best = RayLength;
    const auto hit = [&](const math::Vec3& a, const math::Vec3& b, const math::Vec3& c) {
        const math::Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        const math::Vec3& d = r.direction;
        const math::Vec3 p{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
        const float det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
        if (std::fabs(det) < 1e-9f)
            return;
        const float inv = 1.0f / det;
        const math::Vec3 s{r.start.x - a.x, r.start.y - a.y, r.start.z - a.z};
        const float u = (s.x * p.x + s.y * p.y + s.z * p.z) * inv;
        if (u < 0.0f || u > 1.0f)
            return;
        const math::Vec3 q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
        const float v = (d.x * q.x + d.y * q.y + d.z * q.z) * inv;
        if (v < 0.0f || u + v > 1.0f)
            return;
        const float t = (e2.x * q.x + e2.y * q.y + e2.z * q.z) * inv;
        if (t >= 0.0f && t < best)
            best = t;
    };
    const auto vertex = [&](int i, int k) {
        return math::Vec3{static_cast<float>(i) * map.cellSize,
                          map.VertexHeight(static_cast<uint32_t>(i), static_cast<uint32_t>(k)),
                          static_cast<float>(k) * map.cellSize};
    };
    for (int k = 0; k + 1 < map.cellsZ; ++k) {
        for (int i = 0; i + 1 < map.cellsX; ++i) {
            const math::Vec3 v00 = vertex(i, k), v10 = vertex(i + 1, k), v01 = vertex(i, k + 1),
                             v11 = vertex(i + 1, k + 1);
            hit(v00, v10, v01);
            hit(v10, v11, v01);
        }
    }
    return {r.start.x + r.direction.x * best, r.start.y + r.direction.y * best, r.start.z + r.direction.z * best};
}

void RayBench(benchmark::State& state) {
    const world::TerrainMap& map = TheMap();
    const std::vector<Ray> rays = Rays(1024);
    for (auto _ : state)
        for (const Ray& r : rays)
            benchmark::DoNotOptimize(map.RayHit(r.start, r.direction, RayLength));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rays.size()));
}
BENCHMARK(RayBench)->Name("Ray");

void RayWalkBench(benchmark::State& state) {
    const world::TerrainMap& map = TheMap();
    const std::vector<Ray> rays = Rays(2);
    for (const Ray& r : rays)
        if (std::fabs(RayWalk(map, r).y - map.RayHit(r.start, r.direction, RayLength).y) > 1.0f)
            state.SkipWithError("the walk and the march disagree");
    for (auto _ : state)
        for (const Ray& r : rays)
            benchmark::DoNotOptimize(RayWalk(map, r));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rays.size()));
}
BENCHMARK(RayWalkBench)->Name("RayWalk")->Unit(benchmark::kMillisecond);

} // namespace
