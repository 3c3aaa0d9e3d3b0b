/*
 * Checks SortByAttribute, which groups triangles by material id and returns one range for each id,
 * against a plain stable sort. Reference reorders one copy of the indices and builds the ranges a
 * triangle at a time; SortByAttribute works on another copy, and both indices and ranges must
 * agree. The other tests use a sorted and a fully reversed id list whose results are written out
 * by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "mesh/attributetable.h"

namespace {

// The ranges and order a plain stable sort gives.
std::vector<mesh::AttributeRange> Reference(std::vector<uint16_t>& indices, const std::vector<uint32_t>& ids) {
    std::vector<size_t> order(ids.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ids[a] < ids[b]; });
    // The triangles are written back over indices, so they must be read from a copy; otherwise a
    // triangle not yet moved could already be overwritten.
    const std::vector<uint16_t> original = indices;
    std::vector<mesh::AttributeRange> ranges;
    for (size_t i = 0; i < order.size(); ++i) {
        std::copy_n(original.begin() + 3 * order[i], 3, indices.begin() + 3 * i);
        const uint32_t id = ids[order[i]];
        if (ranges.empty() || ranges.back().materialId != id) {
            // 0xFFFF is the largest 16-bit index, so the first triangle's lowest vertex takes its
            // place.
            ranges.push_back(mesh::AttributeRange{id, static_cast<uint32_t>(i), 0, 0xFFFF, 0});
        }
        mesh::AttributeRange& r = ranges.back();
        ++r.triangleCount;
        const auto [lo, hi] = std::minmax({indices[3 * i], indices[3 * i + 1], indices[3 * i + 2]});
        // The last vertex so far has to be worked out before firstVertex changes. With vertices 5
        // to 7 in the range, a triangle 1, 2, 3 gives last 7, first 1 and count 7.
        const uint32_t last = r.vertexCount == 0 ? lo : r.firstVertex + r.vertexCount - 1;
        r.firstVertex = std::min<uint32_t>(r.firstVertex, lo);
        r.vertexCount = std::max<uint32_t>(last, hi) - r.firstVertex + 1;
    }
    return ranges;
}

TEST(SortByAttribute, MatchesAStableSortWhateverTheIds) {
    std::mt19937 rng(3);
    for (const uint32_t distinct : {1u, 2u, 5u, 400u, 0xFFFFFFFFu}) {
        for (const bool runs : {false, true}) {
            SCOPED_TRACE(distinct);
            std::uniform_int_distribution<uint32_t> id(0, distinct - 1);
            std::uniform_int_distribution<int> vertex(0, 2000);
            std::vector<uint32_t> ids(3000);
            for (size_t i = 0; i < ids.size(); ++i) {
                // With runs, a new id is drawn only at every twentieth triangle, 150 draws for
                // 3000 triangles.
                ids[i] = runs && i > 0 && i % 20 != 0 ? ids[i - 1] : id(rng);
            }
            std::vector<uint16_t> indices(3 * ids.size());
            for (uint16_t& index : indices) {
                index = static_cast<uint16_t>(vertex(rng));
            }
            std::vector<uint16_t> expected = indices;
            const std::vector<mesh::AttributeRange> expectedRanges = Reference(expected, ids);
            const std::vector<mesh::AttributeRange> ranges = mesh::SortByAttribute(indices, ids);
            EXPECT_EQ(indices, expected);
            EXPECT_EQ(ranges, expectedRanges);
        }
    }
}

TEST(SortByAttribute, SortedIdsLeaveTheTrianglesInPlace) {
    std::vector<uint16_t> indices = {5, 6, 7, 1, 2, 3, 9, 8, 7};
    const std::vector<uint32_t> ids = {1, 1, 7};
    const std::vector<uint16_t> before = indices;
    const std::vector<mesh::AttributeRange> ranges = mesh::SortByAttribute(indices, ids);
    EXPECT_EQ(indices, before);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (mesh::AttributeRange{1, 0, 2, 1, 7}));
    EXPECT_EQ(ranges[1], (mesh::AttributeRange{7, 2, 1, 7, 3}));
}

// Every triangle its own material, in falling order: the most groups a file can ask for.
TEST(SortByAttribute, HandlesAsManyIdsAsTriangles) {
    const size_t n = 65535;
    std::vector<uint32_t> ids(n);
    std::vector<uint16_t> indices(3 * n);
    for (size_t i = 0; i < n; ++i) {
        ids[i] = static_cast<uint32_t>(n - i);
        // All corners of triangle i are vertex i, so an index shows which triangle was moved
        // there. The lowest id, 1, belongs to the last triangle, 65534, which must come first.
        indices[3 * i] = indices[3 * i + 1] = indices[3 * i + 2] = static_cast<uint16_t>(i);
    }
    const std::vector<mesh::AttributeRange> ranges = mesh::SortByAttribute(indices, ids);
    ASSERT_EQ(ranges.size(), n);
    EXPECT_EQ(ranges[0], (mesh::AttributeRange{1, 0, 1, static_cast<uint32_t>(n - 1), 1}));
    EXPECT_EQ(indices[0], n - 1);
    EXPECT_EQ(indices[3 * n - 1], 0);
}

} // namespace
