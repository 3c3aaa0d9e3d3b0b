/*
 * Files scene objects into grid cells by their x-z position and keeps that filing right as they
 * join, move and leave. Each object carries its own record of index, list, cell, slot and order
 * number, so it can be found and taken out without a search. Place and Unplace do the list work
 * and must be used in pairs, because Place overwrites the record that Unplace needs. The cell
 * extent grows at once but shrinks lazily, through a flag that the search acts on.
 */
#include "world/sceneindex.h"

namespace world {

CSceneIndex::~CSceneIndex() {
    Clear();
}

bool CSceneIndex::Holds(const CObj& object) const {
    return object.indexPlace_.index == this;
}

uint64_t CSceneIndex::Order(const CObj& object) {
    return object.indexPlace_.order;
}

void CSceneIndex::Add(CObj& object) {
    if (object.indexPlace_.index == this)
        return;
    if (object.indexPlace_.index != nullptr)
        object.indexPlace_.index->Remove(object);
    object.indexPlace_.index = this;
    object.indexPlace_.order = nextOrder_++;
    ++size_;
    Place(object);
}

void CSceneIndex::Remove(CObj& object) {
    if (object.indexPlace_.index != this)
        return;
    // Must come before the record is reset, as it reads the list and slot from it.
    Unplace(object);
    object.indexPlace_ = CObj::SceneIndexPlace{};
    --size_;
    // A ring of handles: with 4096 places, the 4097th departure overwrites the first.
    departed_[departures_ % departed_.size()] = object.GetHandle();
    ++departures_;
}

void CSceneIndex::Moved(CObj& object) {
    if (object.indexPlace_.index != this)
        return;
    const math::Vec3& p = object.position;
    CObj::SceneIndexPlace& place = object.indexPlace_;
    // Most moves stay within the cell.
    if (place.where == CObj::SceneIndexPlace::InCell && std::fabs(p.x) < Reach && std::fabs(p.z) < Reach &&
        place.cell == Key(CellOf(p.x), CellOf(p.z)))
        return;
    Unplace(object);
    Place(object);
}

void CSceneIndex::Renumber(const core::CBase::ChildList& children) {
    for (core::CBase* child : children)
        if (CObj* o = AsObj(child); o != nullptr && o->indexPlace_.index == this)
            o->indexPlace_.order = nextOrder_++;
}

void CSceneIndex::Clear() {
    for (auto& [key, cell] : cells_)
        for (CObj* o : cell)
            o->indexPlace_ = CObj::SceneIndexPlace{};
    for (Cell* list : {&far_, &lost_})
        for (CObj* o : *list)
            o->indexPlace_ = CObj::SceneIndexPlace{};
    // The order counter and the departure record are left as they are; objects let go here are not
    // counted as departures.
    cells_.clear();
    far_.clear();
    lost_.clear();
    size_ = 0;
    minX_ = minZ_ = 0;
    maxX_ = maxZ_ = -1;
    extentWide_ = false;
}

void CSceneIndex::Place(CObj& object) {
    const math::Vec3& p = object.position;
    CObj::SceneIndexPlace& place = object.indexPlace_;
    Cell* cell = &far_;
    place.where = CObj::SceneIndexPlace::Far;
    if (!math::IsFinite(p)) {
        cell = &lost_;
        place.where = CObj::SceneIndexPlace::Lost;
    } else if (std::fabs(p.x) < Reach && std::fabs(p.z) < Reach) {
        // Rounding is downward: x 700 and z -10 give cell (1, -1), so the cells on either side of
        // zero stay apart.
        const int64_t x = CellOf(p.x), z = CellOf(p.z);
        place.cell = Key(x, z);
        cell = &cells_[place.cell];
        place.where = CObj::SceneIndexPlace::InCell;
        // A maximum below the minimum marks an empty extent, so the first cell sets both ends.
        if (maxX_ < minX_) {
            minX_ = maxX_ = x;
            minZ_ = maxZ_ = z;
        } else {
            minX_ = std::min(minX_, x);
            maxX_ = std::max(maxX_, x);
            minZ_ = std::min(minZ_, z);
            maxZ_ = std::max(maxZ_, z);
        }
    }
    place.slot = static_cast<uint32_t>(cell->size());
    cell->push_back(&object);
}

void CSceneIndex::Unplace(CObj& object) {
    CObj::SceneIndexPlace& place = object.indexPlace_;
    Cell* cell = nullptr;
    std::unordered_map<uint64_t, Cell>::iterator at;
    if (place.where == CObj::SceneIndexPlace::InCell) {
        at = cells_.find(place.cell);
        if (at == cells_.end())
            return;
        cell = &at->second;
    } else if (place.where == CObj::SceneIndexPlace::Far) {
        cell = &far_;
    } else if (place.where == CObj::SceneIndexPlace::Lost) {
        cell = &lost_;
    } else {
        return;
    }
    // The last object of the cell takes the place.
    CObj* last = cell->back();
    (*cell)[place.slot] = last;
    // The moved object must learn its new slot; when the object is itself the last one, this
    // changes nothing.
    last->indexPlace_.slot = place.slot;
    cell->pop_back();
    if (place.where == CObj::SceneIndexPlace::InCell && cell->empty()) {
        // The casts through int32_t bring the sign back: a half of 0xFFFFFFFF reads as -1 again.
        const int64_t x = static_cast<int32_t>(place.cell >> 32), z = static_cast<int32_t>(place.cell & 0xFFFFFFFFu);
        if (x == minX_ || x == maxX_ || z == minZ_ || z == maxZ_)
            extentWide_ = true;
        cells_.erase(at);
    }
    place.where = CObj::SceneIndexPlace::Nowhere;
}

// Const because the search calls it; the extent and its flag are mutable. With no cells left the
// extent stays empty.
void CSceneIndex::FitExtent() const {
    extentWide_ = false;
    minX_ = minZ_ = 0;
    maxX_ = maxZ_ = -1;
    bool any = false;
    for (const auto& [key, cell] : cells_) {
        const int64_t x = static_cast<int32_t>(key >> 32), z = static_cast<int32_t>(key & 0xFFFFFFFFu);
        if (!any) {
            minX_ = maxX_ = x;
            minZ_ = maxZ_ = z;
            any = true;
        } else {
            minX_ = std::min(minX_, x);
            maxX_ = std::max(maxX_, x);
            minZ_ = std::min(minZ_, z);
            maxZ_ = std::max(maxZ_, z);
        }
    }
}

} // namespace world
