#pragma once
// The broad phase of collision detection: sweep and prune over the x-z rectangles of the collision records.
//
// Each linked record has four endpoints (minimum and maximum on x and on z) in two sorted lists, one per axis,
// between a head sentinel (-FLT_MAX, minimum) and a tail sentinel (+FLT_MAX, maximum). Keys order by value, and at
// equal values every minimum before every maximum, so rectangles that merely touch overlap. When a record's
// rectangle changes, each endpoint moves through its list by insertion; passing another record's endpoint of the
// other kind adds the pair (a minimum moving below a maximum, or a maximum above a minimum, when the stored
// rectangles now overlap and both masks accept the other's type) or removes it (the opposite crossings). Height
// plays no part.
//
// The lists are arrays rather than linked nodes, and an endpoint moves by swapping neighbours in place: objects barely
// move between frames, so the usual update is a handful of cache-friendly comparisons. A record linked without bounds
// is not in the lists at all: its rectangle is empty (inverted) and meets nothing. Records come into the lists and
// leave them in batches, as a frame brings many at once (the feelers of a thousand new AI ships, a volley of pooled
// shots): the first SetBounds after a link puts the record among those that wait, and an unlink marks its endpoints
// dead where they stand. The next settling (Settle: before the manager's pass and before anything reads the pairs or
// the lists) takes the dead endpoints out and merges the waiting ones in, in one pass over each list, and adds every
// pair a rectangle that came in makes, by one sweep along x. So records coming and going cost a frame one pass over
// the lists, never one pass each.
//
// The candidate pairs live here too, for the collision manager: a dense array (the pass's fixed order) with an
// open-addressing index, keyed by the two records' slots, which stay theirs for the records' lives; so a pair
// keeps one entry whatever the two objects' collision types do. Removing a pair while the manager walks the array
// leaves a dead entry that the walk skips and Compact clears.
//
// Records are owned by their scene objects; the broad phase keeps their slots. Destroying a record takes every
// pair naming it out of the set, linked or not, so the set never names a destroyed object. Game thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace world {
class CObj;
}

namespace sim {

class CCollisionRecord;

class CBroadPhase {
public:
    static constexpr uint32_t NoSlot = 0xFFFFFFFFu;

    struct Pair {
        uint32_t a = NoSlot; // the smaller slot
        uint32_t b = NoSlot;
        bool Live() const { return a != NoSlot; }
    };

    CBroadPhase();
    // Orphans every record still alive: they stay with their objects but no longer reach a broad phase.
    ~CBroadPhase();
    CBroadPhase(const CBroadPhase&) = delete;
    CBroadPhase& operator=(const CBroadPhase&) = delete;

    // Slots of records: made by the record's constructor, freed by its destructor (which removes its pairs).
    uint32_t AddRecord(CCollisionRecord* record, world::CObj* owner);
    void RemoveRecord(uint32_t slot);

    void Link(uint32_t slot);
    void Unlink(uint32_t slot);
    bool IsLinked(uint32_t slot) const { return slots_[slot].linked; }
    void SetBounds(uint32_t slot, float centreX, float centreZ, float halfX, float halfZ);

    // The records waiting to come in join the lists with their pairs, and the dead endpoints leave.
    void Settle();

    // The stored rectangles of two records overlap (touching counts); false with any NaN.
    bool Overlap(uint32_t a, uint32_t b) const;
    // Adds the pair when both masks accept the other's type; nothing when present.
    void AddPair(uint32_t a, uint32_t b);
    void RemovePair(uint32_t a, uint32_t b);
    // The questions about the pairs settle first.
    bool HasPair(uint32_t a, uint32_t b) {
        Settle();
        return Find(Key(a, b)) != NoSlot;
    }
    // Every pair removed (the level ends).
    void ClearPairs();
    size_t PairCount() {
        Settle();
        return pairCount_;
    }
    // Pairs naming the record.
    uint32_t PairsOf(uint32_t slot) {
        Settle();
        return slots_[slot].pairs;
    }

    // The walk of the manager's pass, settled first: entries in array order; entries removed meanwhile read as dead.
    // Pairs added during the walk are appended.
    void BeginWalk() {
        Settle();
        walking_ = true;
    }
    void EndWalk();
    size_t PairArraySize() const { return pairs_.size(); }
    Pair PairAt(size_t index) const { return pairs_[index]; }

    // What the lists cost so far: the endpoints that moves passed, merges copied and the sweep for new pairs met.
    uint64_t EndpointsPassed() const { return passed_; }

    world::CObj* Owner(uint32_t slot) const { return slots_[slot].owner; }
    CCollisionRecord* Record(uint32_t slot) const { return slots_[slot].record; }
    size_t RecordCount() const { return slots_.size() - freeSlots_.size(); }

    // The endpoints of one axis (0 x, 1 z) in list order, sentinels included, once settled: (value, kind, slot or
    // NoSlot).
    struct EndpointView {
        float value;
        int kind;
        uint32_t slot;
    };
    std::vector<EndpointView> Endpoints(int axis);

private:
    struct Edge {
        float value;
        uint32_t data; // slot << 1 | kind; the sentinels' slot is NoSlot >> 1
    };
    struct Slot {
        float centreX = 0, centreZ = 0, halfX = 0, halfZ = 0;
        uint32_t edge[4] = {0, 0, 0, 0}; // indices of minimum x, maximum x, minimum z, maximum z
        world::CObj* owner = nullptr;
        CCollisionRecord* record = nullptr;
        uint32_t pairs = 0;
        bool linked = false;
        bool placed = false;  // the endpoints are in the lists
        bool pending = false; // among those that come in at the next settling
        bool used = false;
    };
    static constexpr uint32_t SentinelData = 0xFFFFFFFFu;
    // The slot part of a dead endpoint's data: one below the sentinels'.
    static constexpr uint32_t DeadSlot = (SentinelData >> 1) - 1;

    static uint64_t Key(uint32_t a, uint32_t b) { return a < b ? (uint64_t{a} << 32 | b) : (uint64_t{b} << 32 | a); }
    void MoveEndpoint(int axis, int kind, uint32_t slot, float value);
    template <bool Down, bool Gains>
    uint32_t PassBlock(int axis, int kind, uint32_t slot, float value, uint32_t from, uint32_t to);
    void Unplace(uint32_t slot);
    void PairFresh(const std::vector<uint32_t>& fresh);
    void RemovePairsOf(uint32_t slot);

    // The pair index: open addressing over positions in pairs_ (+1; 0 empty).
    uint32_t Find(uint64_t key) const;
    void IndexInsert(uint64_t key, uint32_t position);
    void IndexErase(uint64_t key);
    void IndexRepoint(uint64_t key, uint32_t from, uint32_t to);
    void Grow();
    void ErasePairAt(uint32_t position);

    std::vector<Edge> axes_[2];
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<uint32_t> pending_; // slots that came in since the last settling (those still pending count)
    size_t deadEdges_ = 0;
    uint64_t passed_ = 0;
    std::vector<Pair> pairs_;
    std::vector<uint32_t> index_;
    uint32_t indexMask_ = 0;
    size_t pairCount_ = 0;
    size_t deadPairs_ = 0;
    bool walking_ = false;
};

} // namespace sim
