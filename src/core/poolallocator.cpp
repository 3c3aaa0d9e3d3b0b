#include "core/poolallocator.h"

#include "core/staticorder.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VARNO_ASAN 1
#endif

namespace core {
namespace {
}

const std::array<CPoolAllocator::PoolBudget, CPoolAllocator::PoolCount> CPoolAllocator::Budget = {{
    {4, 64},
    {8, 64},
    {12, 65536},
    {16, 4096},
    {20, 2048},
    {24, 5120},
    {28, 4096},
    {32, 4096},
    {36, 64},
    {40, 64},
    {44, 64},
    {48, 16384},
    {52, 1024},
    {56, 256},
    {60, 64},
    {64, 64},
}};

CPoolAllocator::CPoolAllocator() {
    for (int i = 0; i < PoolCount; ++i) {
        BlockPool& pool = pools_[i];
        pool.blockSize = Budget[i].blockSize;
        pool.blockCount = Budget[i].blockCount;
        pool.stride = pool.blockSize < sizeof(void*) ? static_cast<uint32_t>(sizeof(void*)) : pool.blockSize;
        size_t bytes = static_cast<size_t>(pool.stride) * pool.blockCount;
        pool.memory = new std::byte[bytes];
        pool.end = pool.memory + bytes;
        // Linked in ascending order, so the head is the highest block and allocation runs downwards.
        for (uint32_t k = 0; k < pool.blockCount; ++k) {
            void* block = pool.memory + static_cast<size_t>(k) * pool.stride;
            WriteLink(block, pool.freeHead);
            pool.freeHead = block;
        }
        Poison(pool.memory, bytes);
    }
    for (size_t n = 0; n < PooledLimit; ++n)
        sizeTable_[n] = &pools_[PoolIndexFor(n)];
}

CPoolAllocator::~CPoolAllocator() {
    for (BlockPool& pool : pools_) {
        Unpoison(pool.memory, static_cast<size_t>(pool.end - pool.memory));
        delete[] pool.memory;
        pool = BlockPool{};
    }
}

void* CPoolAllocator::AllocateFallback(BlockPool& pool) {
    ++pool.heapFallbacks;
    ++pool.heapLive;
    return ::operator new(pool.blockSize);
}

void CPoolAllocator::FreeFallback(BlockPool& pool, void* block) {
    --pool.heapLive;
    ::operator delete(block);
}

bool CPoolAllocator::OwnsBlock(const void* block) const {
    auto* p = static_cast<const std::byte*>(block);
    for (const BlockPool& pool : pools_)
        if (p >= pool.memory && p < pool.end)
            return true;
    return false;
}

CPoolAllocator::PoolStats CPoolAllocator::GetPoolStats(int index) const {
    const BlockPool& pool = pools_[index];
    PoolStats stats{pool.blockSize, pool.blockCount, 0, pool.heapFallbacks};
    for (void* b = pool.freeHead; b != nullptr;) {
        ++stats.freeBlocks;
        Unpoison(b, sizeof(void*));
        void* next = ReadLink(b);
        Poison(b, sizeof(void*));
        b = next;
    }
    return stats;
}

// Under AddressSanitizer a free block is poisoned, so a use after free of a pooled node is caught like one of
// the general heap.
void CPoolAllocator::Poison([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes) {
#ifdef VARNO_ASAN
    ASAN_POISON_MEMORY_REGION(block, bytes);
#endif
}

void CPoolAllocator::Unpoison([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes) {
#ifdef VARNO_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
}


namespace {
__attribute__((init_priority(VARNO_INIT_PRIORITY_POOLS))) CPoolAllocator theAllocator;
}

} // namespace core
