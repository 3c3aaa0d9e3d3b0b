#include "mesh/attributetable.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/common/bytereader.h"

namespace mesh {

namespace {

// The triangles and ids the sort reads: the engine's own arrays, or a file's little-endian bytes at any alignment
// (read in place, so the file's triangles are copied once, straight to where they belong).
struct NativeTriangleList {
    const uint16_t* indices;
    uint16_t operator[](size_t k) const { return indices[k]; }
};

struct StoredTriangleList {
    const uint8_t* bytes;
    uint16_t operator[](size_t k) const {
        if constexpr (std::endian::native == std::endian::little) {
            uint16_t index;
            std::memcpy(&index, bytes + 2 * k, sizeof index);
            return index;
        } else {
            return platform::LoadLittle<uint16_t>(bytes + 2 * k);
        }
    }
};

struct NativeMaterialIds {
    const uint32_t* ids;
    uint32_t operator[](size_t i) const { return ids[i]; }
    const uint8_t* StoredBytes() const { return reinterpret_cast<const uint8_t*>(ids); }
};

struct StoredMaterialIds {
    const uint8_t* bytes;
    uint32_t operator[](size_t i) const {
        if constexpr (std::endian::native == std::endian::little) {
            uint32_t id;
            std::memcpy(&id, bytes + 4 * i, sizeof id);
            return id;
        } else {
            return platform::LoadLittle<uint32_t>(bytes + 4 * i);
        }
    }
    const uint8_t* StoredBytes() const { return bytes; }
};

typedef uint32_t FourIds __attribute__((vector_size(16)));

// One past the last triangle of the run of equal ids that starts at triangle i.
template <class Ids> size_t EndOfIdRun(const Ids& ids, size_t i, size_t n) {
    // A material's triangles mostly come in long runs: sixteen ids at a time are compared with the first as stored
    // (equal values are equal bytes) before the exact end is found.
    const uint8_t* stored = ids.StoredBytes();
    uint32_t first;
    std::memcpy(&first, stored + 4 * i, sizeof first);
    const FourIds pattern = {first, first, first, first};
    size_t end = i + 1;
    while (n - end >= 16) {
        FourIds block[4];
        std::memcpy(block, stored + 4 * end, sizeof block);
        const FourIds differ =
            (block[0] ^ pattern) | (block[1] ^ pattern) | (block[2] ^ pattern) | (block[3] ^ pattern);
        if ((differ[0] | differ[1] | differ[2] | differ[3]) != 0) {
            break;
        }
        end += 16;
    }
    const uint32_t id = ids[i];
    while (end < n && ids[end] == id) {
        ++end;
    }
    return end;
}

// A run of triangles with one id, in file order.
struct IdRun {
    uint32_t id;
    uint32_t first;
    uint32_t end;
};

// Where each id's group is kept. Ids up to a little more than the triangle count (the usual case: materials are
// numbered from 0) index a table directly; larger ones, which a file may hold, are looked up among the distinct
// ids, so the table never outgrows the triangles.
class AttributeGroupIndex {
public:
    static constexpr size_t kDirectSlack = 256;

    AttributeGroupIndex(const std::vector<IdRun>& runs, uint32_t highest, size_t n) {
        if (highest < n + kDirectSlack) {
            count_ = static_cast<size_t>(highest) + 1;
            return;
        }
        direct_ = false;
        distinct_.reserve(runs.size());
        for (const IdRun& run : runs) {
            distinct_.push_back(run.id);
        }
        std::sort(distinct_.begin(), distinct_.end());
        distinct_.erase(std::unique(distinct_.begin(), distinct_.end()), distinct_.end());
        count_ = distinct_.size();
    }

