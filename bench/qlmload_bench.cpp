// QLM parsing against reading the same bytes without parsing. A map of 64 x 64 tiles (4.8 MB, every tile with a
// grid of its own) lies in a file in the page cache:
//   RawRead   reads the file into a buffer: what loading costs before any parsing;
//   Parse     checks and takes the bytes already in memory into a terrain map (ParseQlm);
//   Load      reads the file and parses it, then builds the height trees: the level map's load without textures.
// The goal is Parse at least half as fast as RawRead, in bytes per second.
//
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true on a shared machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/qlmwriter.h"
#include "support/tempdir.h"
#include "terrain/qlmfile.h"

namespace {

struct File {
    File() {
        testsupport::QlmWriterMap map = testsupport::QlmFromWords(64, 64, 64, 1, [](int i, int k) {
            return testsupport::QlmWord(static_cast<uint32_t>((i * 7 + k * 13) % 2048), 1 + i % 3, k % 4,
                                        static_cast<uint32_t>(i + k) % 8, static_cast<uint32_t>(i * k) % 256);
        });
        map.colourMap = "maps/colour";
        map.atlas = "maps/atlas";
        bytes = testsupport::WriteQlm(map);
        path = dir / "map.qlm";
        dir.Write("map.qlm", bytes);
    }

    testsupport::TempDir dir;
    std::vector<uint8_t> bytes;
    std::string path;
};

const File& TheFile() {
    static const File file;
    return file;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::fseek(f, 0, SEEK_END);
    out.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const bool ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    std::fclose(f);
    return ok;
}

void RawRead(benchmark::State& state) {
    const File& file = TheFile();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        if (!ReadFile(file.path, buffer))
            state.SkipWithError("cannot read the file");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
}
BENCHMARK(RawRead);

void Parse(benchmark::State& state) {
    const File& file = TheFile();
    std::string error;
    for (auto _ : state) {
        world::QlmFile map;
        if (!world::ParseQlm(file.bytes, map, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(map.map.gridBlock.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
}
BENCHMARK(Parse);

void Load(benchmark::State& state) {
    const File& file = TheFile();
    std::vector<uint8_t> buffer;
    std::string error;
    for (auto _ : state) {
        world::QlmFile map;
        if (!ReadFile(file.path, buffer) || !world::ParseQlm(buffer, map, error))
            state.SkipWithError("cannot load the file");
        map.map.BuildHeightQuadtrees();
        benchmark::DoNotOptimize(map.map.heightTrees.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
}
BENCHMARK(Load);

} // namespace
