#include "core/poolallocator.h"

#include "core/staticorder.h"

namespace core {
namespace {
// An overflow chunk starts with the link to the next one and its size in bytes; its blocks follow at a fully
// aligned offset.
constexpr size_t OverflowChunkHeader = alignof(std::max_align_t);
static_assert(OverflowChunkHeader >= sizeof(void*) + sizeof(size_t));
constexpr uint32_t FirstOverflowChunkBlocks = 64;
} // namespace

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
}

CPoolAllocator::~CPoolAllocator() {
    for (BlockPool& pool : pools_) {
        ReleaseOverflow(pool);
        Unpoison(pool.memory, static_cast<size_t>(pool.end - pool.memory));
        delete[] pool.memory;
        pool = BlockPool{};
    }
}

void* CPoolAllocator::AllocateFallback(BlockPool& pool) {
    if (pool.overflowNext == pool.overflowEnd) {
        // Each chunk doubles what the pool holds beyond its budget, so a working set that keeps growing costs a
        // logarithmic number of heap requests.
        uint32_t blocks = pool.chunkBlocks == 0 ? FirstOverflowChunkBlocks : pool.chunkBlocks;
        size_t bytes = static_cast<size_t>(pool.stride) * blocks;
        auto* chunk = static_cast<std::byte*>(::operator new(OverflowChunkHeader + bytes));
        WriteLink(chunk, pool.chunks);
        std::memcpy(chunk + sizeof(void*), &bytes, sizeof bytes);
        pool.chunks = chunk;
        pool.chunkBlocks += blocks;
        pool.overflowNext = chunk + OverflowChunkHeader;
        pool.overflowEnd = pool.overflowNext + bytes;
        Poison(pool.overflowNext, bytes);
    }
    void* block = pool.overflowNext;
    pool.overflowNext += pool.stride;
    Unpoison(block, pool.stride);
    ++pool.heapFallbacks;
    ++pool.heapLive;
    return block;
}

// Every overflow block is free: the chunks go back to the heap.
void CPoolAllocator::ReleaseOverflow(BlockPool& pool) {
    for (void* chunk = pool.chunks; chunk != nullptr;) {
        void* next = ReadLink(chunk);
        size_t bytes;
        std::memcpy(&bytes, static_cast<std::byte*>(chunk) + sizeof(void*), sizeof bytes);
        Unpoison(static_cast<std::byte*>(chunk) + OverflowChunkHeader, bytes);
        ::operator delete(chunk);
        chunk = next;
    }
    pool.overflowHead = nullptr;
    pool.overflowNext = pool.overflowEnd = nullptr;
    pool.chunks = nullptr;
    pool.chunkBlocks = 0;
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

namespace {
__attribute__((init_priority(VARNO_INIT_PRIORITY_POOLS))) CPoolAllocator theAllocator;
}

} // namespace core
