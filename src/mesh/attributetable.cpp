#include "mesh/attributetable.h"

#include <algorithm>
#include <numeric>

namespace mesh {

namespace {

// The ids present, ascending, each with its number of triangles. A mesh has a handful of materials, so the ids
// are gathered in a small sorted list, trying the previous triangle's id first; a file with many distinct ids
// (which could make the list's insertions quadratic) has its ids sorted instead.
struct IdGroups {
    static constexpr size_t kSmallList = 64;

    std::vector<uint32_t> ids;
    std::vector<uint32_t> counts;

    size_t Find(uint32_t id) const {
        return static_cast<size_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    }

    explicit IdGroups(std::span<const uint32_t> all) {
        size_t last = 0;
        for (const uint32_t id : all) {
            if (ids.empty() || ids[last] != id) {
                last = Find(id);
                if (last == ids.size() || ids[last] != id) {
                    if (ids.size() == kSmallList) {
                        FromSorted(all);
                        return;
                    }
                    ids.insert(ids.begin() + static_cast<ptrdiff_t>(last), id);
                    counts.insert(counts.begin() + static_cast<ptrdiff_t>(last), 0);
                }
            }
            ++counts[last];
        }
    }

    void FromSorted(std::span<const uint32_t> all) {
        std::vector<uint32_t> sorted(all.begin(), all.end());
        std::sort(sorted.begin(), sorted.end());
        ids.clear();
        counts.clear();
        for (const uint32_t id : sorted) {
            if (ids.empty() || ids.back() != id) {
                ids.push_back(id);
                counts.push_back(0);
            }
            ++counts.back();
        }
    }
};

} // namespace

std::vector<AttributeRange> SortByAttribute(std::span<uint16_t> indices, std::span<const uint32_t> ids) {
    const size_t n = ids.size();
    std::vector<AttributeRange> ranges;
    if (n == 0 || indices.size() < 3 * n) {
        return ranges;
    }
    const IdGroups groups(ids);

    // A stable counting sort: each run of triangles with one id goes to the next free places of that id. The
    // vertex span of each id is gathered on the way.
    const size_t groupCount = groups.ids.size();
    std::vector<uint16_t> lo(groupCount, UINT16_MAX);
    std::vector<uint16_t> hi(groupCount, 0);
    const bool move = groupCount > 1 && !std::is_sorted(ids.begin(), ids.end());
    std::vector<uint32_t> next(groupCount);
    std::exclusive_scan(groups.counts.begin(), groups.counts.end(), next.begin(), 0u);
    const std::vector<uint16_t> original =
        move ? std::vector<uint16_t>(indices.begin(), indices.begin() + 3 * n) : std::vector<uint16_t>();
    size_t i = 0;
    while (i < n) {
        const size_t group = groups.Find(ids[i]);
        size_t end = i + 1;
        while (end < n && ids[end] == ids[i]) {
            ++end;
        }
        const uint16_t* run = (move ? original.data() : indices.data()) + 3 * i;
        const size_t length = 3 * (end - i);
        uint16_t least = lo[group];
        uint16_t most = hi[group];
        for (size_t k = 0; k < length; ++k) {
            least = std::min(least, run[k]);
            most = std::max(most, run[k]);
        }
        lo[group] = least;
        hi[group] = most;
        if (move) {
            std::copy_n(run, length, indices.begin() + 3 * static_cast<size_t>(next[group]));
        }
        next[group] += static_cast<uint32_t>(end - i);
        i = end;
    }

    uint32_t first = 0;
    for (size_t g = 0; g < groupCount; ++g) {
        ranges.push_back(
            AttributeRange{groups.ids[g], first, groups.counts[g], lo[g], static_cast<uint32_t>(hi[g] - lo[g]) + 1});
        first += groups.counts[g];
    }
    return ranges;
}

} // namespace mesh
