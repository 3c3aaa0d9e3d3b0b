#pragma once
// CSceneIndex: where the scene objects directly below a scene root stand, so that a search for the objects near a
// point (the AI's obstacle search, the nearest member of a container) visits the few near it instead of every child of
// the scene for every ship in every frame.
//
// The scene keeps one index of its own scene-object children (CScene::AddChild and RemoveChild; an object that dies
// leaves it), and each object's own moves keep its place up to date (CObj::Move, Rotate, ScaleAbout and every other
// change of its position). The objects stand in square cells of the x-z plane, CellSize a side, in a hash table; an
// object whose position is no number stands in no cell, as no distance to it is ever below anything, and one beyond
// the cells' reach (hundreds of billions of units out) in a list that every search visits whole. Each object has
// an order number that follows its place among the scene's children, so that a search can choose as a walk along the
// children would among objects at equal distances.
//
// A search visits the cells in rings around the centre, nearest first, and stops once no cell left could hold an
// object nearer than the best one found (or as near: an equal one may come first in the order), distances measured
// as the callers measure them, squared in floats from the float differences of the positions. Its work is bounded
// by a budget: a search that would visit more cells and objects than that gives up, and the caller walks what it
// would have walked without the index, so no search costs more than about twice that walk. Game thread only.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/base.h"
#include "math/types.h"
#include "math/vector.h"
#include "world/obj.h"

namespace world {

class CSceneIndex {
public:
    static constexpr float CellSize = 512.0f;

    CSceneIndex() = default;
    // Every object still in the index is let go.
    ~CSceneIndex();
    CSceneIndex(const CSceneIndex&) = delete;
    CSceneIndex& operator=(const CSceneIndex&) = delete;

    // The object joins after every other in the order; nothing when it is in this index already (an object another
    // index holds leaves that one first).
    void Add(CObj& object);
    void Remove(CObj& object);
    // The object's position changed.
    void Moved(CObj& object);
    // The order numbers follow the children's order again (after the list was rearranged in place).
    void Renumber(const core::CBase::ChildList& children);
    void Clear();

    size_t Size() const { return size_; }
    bool Holds(const CObj& object) const;
    // The object's place in the order: smaller for an earlier child.
    static uint64_t Order(const CObj& object);

    // How many objects have left the index; ForEachDepartureSince calls each(handle) for those that left since the
    // count was `since`, or is false, calling nothing, when more left since than are remembered.
    uint64_t Departures() const { return departures_; }
    template <class Each> bool ForEachDepartureSince(uint64_t since, Each each) const {
        if (departures_ - since > departed_.size())
            return false;
        for (uint64_t i = since; i < departures_; ++i)
            each(departed_[i % departed_.size()]);
        return true;
    }

    // What the searches cost so far: the objects they visited, and how many gave up.
    uint64_t Visited() const { return visited_; }
    uint64_t GaveUp() const { return gaveUp_; }

    // The search: calls visit(object) for the objects of the cells in rings around the centre, nearest rings first,
    // while a ring could hold an object whose squared distance is below `limit` and not above what visit returned
    // last (the squared distance of the best object so far; `limit` while there is none). True when it went as far
    // as that; false when it gave up after `budget` cells and objects, having visited a part.
    template <class Visit> bool Search(const math::Vec3& centre, float limit, size_t budget, Visit visit) const;

private:
    using Cell = std::vector<CObj*>;
    // Cells are numbered up to this on either side of the origin; an object farther out stands in far_, which
    // every search visits whole.
    static constexpr double Reach = 1073741824.0 * CellSize;
    static int32_t CellOf(float v) { return static_cast<int32_t>(std::floor(v / CellSize)); }
    static uint64_t Key(int64_t x, int64_t z) {
        return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(z);
    }
    // Takes the object out of its cell (or far_) / puts it into the one of its position.
    void Unplace(CObj& object);
    void Place(CObj& object);
    // The extent shrinks to the cells that hold objects.
    void FitExtent() const;

