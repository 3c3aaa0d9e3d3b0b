#pragma once
// A contact between two collision nodes, as the collision manager fills it and hands it to the objects' contact
// operations (CObj::HitByWeapon, OnCollision, OnHit) and to the hit callbacks of collision records. Each side
// says which node's record collided and which object was really struck; the two differ when the hit lands on a
// descendant that has no record and so is covered by its ancestor's. The side currently being delivered to is
// always the first side.
//
// Side blocks come from the pool allocator. A copy of a record copies both side blocks into fresh ones; Release
// returns them. The manager keeps one record for its whole life and refills it for every test. Game thread only.
#include <cfloat>
#include <cstdint>

#include "math/types.h"

namespace world {

class CObj;

struct ContactSide {
    static constexpr int32_t NoTriangle = 0x7FFFFFFF;

    CObj* node = nullptr;
    CObj* object = nullptr;
    int32_t triangle = NoTriangle; // the mesh triangle hit, when a mesh was hit
    float distance = FLT_MAX;      // of a mesh hit along the ray
    float u = 0, v = 0;            // barycentric coordinates of a mesh hit

    void Reset(CObj* sideNode) {
        node = object = sideNode;
        triangle = NoTriangle;
        distance = FLT_MAX;
        u = v = 0;
    }
};

class ContactRecord {
public:
    // Both side blocks allocated and reset; distance FLT_MAX, normal and point zero.
    ContactRecord();
    ContactRecord(const ContactRecord& other);
    ContactRecord& operator=(const ContactRecord& other);
    ~ContactRecord() { Release(); }

    // Returns both side blocks and clears the pointers.
    void Release();
    bool HasSides() const { return first != nullptr && second != nullptr; }
    // Copies sides, distance, normal and point from the other record into this one's own blocks.
    void CopyFrom(const ContactRecord& other);
    void SwapSides() {
        ContactSide* s = first;
        first = second;
        second = s;
    }

    ContactSide* first = nullptr;
    ContactSide* second = nullptr;
    float distance = FLT_MAX; // from the ray's origin; FLT_MAX when the test gave none
    math::Vec3 normal;        // zero when the test gave none
    math::Vec3 point;         // zero when the test gave none
};

} // namespace world
