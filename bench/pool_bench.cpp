// The pool allocator against glibc's malloc/free in the way the engine's lists and maps use memory: node
// sizes of 4..64 bytes, a working set that grows and shrinks, frees in a different order than allocations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <list>
#include <map>
#include <vector>

#include "core/poolallocator.h"

namespace {

// A fixed mix of node sizes (list nodes of pointers and ints, map nodes of small keys) and a free order that
// interleaves old and new blocks.
struct Pattern {
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> freeOrder;
    Pattern() {
        const uint32_t mix[] = {24, 24, 24, 40, 48, 12, 32, 24, 56, 16, 48, 24, 28, 20, 40, 24};
        for (int i = 0; i < 512; ++i)
            sizes.push_back(mix[(i * 7) % 16]);
        for (uint32_t i = 0; i < sizes.size(); ++i)
            freeOrder.push_back((i * 193) % static_cast<uint32_t>(sizes.size()));
    }
};

const Pattern& ThePattern() {
    static Pattern p;
    return p;
}

void BM_Pool_AllocFree(benchmark::State& state) {
    core::CPoolAllocator pools;
    const Pattern& p = ThePattern();
    std::vector<void*> blocks(p.sizes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < p.sizes.size(); ++i)
            blocks[i] = pools.Allocate(p.sizes[i]);
        benchmark::ClobberMemory();
        for (uint32_t i : p.freeOrder)
            pools.Free(blocks[i], p.sizes[i]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.sizes.size()));
}
BENCHMARK(BM_Pool_AllocFree);

void BM_Malloc_AllocFree(benchmark::State& state) {
    const Pattern& p = ThePattern();
    std::vector<void*> blocks(p.sizes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < p.sizes.size(); ++i)
            blocks[i] = std::malloc(p.sizes[i]);
        benchmark::ClobberMemory();
        for (uint32_t i : p.freeOrder)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.sizes.size()));
}
BENCHMARK(BM_Malloc_AllocFree);

// The same through containers: a list and a map filled and emptied, as the kernel's tables are.
template <class List, class Map> void ContainerChurn(benchmark::State& state) {
    for (auto _ : state) {
        List list;
        Map map;
        for (int i = 0; i < 256; ++i) {
            list.push_back(i);
            map.emplace(i * 31 % 257, i);
        }
        for (int i = 0; i < 256; i += 2)
            map.erase(i * 31 % 257);
        benchmark::DoNotOptimize(list.size() + map.size());
    }
    state.SetItemsProcessed(state.iterations() * 512);
}

void BM_Pool_Containers(benchmark::State& state) {
    core::CPoolAllocator pools;
    ContainerChurn<core::PoolList<int>, core::PoolMap<int, int>>(state);
}
BENCHMARK(BM_Pool_Containers);

void BM_Malloc_Containers(benchmark::State& state) {
    ContainerChurn<std::list<int>, std::map<int, int>>(state);
}
BENCHMARK(BM_Malloc_Containers);

} // namespace
