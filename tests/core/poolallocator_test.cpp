/*
 * Exercises an allocator that serves small requests from fixed pools of equal blocks and turns to
 * the heap when a pool is empty or the request is too large. Tests build their own instance,
 * allocate and free through it, and tell the two sources apart with OwnsBlock and the per-pool
 * statistics. Free is given the size that was asked for, as the blocks go back by size. An
 * instance also becomes the process-wide one while it lives, which is how the pool containers
 * reach it.
 */
#include "core/poolallocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

using core::CPoolAllocator;

namespace {

TEST(PoolAllocator, SizeTableMapsByteCountsToTheSmallestFittingPool) {
    // Sizes round up to a multiple of 4, and the index is that size / 4 - 1: 13 bytes become 16
    // and land in pool 3. Zero bytes share pool 0 with 1 to 4.
    struct Case {
        size_t bytes;
        int pool;
    } cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {8, 1}, {12, 2}, {13, 3}, {60, 14}, {61, 15}, {63, 15}};
    for (auto c : cases)
        EXPECT_EQ(CPoolAllocator::PoolIndexFor(c.bytes), c.pool) << c.bytes << " bytes";
}

TEST(PoolAllocator, BudgetMatchesTheEngineTotal) {
    size_t total = 0;
    for (int i = 0; i < CPoolAllocator::PoolCount; ++i) {
        EXPECT_EQ(CPoolAllocator::Budget[i].blockSize, 4u * (i + 1));
        total += size_t{CPoolAllocator::Budget[i].blockSize} * CPoolAllocator::Budget[i].blockCount;
    }
    EXPECT_EQ(total, 2131968u);
}

TEST(PoolAllocator, FreshPoolHandsOutAdjacentBlocksDownwards) {
    CPoolAllocator pools;
    auto* first = static_cast<char*>(pools.Allocate(12));
    auto* second = static_cast<char*>(pools.Allocate(12));
    // A difference of exactly 12 leaves no room for a header between neighbouring blocks.
    EXPECT_EQ(first - second, 12);
    EXPECT_TRUE(pools.OwnsBlock(first));
    pools.Free(second, 12);
    pools.Free(first, 12);
}

TEST(PoolAllocator, LastFreedBlockIsHandedOutFirst) {
    CPoolAllocator pools;
    void* a = pools.Allocate(24);
    void* b = pools.Allocate(24);
    pools.Free(a, 24);
    EXPECT_EQ(pools.Allocate(24), a);
    pools.Free(a, 24);
    pools.Free(b, 24);
}

TEST(PoolAllocator, SmallestRequestsShareThe4BytePoolAndNeverOverlap) {
    CPoolAllocator pools;
    std::vector<char*> blocks;
    for (size_t n = 0; n <= 4; ++n)
        blocks.push_back(static_cast<char*>(pools.Allocate(n)));
    // Every block holds 4 bytes that survive the neighbours' writes.
    for (size_t i = 0; i < blocks.size(); ++i)
        std::memset(blocks[i], static_cast<int>('a' + i), 4);
    // Checked after all the writes, so a block overlapping a later one would show the later
    // letter.
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(pools.OwnsBlock(blocks[i]));
        EXPECT_EQ(blocks[i][0], static_cast<char>('a' + i));
        EXPECT_EQ(blocks[i][3], static_cast<char>('a' + i));
    }
    // Five requests, the one for zero bytes included, each took a block of their own.
    EXPECT_EQ(pools.GetPoolStats(0).freeBlocks, 64u - 5u);
    for (size_t n = 0; n <= 4; ++n)
        pools.Free(blocks[n], n);
    EXPECT_EQ(pools.GetPoolStats(0).freeBlocks, 64u);
}

TEST(PoolAllocator, FreeOfNullChangesNothing) {
    CPoolAllocator pools;
    pools.Free(nullptr, 16);
    EXPECT_EQ(pools.GetPoolStats(3).freeBlocks, 4096u);
}

TEST(PoolAllocator, ExhaustedPoolFallsBackToTheHeapAndCountsIt) {
    CPoolAllocator pools;
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i)
        blocks.push_back(pools.Allocate(60));
    // 60 bytes map to pool 14, whose 64 blocks are now all out; the next request is the first to
    // fall back.
    EXPECT_EQ(pools.GetPoolStats(14).freeBlocks, 0u);
    void* extra = pools.Allocate(60);
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(pools.OwnsBlock(extra));
    std::memset(extra, 0x5a, 60);
    EXPECT_EQ(pools.GetPoolStats(14).heapFallbacks, 1u);
    pools.Free(extra, 60); // goes back to the heap, not into the pool's list
    EXPECT_EQ(pools.GetPoolStats(14).freeBlocks, 0u);
    for (void* b : blocks)
        pools.Free(b, 60);
    EXPECT_EQ(pools.GetPoolStats(14).freeBlocks, 64u);
}

