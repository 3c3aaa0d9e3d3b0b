#pragma once
// The process-wide small-block allocator.
//
// Container nodes (the engine's lists, maps and sets) and some fixed-size collision records are small and come
// and go every frame, so they are carved from 16 pools with block sizes from 4 to 64 bytes, each reserved in full
// when the allocator is built and never grown. Taking or giving back a block is constant time, without a lock or
// a search; the price is that only the game thread may use it.
//
// A block in use carries no header, so the caller frees it with the byte count it asked for. When a pool has no
// free block left the request is served outside its budget and counted: from overflow chunks taken from the
// general heap, each as large as all before it, whose freed blocks are reused by the same pool. Once no overflow
// block of a pool is in use its chunks stay for the next burst while they are small (OverflowKeptBytes), and go
// back to the heap otherwise, so a passing peak leaves little behind. Free tells such blocks from pool
// blocks by the pool's address range, so a spent budget costs little speed and never correctness.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <new>
#include <set>
#include "core/services.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VARNO_POOL_POISONS 1
#endif

namespace core {

class CPoolAllocator {
public:
    static constexpr int PoolCount = 16;
    // Requests of this many bytes or more never come from the pools.
    static constexpr size_t PooledLimit = 64;
    // Overflow chunks of one pool up to this many bytes in all are kept while none of their blocks is in use.
    static constexpr size_t OverflowKeptBytes = 64 * 1024;

    struct PoolBudget {
        uint32_t blockSize;
        uint32_t blockCount;
    };
    // The budget of the whole engine: pool i serves blocks of 4 * (i + 1) bytes.
    static const std::array<PoolBudget, PoolCount> Budget;

    struct PoolStats {
        uint32_t blockSize;
        uint32_t blockCount;
        uint32_t freeBlocks;
        uint64_t heapFallbacks; // requests served by the general heap because the pool was empty
    };

    // Makes this instance the process-wide one (remembering the one before, which the destructor restores).
    CPoolAllocator();
    ~CPoolAllocator();
    CPoolAllocator(const CPoolAllocator&) = delete;
    CPoolAllocator& operator=(const CPoolAllocator&) = delete;

    // A block of at least `bytes` bytes (0 gets a 4-byte block).
    void* Allocate(size_t bytes) {
        if (bytes >= PooledLimit)
            return ::operator new(bytes);
        // The pool is found by arithmetic, which folds away for a container's constant node size.
        BlockPool& pool = pools_[PoolIndexFor(bytes)];
        void* block = pool.freeHead;
        if (block != nullptr) {
            Unpoison(block, pool.stride);
            pool.freeHead = ReadLink(block);
            return block;
        }
        block = pool.overflowHead;
        if (block == nullptr)
            return AllocateFallback(pool);
        Unpoison(block, pool.stride);
        pool.overflowHead = ReadLink(block);
        ++pool.heapFallbacks;
        ++pool.heapLive;
        return block;
    }

    // Returns a block; `bytes` must be the count it was allocated with. A null block is ignored.
    void Free(void* block, size_t bytes) {
        if (block == nullptr)
            return;
        if (bytes >= PooledLimit) {
            ::operator delete(block);
            return;
        }
        BlockPool& pool = pools_[PoolIndexFor(bytes)];
        auto* p = static_cast<std::byte*>(block);
        if (p >= pool.memory && p < pool.end) {
            WriteLink(block, pool.freeHead);
            pool.freeHead = block;
            Poison(block, pool.stride);
            return;
        }
        WriteLink(block, pool.overflowHead);
        pool.overflowHead = block;
        Poison(block, pool.stride);
        if (--pool.heapLive == 0 && size_t{pool.chunkBlocks} * pool.stride > OverflowKeptBytes)
            ReleaseOverflow(pool);
    }

    // Which pool serves a request of `bytes` (0..63).
    static int PoolIndexFor(size_t bytes) { return bytes == 0 ? 0 : static_cast<int>((bytes - 1) / 4); }

    // True when the block lies in one of the pools' areas.
    bool OwnsBlock(const void* block) const;

    PoolStats GetPoolStats(int pool) const;

private:
    struct BlockPool {
        std::byte* memory = nullptr;
        std::byte* end = nullptr;
        void* freeHead = nullptr;
        uint32_t blockSize = 0;
        uint32_t stride = 0; // at least a pointer, since a free block holds the link to the next
        uint32_t blockCount = 0;
        uint64_t heapFallbacks = 0;
        uint64_t heapLive = 0;      // overflow blocks in use
        void* overflowHead = nullptr; // free overflow blocks
        std::byte* overflowEnd = nullptr; // the newest chunk's untouched blocks run from overflowNext to here
        std::byte* overflowNext = nullptr;
        void* chunks = nullptr;     // the overflow chunks, newest first, linked through their headers
        uint32_t chunkBlocks = 0;   // blocks in all chunks
    };

    // A free block holds the next free block's address in its first bytes. Blocks of 12, 20, ... bytes are not
    // pointer-aligned, so the link is copied rather than dereferenced.
    static void* ReadLink(const void* block) {
        void* next;
        std::memcpy(&next, block, sizeof next);
        return next;
    }
    static void WriteLink(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

    // A request the pool's own blocks and its freed overflow blocks cannot serve: the next block of the newest
    // overflow chunk, or of a new one.
    void* AllocateFallback(BlockPool& pool);
    static void ReleaseOverflow(BlockPool& pool);
    // Under AddressSanitizer a free block is poisoned, so a use after free of a pooled node is caught like one of
    // the general heap; elsewhere these cost nothing on the allocation path.
    static void Poison([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes) {
#ifdef VARNO_POOL_POISONS
        ASAN_POISON_MEMORY_REGION(block, bytes);
#endif
    }
    static void Unpoison([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes) {
#ifdef VARNO_POOL_POISONS
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
    }

    std::array<BlockPool, PoolCount> pools_{};

    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<CPoolAllocator> attached_{poolAllocatorSlot, this};
};


// The allocator of the engine's node-based containers: requests below 64 bytes go to the pools, larger ones
// (and any made while no pool allocator exists) to the general heap.
template <class T> class PoolNodeAllocator {
public:
    using value_type = T;

    PoolNodeAllocator() noexcept : pool_(GetPoolAllocator()) {}
    template <class U> PoolNodeAllocator(const PoolNodeAllocator<U>& other) noexcept : pool_(other.pool_) {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        size_t bytes = n * sizeof(T);
        if (pool_ != nullptr && bytes < CPoolAllocator::PooledLimit && alignof(T) <= alignof(std::max_align_t))
            return static_cast<T*>(pool_->Allocate(bytes));
        return static_cast<T*>(::operator new(bytes));
    }

    void deallocate(T* p, size_t n) noexcept {
        size_t bytes = n * sizeof(T);
        if (pool_ != nullptr && bytes < CPoolAllocator::PooledLimit && alignof(T) <= alignof(std::max_align_t))
            pool_->Free(p, bytes);
        else
            ::operator delete(p);
    }

    template <class U> bool operator==(const PoolNodeAllocator<U>& other) const noexcept {
        return pool_ == other.pool_;
    }

private:
    template <class U> friend class PoolNodeAllocator;
    CPoolAllocator* pool_;
};

template <class T> using PoolList = std::list<T, PoolNodeAllocator<T>>;
template <class K, class V, class Less = std::less<K>>
using PoolMap = std::map<K, V, Less, PoolNodeAllocator<std::pair<const K, V>>>;
template <class K, class Less = std::less<K>> using PoolSet = std::set<K, Less, PoolNodeAllocator<K>>;

} // namespace core