    std::unordered_map<uint64_t, Cell> cells_;
    Cell far_;
    Cell lost_; // objects whose position is no number: no search visits them

    size_t size_ = 0;
    uint64_t nextOrder_ = 1;
    // Every cell that holds an object lies within these (a search goes no farther); once a cell on the edge was
    // emptied they may be wider, until the next search fits them.
    mutable int64_t minX_ = 0, maxX_ = -1, minZ_ = 0, maxZ_ = -1;
    mutable bool extentWide_ = false;
    uint64_t departures_ = 0;
    mutable uint64_t visited_ = 0;
    mutable uint64_t gaveUp_ = 0;
    std::vector<uint32_t> departed_ = std::vector<uint32_t>(4096); // the last handles that left, the count modulo
};

template <class Visit>
bool CSceneIndex::Search(const math::Vec3& centre, float limit, size_t budget, Visit visit) const {
    if (size_ == 0 || !math::IsFinite(centre))
        return true; // nothing there, or a centre no distance from which is a number
    if (std::fabs(centre.x) >= Reach || std::fabs(centre.z) >= Reach) {
        ++gaveUp_;
        return false;
    }
    float bound = limit;
    size_t work = 0;
    const auto over = [&] {
        if (++work <= budget)
            return false;
        ++gaveUp_;
        return true;
    };
    for (CObj* o : far_) {
        if (over())
            return false;
        ++visited_;
        bound = visit(*o);
    }
    if (extentWide_)
        FitExtent();
    if (maxX_ < minX_)
        return true;
    const int64_t cx = CellOf(centre.x), cz = CellOf(centre.z);
    const double s = CellSize;
    // The first ring that reaches a cell that holds an object.
    const int64_t first = std::max({int64_t{0}, minX_ - cx, cx - maxX_, minZ_ - cz, cz - maxZ_});
    for (int64_t r = first;; ++r) {
        if (over())
            return false;
        if (r > 0) {
            // The rings so far covered every cell that holds an object.
            if (cx - (r - 1) <= minX_ && cx + (r - 1) >= maxX_ && cz - (r - 1) <= minZ_ && cz + (r - 1) >= maxZ_)
                return true;
            // Nothing in this ring or beyond is nearer than the edge of the square of the rings so far. The callers
            // measure in floats: an object out there differs from the centre by at least the edge along one axis,
            // and as rounding keeps that order, its squared distance in floats is at least the edge's, squared in
            // floats too (which may lie below the exact square, as the object's own may).
            const double edge = std::min(
                std::min(centre.x - static_cast<double>(cx - r + 1) * s, static_cast<double>(cx + r) * s - centre.x),
                std::min(centre.z - static_cast<double>(cz - r + 1) * s, static_cast<double>(cz + r) * s - centre.z));
            const float e = edge > 0 ? static_cast<float>(edge) : 0.0f;
            const float d2 = e * e;
            if (d2 >= limit || d2 > bound)
                return true;
        }
        const auto cell = [&](int64_t x, int64_t z) {
            if (x < minX_ || x > maxX_ || z < minZ_ || z > maxZ_)
                return true;
            if (over())
                return false;
            auto it = cells_.find(Key(x, z));
            if (it == cells_.end())
                return true;
            for (CObj* o : it->second) {
                if (over())
                    return false;
                ++visited_;
                bound = visit(*o);
            }
            return true;
        };
        if (r == 0) {
            if (!cell(cx, cz))
                return false;
            continue;
        }
        for (int64_t z : {cz - r, cz + r}) {
            if (z < minZ_ || z > maxZ_)
                continue;
            for (int64_t x = std::max(cx - r, minX_); x <= std::min(cx + r, maxX_); ++x)
                if (!cell(x, z))
                    return false;
        }
        for (int64_t x : {cx - r, cx + r}) {
            if (x < minX_ || x > maxX_)
                continue;
            for (int64_t z = std::max(cz - r + 1, minZ_); z <= std::min(cz + r - 1, maxZ_); ++z)
                if (!cell(x, z))
                    return false;
        }
    }
}

} // namespace world
