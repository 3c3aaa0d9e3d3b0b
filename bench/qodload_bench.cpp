// QOD parsing against reading the same bytes without parsing: from a file in the page cache into a buffer (what
// loading costs before any parsing) and a plain copy in memory (the least any parse must do). Two files of
// about 1.4 MB: the static-buffer layout of version 3.03 with a collision mesh, and the library layout of version
// 3.00 whose triangles the reader sorts by material and whose bounds it computes.
//
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true on a shared machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mesh/qodreader.h"
#include "support/qodwriter.h"
#include "support/tempdir.h"

namespace {

using testsupport::QodWriterMaterial;
using testsupport::QodWriterMesh;
using testsupport::QodWriterRange;

// A mesh of a grid of `side` x `side` vertices (position, normal, colour, texture coordinates) split into four
// material ranges, with a coarser collision grid.
QodWriterMesh MakeGridMesh(const std::string& name, int side, std::mt19937& rng) {
    QodWriterMesh mesh;
    mesh.name = name;
    std::vector<math::Vec3> positions;
    std::uniform_real_distribution<float> height(0, 2);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            positions.push_back(math::Vec3{static_cast<float>(x), height(rng), static_cast<float>(y)});
        }
    }
    mesh.SetPositions(positions, 0x152);
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const uint16_t i = static_cast<uint16_t>(y * side + x);
            const uint16_t right = static_cast<uint16_t>(i + 1), down = static_cast<uint16_t>(i + side);
            mesh.indices.insert(mesh.indices.end(), {i, down, right, right, down, static_cast<uint16_t>(down + 1)});
            const uint32_t id = static_cast<uint32_t>((x * 4) / side);
            mesh.materialIds.insert(mesh.materialIds.end(), {id, id});
        }
    }
    const uint32_t triangles = static_cast<uint32_t>(mesh.indices.size() / 3);
    for (uint32_t k = 0; k < 4; ++k) {
        mesh.ranges.push_back(QodWriterRange{k, k * triangles / 4, triangles / 4, 0, mesh.vertexCount});
    }
    const float s = static_cast<float>(side - 1);
    mesh.bounds = {s / 2, 1, s / 2, s, 0, 0, 0, s, 2, s};
    const int coarse = side / 4;
    for (int y = 0; y < coarse; ++y) {
        for (int x = 0; x < coarse; ++x) {
            mesh.collisionVertices.push_back(math::Vec3{x * 4.0f, 1, y * 4.0f});
        }
    }
    for (int y = 0; y + 1 < coarse; ++y) {
        for (int x = 0; x + 1 < coarse; ++x) {
            const uint16_t i = static_cast<uint16_t>(y * coarse + x);
            mesh.collisionIndices.insert(mesh.collisionIndices.end(),
                                         {i, static_cast<uint16_t>(i + coarse), static_cast<uint16_t>(i + 1)});
        }
    }
    mesh.materialFlag = 1;
    for (int k = 0; k < 4; ++k) {
        mesh.materials.push_back(
            QodWriterMaterial{0, 12, 0, 0, 0, {"ground" + std::to_string(k) + ".dds", "detail.dds"}});
    }
    return mesh;
}

struct Files {
    Files() {
        std::mt19937 rng(5);
        std::vector<QodWriterMesh> meshes;
        for (int i = 0; i < 4; ++i) {
            meshes.push_back(MakeGridMesh("part" + std::to_string(i), 100, rng));
        }
        modern = testsupport::WriteQod(0x303, "bench", meshes);
        legacy = testsupport::WriteQod(0x300, "bench", meshes);
        dir.Write("modern.qod", modern);
        dir.Write("legacy.qod", legacy);
        modernPath = dir / "modern.qod";
        legacyPath = dir / "legacy.qod";
    }

    testsupport::TempDir dir;
    std::vector<uint8_t> modern, legacy;
    std::string modernPath, legacyPath;
};

const Files& TheFiles() {
    static Files files;
    return files;
}

const std::vector<uint8_t>& BytesOf(int which) {
    return which == 0 ? TheFiles().modern : TheFiles().legacy;
}

void BM_QodParse(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = BytesOf(static_cast<int>(state.range(0)));
    std::string error;
    for (auto _ : state) {
        mesh::QodFile file;
        if (!mesh::ParseQod(bytes, file, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(file.meshes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_RawFileRead(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string& path = which == 0 ? TheFiles().modernPath : TheFiles().legacyPath;
    const size_t size = BytesOf(which).size();
    for (auto _ : state) {
        std::vector<uint8_t> buffer(size);
        FILE* f = std::fopen(path.c_str(), "rb");
        const size_t read = f != nullptr ? std::fread(buffer.data(), 1, size, f) : 0;
        if (f != nullptr) {
            std::fclose(f);
        }
        if (read != size) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void BM_RawCopy(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = BytesOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// Argument 0: version 3.03; 1: version 3.00.
BENCHMARK(BM_QodParse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawFileRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
