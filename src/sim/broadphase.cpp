#include "sim/broadphase.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "sim/collisionrecord.h"
#include "world/obj.h"

namespace sim {
namespace {

constexpr uint32_t SlotOf(uint32_t data) {
    return data >> 1;
}
constexpr int KindOf(uint32_t data) {
    return static_cast<int>(data & 1);
}

// Whether an endpoint moving to (value, kind) passes an endpoint below or above it.
bool EdgePassedDown(float edgeValue, uint32_t edgeData, float value, int kind) {
    return edgeValue > value || (edgeValue == value && KindOf(edgeData) > kind);
}
bool EdgePassedUp(float edgeValue, uint32_t edgeData, float value, int kind) {
    return edgeValue < value || (edgeValue == value && KindOf(edgeData) < kind);
}

uint32_t Hash(uint64_t key, uint32_t mask) {
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

CBroadPhase::CBroadPhase() {
    for (auto& axis : axes_) {
        axis.push_back(Edge{-FLT_MAX, SentinelData & ~1u});
        axis.push_back(Edge{FLT_MAX, SentinelData});
    }
    index_.assign(64, 0);
    indexMask_ = 63;
}

CBroadPhase::~CBroadPhase() {
    for (Slot& s : slots_)
        if (s.used && s.record != nullptr)
            s.record->Orphan();
}

uint32_t CBroadPhase::AddRecord(CCollisionRecord* record, world::CObj* owner) {
    uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        slots_[slot] = Slot{};
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    s.owner = owner;
    s.record = record;
    s.used = true;
    return slot;
}

void CBroadPhase::RemoveRecord(uint32_t slot) {
    Unplace(slot);
    RemovePairsOf(slot);
    slots_[slot] = Slot{};
    freeSlots_.push_back(slot);
}

void CBroadPhase::Link(uint32_t slot) {
    // The rectangle is empty until the next SetBounds sweeps the endpoints in.
    slots_[slot].linked = true;
}

void CBroadPhase::Unlink(uint32_t slot) {
    Unplace(slot);
    slots_[slot].linked = false;
}

void CBroadPhase::SetBounds(uint32_t slot, float centreX, float centreZ, float halfX, float halfZ) {
    Slot& s = slots_[slot];
    s.centreX = centreX;
    s.centreZ = centreZ;
    s.halfX = halfX;
    s.halfZ = halfZ;
    if (!s.linked)
        return;
    if (!s.placed) {
        // Its endpoints go in with the others that wait, at the next settling.
        if (!s.pending) {
            s.pending = true;
            pending_.push_back(slot);
        }
        return;
    }
    MoveEndpoint(0, 0, slot, centreX - halfX);
    MoveEndpoint(0, 1, slot, centreX + halfX);
    MoveEndpoint(1, 0, slot, centreZ - halfZ);
    MoveEndpoint(1, 1, slot, centreZ + halfZ);
}

// A record leaving the lists leaves its endpoints where they stand, marked dead, until the next settling takes them
// out of both lists at once.
void CBroadPhase::Unplace(uint32_t slot) {
    Slot& s = slots_[slot];
    s.pending = false;
    if (!s.placed)
        return;
    for (int field = 0; field < 4; ++field) {
        Edge& e = axes_[field / 2][s.edge[field]];
        e.data = DeadSlot << 1 | static_cast<uint32_t>(field & 1);
    }
    s.placed = false;
    deadEdges_ += 4;
}

namespace {

// The key order of the lists: by value, at equal values every minimum before every maximum; a value that is no number
// goes last.
bool EdgeBefore(float av, int ak, float bv, int bk) {
    const bool an = std::isnan(av), bn = std::isnan(bv);
    if (an != bn)
        return bn;
    if (an)
        return false;
    return av < bv || (av == bv && ak < bk);
}

} // namespace

void CBroadPhase::Settle() {
    if (pending_.empty() && deadEdges_ == 0)
        return;
    std::vector<uint32_t> fresh;
    for (uint32_t slot : pending_) {
        Slot& s = slots_[slot];
        if (s.pending && s.linked && !s.placed) {
            s.pending = false;
            fresh.push_back(slot);
        }
    }
    pending_.clear();
    for (int axis = 0; axis < 2; ++axis) {
        std::vector<Edge> added;
        added.reserve(fresh.size() * 2);
        for (uint32_t slot : fresh) {
            const Slot& s = slots_[slot];
            const float c = axis == 0 ? s.centreX : s.centreZ, h = axis == 0 ? s.halfX : s.halfZ;
            added.push_back(Edge{c - h, slot << 1});
            added.push_back(Edge{c + h, slot << 1 | 1});
        }
        std::sort(added.begin(), added.end(), [](const Edge& a, const Edge& b) {
            return EdgeBefore(a.value, KindOf(a.data), b.value, KindOf(b.data));
        });
        std::vector<Edge>& list = axes_[axis];
        std::vector<Edge> merged;
        merged.reserve(list.size() + added.size());
        merged.push_back(list.front());
        size_t j = 0;
        for (size_t i = 1; i + 1 < list.size(); ++i) {
            const Edge& e = list[i];
            if (SlotOf(e.data) == DeadSlot)
                continue;
            while (j < added.size() && EdgeBefore(added[j].value, KindOf(added[j].data), e.value, KindOf(e.data)))
                merged.push_back(added[j++]);
            merged.push_back(e);
        }
        merged.insert(merged.end(), added.begin() + static_cast<std::ptrdiff_t>(j), added.end());
        merged.push_back(list.back());
        list.swap(merged);
        passed_ += list.size();
        const uint32_t field = static_cast<uint32_t>(axis * 2);
        for (uint32_t i = 1; i + 1 < list.size(); ++i)
            slots_[SlotOf(list[i].data)].edge[field + KindOf(list[i].data)] = i;
    }
    deadEdges_ = 0;
    for (uint32_t slot : fresh)
        slots_[slot].placed = true;
    if (!fresh.empty())
        PairFresh(fresh);
}

// The pairs of the records that just came into the lists: every other record whose rectangle overlaps one of them,
// found by one sweep along the x list. A record met at its minimum is tested against the records whose x intervals
// are open there, a fresh one against all of them and an old one only against the fresh ones. Pairs that a fresh
// record kept from before it left (while its collision was off) and whose rectangles no longer overlap go.
void CBroadPhase::PairFresh(const std::vector<uint32_t>& fresh) {
    std::vector<uint8_t> isFresh(slots_.size(), 0);
    bool kept = false;
    for (uint32_t slot : fresh) {
        isFresh[slot] = 1;
        kept = kept || slots_[slot].pairs != 0;
    }
    if (kept) {
        for (size_t i = 0; i < pairs_.size();) {
            const Pair p = pairs_[i];
            if (p.Live() && (isFresh[p.a] != 0 || isFresh[p.b] != 0) && !Overlap(p.a, p.b)) {
                ErasePairAt(static_cast<uint32_t>(i));
                if (!walking_)
                    continue; // the last entry moved here
            }
            ++i;
        }
    }
    std::vector<uint32_t> open[2]; // old records, fresh ones
    std::vector<uint32_t> openAt(slots_.size(), NoSlot);
    const std::vector<Edge>& list = axes_[0];
    for (size_t i = 1; i + 1 < list.size(); ++i) {
        const uint32_t slot = SlotOf(list[i].data);
        const int side = isFresh[slot];
        std::vector<uint32_t>& own = open[side];
        ++passed_;
        if (KindOf(list[i].data) == 0) {
            for (int other = side == 1 ? 0 : 1; other < 2; ++other) {
                passed_ += open[other].size();
                for (uint32_t a : open[other])
                    if (Overlap(a, slot))
                        AddPair(a, slot);
            }
            openAt[slot] = static_cast<uint32_t>(own.size());
            own.push_back(slot);
        } else if (openAt[slot] != NoSlot) {
            const uint32_t at = openAt[slot];
            own[at] = own.back();
            openAt[own[at]] = at;
            own.pop_back();
            openAt[slot] = NoSlot;
        }
    }
}

// Walks the endpoints that the moving one passes, from its old place at `from` towards `to`, and returns where it
// stops: each passed endpoint's index moves one place back towards `from`, and crossing another record's endpoint
// of the other kind makes the pair (`Gains`: when the rectangles now overlap) or breaks it. The tests are
// combined without branches, since which endpoints are of the other kind follows no pattern.
template <bool Down, bool Gains>
uint32_t CBroadPhase::PassBlock(int axis, int kind, uint32_t slot, float value, uint32_t from, uint32_t to) {
    const Edge* edges = axes_[axis].data();
    Slot* slots = slots_.data();
    const uint32_t firstField = static_cast<uint32_t>(axis * 2);
    uint32_t k = from;
    while (k != to) {
        const Edge q = edges[Down ? k - 1 : k + 1];
        if (!(Down ? EdgePassedDown(q.value, q.data, value, kind) : EdgePassedUp(q.value, q.data, value, kind)))
            break;
        const uint32_t other = SlotOf(q.data);
        if (other == DeadSlot) {
            k = Down ? k - 1 : k + 1;
            continue;
        }
        const int otherKind = KindOf(q.data);
        Slot& o = slots[other];
        o.edge[firstField + otherKind] = k;
        const Slot& s = slots[slot];
        unsigned act = otherKind != kind;
        if constexpr (Gains)
            act &= static_cast<unsigned>(std::fabs(o.centreX - s.centreX) <= o.halfX + s.halfX) &
                   static_cast<unsigned>(std::fabs(o.centreZ - s.centreZ) <= o.halfZ + s.halfZ);
        else
            act &= static_cast<unsigned>(s.pairs != 0) & static_cast<unsigned>(o.pairs != 0);
        if (act) {
            if constexpr (Gains)
                AddPair(other, slot);
            else
                RemovePair(other, slot);
            slots = slots_.data();
        }
        k = Down ? k - 1 : k + 1;
    }
    return k;
}

// An endpoint that moves a few places is carried by comparison with its neighbours. One that moves farther (a fast
// projectile's) has its new place found by binary search, then the block it passes is walked once for the pairs
// it makes and breaks, in the same order as neighbour by neighbour, and shifted by one in a single move.
// The walk checks the order again, so a list that NaN left unsorted stops the endpoint where the neighbour
// by neighbour move would have stopped it.
void CBroadPhase::MoveEndpoint(int axis, int kind, uint32_t slot, float value) {
    constexpr uint32_t NearSteps = 4;
    std::vector<Edge>& list = axes_[axis];
    Edge* edges = list.data();
    const uint32_t field = static_cast<uint32_t>(axis * 2 + kind);
    uint32_t i = slots_[slot].edge[field];
    const Edge moving{value, edges[i].data};
    const float old = edges[i].value;
    edges[i].value = value;
    if (value < old) {
        // Passes every predecessor whose key is greater than (value, kind); never the head at 0.
        auto passes = [&](const Edge& q) { return EdgePassedDown(q.value, q.data, value, kind); };
        uint32_t to = i;
        const uint32_t near = i > NearSteps + 1 ? i - NearSteps : 1;
        while (to > near && passes(edges[to - 1]))
            --to;
        if (to == near && to > 1 && passes(edges[to - 1])) {
            uint32_t lo = 1, hi = to - 1; // edges[hi] is passed: find the lowest index that is
            while (lo < hi) {
                const uint32_t mid = lo + (hi - lo) / 2;
                if (passes(edges[mid]))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            to = lo;
        }
        const uint32_t k = kind == 0 ? PassBlock<true, true>(axis, kind, slot, value, i, to)
                                     : PassBlock<true, false>(axis, kind, slot, value, i, to);
        std::memmove(edges + k + 1, edges + k, (i - k) * sizeof(Edge));
        i = k;
    } else if (value > old) {
        // Passes every successor whose key is less than (value, kind); never the tail.
        auto passes = [&](const Edge& q) { return EdgePassedUp(q.value, q.data, value, kind); };
        const uint32_t tail = static_cast<uint32_t>(list.size() - 1);
        uint32_t to = i;
        const uint32_t near = tail - i > NearSteps + 1 ? i + NearSteps : tail - 1;
        while (to < near && passes(edges[to + 1]))
            ++to;
        if (to == near && to + 1 < tail && passes(edges[to + 1])) {
            uint32_t lo = to + 1, hi = tail - 1; // edges[lo] is passed: find the highest index that is
            while (lo < hi) {
                const uint32_t mid = lo + (hi - lo + 1) / 2;
                if (passes(edges[mid]))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            to = lo;
        }
        const uint32_t k = kind == 1 ? PassBlock<false, true>(axis, kind, slot, value, i, to)
                                     : PassBlock<false, false>(axis, kind, slot, value, i, to);
        std::memmove(edges + i, edges + i + 1, (k - i) * sizeof(Edge));
        i = k;
    } else {
        return;
    }
    passed_ += i > slots_[slot].edge[field] ? i - slots_[slot].edge[field] : slots_[slot].edge[field] - i;
    edges[i] = moving;
    slots_[slot].edge[field] = i;
}

bool CBroadPhase::Overlap(uint32_t a, uint32_t b) const {
    const Slot& p = slots_[a];
    const Slot& q = slots_[b];
    return std::fabs(p.centreX - q.centreX) <= p.halfX + q.halfX &&
           std::fabs(p.centreZ - q.centreZ) <= p.halfZ + q.halfZ;
}

void CBroadPhase::AddPair(uint32_t a, uint32_t b) {
    if (a == b)
        return;
    const world::CObj* oa = slots_[a].owner;
    const world::CObj* ob = slots_[b].owner;
    if ((oa->collisionMask & ob->collisionType) == 0 || (oa->collisionType & ob->collisionMask) == 0)
        return;
    const uint64_t key = Key(a, b);
    if (Find(key) != NoSlot)
        return;
    if ((pairCount_ + 1) * 2 > index_.size())
        Grow();
    pairs_.push_back(Pair{a < b ? a : b, a < b ? b : a});
    IndexInsert(key, static_cast<uint32_t>(pairs_.size() - 1));
    ++pairCount_;
    ++slots_[a].pairs;
    ++slots_[b].pairs;
}

void CBroadPhase::RemovePair(uint32_t a, uint32_t b) {
    const uint32_t position = Find(Key(a, b));
    if (position != NoSlot)
        ErasePairAt(position);
}

void CBroadPhase::ErasePairAt(uint32_t position) {
    const Pair p = pairs_[position];
    const uint64_t key = Key(p.a, p.b);
    IndexErase(key);
    --slots_[p.a].pairs;
    --slots_[p.b].pairs;
    --pairCount_;
    if (walking_) {
        pairs_[position] = Pair{};
        ++deadPairs_;
        return;
    }
    const uint32_t last = static_cast<uint32_t>(pairs_.size() - 1);
    if (position != last) {
        IndexRepoint(Key(pairs_[last].a, pairs_[last].b), last, position);
        pairs_[position] = pairs_[last];
    }
    pairs_.pop_back();
}

void CBroadPhase::RemovePairsOf(uint32_t slot) {
    for (size_t i = 0; i < pairs_.size() && slots_[slot].pairs != 0;) {
        const Pair p = pairs_[i];
        if (p.Live() && (p.a == slot || p.b == slot)) {
            ErasePairAt(static_cast<uint32_t>(i));
            if (!walking_)
                continue; // the last entry moved here
        }
        ++i;
    }
}

void CBroadPhase::ClearPairs() {
    for (Slot& s : slots_)
        s.pairs = 0;
    std::fill(index_.begin(), index_.end(), 0u);
    pairCount_ = 0;
    if (walking_) {
        for (Pair& p : pairs_)
            if (p.Live()) {
                p = Pair{};
                ++deadPairs_;
            }
    } else {
        pairs_.clear();
    }
}

void CBroadPhase::EndWalk() {
    walking_ = false;
    if (deadPairs_ == 0)
        return;
    size_t kept = 0;
    for (const Pair& p : pairs_)
        if (p.Live())
            pairs_[kept++] = p;
    pairs_.resize(kept);
    deadPairs_ = 0;
    std::fill(index_.begin(), index_.end(), 0u);
    for (uint32_t i = 0; i < pairs_.size(); ++i)
        IndexInsert(Key(pairs_[i].a, pairs_[i].b), i);
}

uint32_t CBroadPhase::Find(uint64_t key) const {
    for (uint32_t h = Hash(key, indexMask_);; h = (h + 1) & indexMask_) {
        const uint32_t entry = index_[h];
        if (entry == 0)
            return NoSlot;
        const Pair& p = pairs_[entry - 1];
        if (Key(p.a, p.b) == key)
            return entry - 1;
    }
}

void CBroadPhase::IndexInsert(uint64_t key, uint32_t position) {
    uint32_t h = Hash(key, indexMask_);
    while (index_[h] != 0)
        h = (h + 1) & indexMask_;
    index_[h] = position + 1;
}

void CBroadPhase::IndexRepoint(uint64_t key, uint32_t from, uint32_t to) {
    for (uint32_t h = Hash(key, indexMask_); index_[h] != 0; h = (h + 1) & indexMask_)
        if (index_[h] == from + 1) {
            index_[h] = to + 1;
            return;
        }
}

void CBroadPhase::IndexErase(uint64_t key) {
    uint32_t i = Hash(key, indexMask_);
    while (true) {
        const uint32_t entry = index_[i];
        if (entry == 0)
            return;
        const Pair& p = pairs_[entry - 1];
        if (Key(p.a, p.b) == key)
            break;
        i = (i + 1) & indexMask_;
    }
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    uint32_t j = i;
    while (true) {
        j = (j + 1) & indexMask_;
        const uint32_t entry = index_[j];
        if (entry == 0)
            break;
        const Pair& p = pairs_[entry - 1];
        const uint32_t home = Hash(Key(p.a, p.b), indexMask_);
        const bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            index_[i] = entry;
            i = j;
        }
    }
    index_[i] = 0;
}

void CBroadPhase::Grow() {
    index_.assign(index_.size() * 2, 0);
    indexMask_ = static_cast<uint32_t>(index_.size() - 1);
    for (uint32_t i = 0; i < pairs_.size(); ++i)
        if (pairs_[i].Live())
            IndexInsert(Key(pairs_[i].a, pairs_[i].b), i);
}

std::vector<CBroadPhase::EndpointView> CBroadPhase::Endpoints(int axis) {
    Settle();
    std::vector<EndpointView> out;
    for (const Edge& e : axes_[axis])
        out.push_back(EndpointView{e.value, KindOf(e.data), e.data >= (SentinelData & ~1u) ? NoSlot : SlotOf(e.data)});
    return out;
}

} // namespace sim