    size_t Count() const { return count_; }
    size_t Slot(uint32_t id) const {
        return direct_
                   ? id
                   : static_cast<size_t>(std::lower_bound(distinct_.begin(), distinct_.end(), id) - distinct_.begin());
    }
    uint32_t Id(size_t slot) const { return direct_ ? static_cast<uint32_t>(slot) : distinct_[slot]; }

private:
    bool direct_ = true;
    size_t count_ = 0;
    std::vector<uint32_t> distinct_;
};

// The order-keeping map between unsigned and signed 16-bit numbers, and back.
inline int16_t OffsetIndex(uint16_t index) {
    return static_cast<int16_t>(index ^ 0x8000u);
}
inline uint16_t OffsetIndex(int16_t offset) {
    return static_cast<uint16_t>(static_cast<uint16_t>(offset) ^ 0x8000u);
}

struct AttributeGroup {
    uint32_t triangles = 0;
    uint32_t next = 0; // where the group's next triangle goes
    uint16_t lowest = UINT16_MAX;
    uint16_t highest = 0;
};

// A stable counting sort by id: the ids are read once to find their runs, then each run of triangles is copied to
// the next free places of its id, gathering the id's vertex span on the way. n > 0; out has room for 3n indices.
template <class Triangles, class Ids>
std::vector<AttributeRange> SortTrianglesById(const Triangles& triangles, const Ids& ids, size_t n, uint16_t* out) {
    std::vector<IdRun> runs;
    uint32_t highestId = 0;
    for (size_t i = 0; i < n;) {
        const size_t end = EndOfIdRun(ids, i, n);
        const uint32_t id = ids[i];
        runs.push_back(IdRun{id, static_cast<uint32_t>(i), static_cast<uint32_t>(end)});
        highestId = std::max(highestId, id);
        i = end;
    }
    const AttributeGroupIndex index(runs, highestId, n);
    std::vector<AttributeGroup> groups(index.Count());
    for (IdRun& run : runs) {
        // From here on a run carries its group's slot in place of the id.
        run.id = static_cast<uint32_t>(index.Slot(run.id));
        groups[run.id].triangles += run.end - run.first;
    }
    uint32_t first = 0;
    size_t present = 0;
    for (AttributeGroup& group : groups) {
        group.next = first;
        first += group.triangles;
        present += group.triangles != 0 ? 1 : 0;
    }

    for (const IdRun& run : runs) {
        AttributeGroup& group = groups[run.id];
        uint16_t* to = out + 3 * static_cast<size_t>(group.next);
        const size_t length = run.end - run.first;
        const size_t from = 3 * static_cast<size_t>(run.first);
        // Compared as signed numbers offset by half the range, for which every vector unit has a min and max.
        int16_t lowest = OffsetIndex(group.lowest);
        int16_t highest = OffsetIndex(group.highest);
        for (size_t k = 0; k < 3 * length; ++k) {
            const uint16_t vertex = triangles[from + k];
            to[k] = vertex;
            const int16_t offset = OffsetIndex(vertex);
            lowest = std::min(lowest, offset);
            highest = std::max(highest, offset);
        }
        group.lowest = OffsetIndex(lowest);
        group.highest = OffsetIndex(highest);
        group.next += static_cast<uint32_t>(length);
    }

    std::vector<AttributeRange> ranges;
    ranges.reserve(present);
    for (size_t slot = 0; slot < groups.size(); ++slot) {
        const AttributeGroup& group = groups[slot];
        if (group.triangles != 0) {
            ranges.push_back(AttributeRange{index.Id(slot), group.next - group.triangles, group.triangles, group.lowest,
                                            static_cast<uint32_t>(group.highest - group.lowest) + 1});
        }
    }
    return ranges;
}

} // namespace

std::vector<AttributeRange> SortByAttribute(std::span<uint16_t> indices, std::span<const uint32_t> ids) {
    const size_t n = ids.size();
    if (n == 0 || indices.size() < 3 * n) {
        return {};
    }
    const std::vector<uint16_t> original(indices.begin(), indices.begin() + static_cast<ptrdiff_t>(3 * n));
    return SortTrianglesById(NativeTriangleList{original.data()}, NativeMaterialIds{ids.data()}, n, indices.data());
}

bool SortStoredByAttribute(std::span<const uint8_t> storedIndices, std::span<const uint8_t> storedIds,
                           uint32_t vertexLimit, std::vector<uint16_t>& sorted, std::vector<AttributeRange>& ranges) {
    sorted.clear();
    ranges.clear();
    const size_t n = storedIds.size() / 4;
    if (storedIds.size() % 4 != 0 || storedIndices.size() != 6 * n) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    sorted.resize(3 * n);
    ranges = SortTrianglesById(StoredTriangleList{storedIndices.data()}, StoredMaterialIds{storedIds.data()}, n,
                               sorted.data());
    for (const AttributeRange& range : ranges) {
        if (range.firstVertex + range.vertexCount > vertexLimit) {
            sorted.clear();
            ranges.clear();
            return false;
        }
    }
    return true;
}

} // namespace mesh
