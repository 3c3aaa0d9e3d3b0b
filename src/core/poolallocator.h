#pragma once
// The process-wide small-block allocator.
//
// Container nodes (the engine's lists, maps and sets) and some fixed-size collision records are small and come
// and go every frame, so they are carved from 16 pools with block sizes from 4 to 64 bytes, each reserved in full
// when the allocator is built and never grown. Taking or giving back a block is constant time, without a lock or
// a search; the price is that only the game thread may use it.
//
// A block in use carries no header, so the caller frees it with the byte count it asked for. When a pool has no
// free block left the request is served by the general heap and counted; Free tells such blocks from pool
// blocks by the pool's address range, so a spent budget costs speed, never correctness.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <new>
#include <set>
#include "core/services.h"

namespace core {

class CPoolAllocator {
public:
    static constexpr int PoolCount = 16;
    // Requests of this many bytes or more never come from the pools.
    static constexpr size_t PooledLimit = 64;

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
        BlockPool& pool = *sizeTable_[bytes];
        void* block = pool.freeHead;
        if (block == nullptr)
            return AllocateFallback(pool);
        Unpoison(block, pool.stride);
        pool.freeHead = ReadLink(block);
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
        BlockPool& pool = *sizeTable_[bytes];
        auto* p = static_cast<std::byte*>(block);
        if (p < pool.memory || p >= pool.end) {
            FreeFallback(pool, block);
            return;
        }
        WriteLink(block, pool.freeHead);
        pool.freeHead = block;
        Poison(block, pool.stride);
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
        uint64_t heapLive = 0;
    };

    // A free block holds the next free block's address in its first bytes. Blocks of 12, 20, ... bytes are not
    // pointer-aligned, so the link is copied rather than dereferenced.
    static void* ReadLink(const void* block) {
        void* next;
        std::memcpy(&next, block, sizeof next);
        return next;
    }
    static void WriteLink(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

    void* AllocateFallback(BlockPool& pool);
    void FreeFallback(BlockPool& pool, void* block);
    static void Poison(void* block, size_t bytes);
    static void Unpoison(void* block, size_t bytes);

    std::array<BlockPool, PoolCount> pools_{};
    std::array<BlockPool*, PooledLimit> sizeTable_{};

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