TEST(PoolAllocator, BlocksBeyondTheBudgetNeverOverlapAndFreedOnesServeTheNextRequests) {
    CPoolAllocator pools;
    std::vector<char*> inPool, beyond;
    for (int i = 0; i < 64; ++i)
        inPool.push_back(static_cast<char*>(pools.Allocate(40)));
    // Enough to need several growth steps past the budget.
    for (int i = 0; i < 700; ++i) {
        beyond.push_back(static_cast<char*>(pools.Allocate(40)));
        ASSERT_FALSE(pools.OwnsBlock(beyond.back()));
        // The fill differs between blocks allocated close together, so an overlap would change the
        // first or last byte checked below.
        std::memset(beyond.back(), i % 251, 40);
    }
    for (int i = 0; i < 700; ++i)
        ASSERT_TRUE(beyond[i][0] == static_cast<char>(i % 251) && beyond[i][39] == static_cast<char>(i % 251)) << i;
    std::set<char*> freed;
    for (size_t i = 0; i < beyond.size(); i += 2) {
        pools.Free(beyond[i], 40);
        freed.insert(beyond[i]);
    }
    EXPECT_EQ(pools.GetPoolStats(9).freeBlocks, 0u); // they do not join the pool's own list
    // Compared as sets, because the order in which freed blocks return is not part of the check.
    std::set<char*> again;
    for (size_t i = 0; i < freed.size(); ++i)
        again.insert(static_cast<char*>(pools.Allocate(40)));
    EXPECT_EQ(again, freed);
    // The counter counts requests rather than new memory: the 350 served again from freed blocks
    // are added to the first 700.
    EXPECT_EQ(pools.GetPoolStats(9).heapFallbacks, 700u + 350u);
    for (char* b : again)
        pools.Free(b, 40);
    for (size_t i = 1; i < beyond.size(); i += 2)
        pools.Free(beyond[i], 40);
    // With every block beyond the budget back, a new one still works and the pool's own are intact.
    void* extra = pools.Allocate(40);
    // The 64 blocks in inPool are still held, so this request cannot come from the pool.
    EXPECT_FALSE(pools.OwnsBlock(extra));
    std::memset(extra, 0x33, 40);
    pools.Free(extra, 40);
    for (char* b : inPool)
        pools.Free(b, 40);
    EXPECT_EQ(pools.GetPoolStats(9).freeBlocks, 64u);
}

// 64 is the first size past the limit, although pool 15 has blocks of 64 bytes; 63 still maps to
// that pool.
TEST(PoolAllocator, RequestsOf64BytesOrMoreUseTheHeap) {
    CPoolAllocator pools;
    void* big = pools.Allocate(64);
    EXPECT_FALSE(pools.OwnsBlock(big));
    pools.Free(big, 64);
}

TEST(PoolAllocator, ProcessWideInstanceIsRestoredAfterANestedOne) {
    CPoolAllocator* outer = core::GetPoolAllocator();
    ASSERT_NE(outer, nullptr); // built before main
    {
        CPoolAllocator inner;
        EXPECT_EQ(core::GetPoolAllocator(), &inner);
    }
    EXPECT_EQ(core::GetPoolAllocator(), outer);
}

TEST(PoolNodeAllocator, ContainersTakeSmallNodesFromThePoolsAndLargeOnesFromTheHeap) {
    // Declared before the containers, so it is the current instance when they allocate and is
    // destroyed after them.
    CPoolAllocator pools;
    // The payload alone reaches the 64-byte limit, and a list node adds its links to that.
    struct Big {
        char bytes[64];
    };
    core::PoolList<int> small;
    core::PoolList<Big> large;
    small.push_back(7);
    large.push_back(Big{});
    EXPECT_TRUE(pools.OwnsBlock(&small.front()));
    EXPECT_FALSE(pools.OwnsBlock(&large.front()));

    // A map of ints has 40-byte nodes, whose pool holds 64: the rest come from the heap and still work.
    core::PoolMap<int, int> map;
    // Keys go in ascending order, one node each, so 0 to 63 use up the pool and 64 to 999 make the
    // 936 fallbacks expected below.
    for (int i = 0; i < 1000; ++i)
        map[i] = i * i;
    EXPECT_TRUE(pools.OwnsBlock(&map.at(0)));
    EXPECT_FALSE(pools.OwnsBlock(&map.at(999)));
    EXPECT_EQ(map.at(31), 961);
    EXPECT_EQ(map.at(999), 998001);
    EXPECT_EQ(pools.GetPoolStats(9).heapFallbacks, 1000u - 64u);
    map.clear();
    small.clear();
    large.clear();
}

} // namespace
