#include "mesh/attributetable.h"

#include <algorithm>
#include <numeric>

namespace mesh {

std::vector<AttributeRange> SortByAttribute(std::span<uint16_t> indices, std::span<const uint32_t> ids) {
    const size_t n = ids.size();
    std::vector<AttributeRange> ranges;
    if (n == 0 || indices.size() < 3 * n) {
        return ranges;
    }
    const bool sorted = std::is_sorted(ids.begin(), ids.end());
    std::vector<uint32_t> order;
    if (!sorted) {
        order.resize(n);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return ids[a] < ids[b]; });
        const std::vector<uint16_t> original(indices.begin(), indices.begin() + 3 * n);
        for (size_t i = 0; i < n; ++i) {
            std::copy_n(original.begin() + 3 * static_cast<size_t>(order[i]), 3, indices.begin() + 3 * i);
        }
    }
    auto idAt = [&](size_t i) { return sorted ? ids[i] : ids[order[i]]; };

    size_t i = 0;
    while (i < n) {
        const uint32_t id = idAt(i);
        size_t end = i;
        uint16_t lo = UINT16_MAX;
        uint16_t hi = 0;
        while (end < n && idAt(end) == id) {
            for (size_t k = 0; k < 3; ++k) {
                lo = std::min(lo, indices[3 * end + k]);
                hi = std::max(hi, indices[3 * end + k]);
            }
            ++end;
        }
        ranges.push_back(AttributeRange{id, static_cast<uint32_t>(i), static_cast<uint32_t>(end - i), lo,
                                        static_cast<uint32_t>(hi - lo) + 1});
        i = end;
    }
    return ranges;
}

} // namespace mesh
