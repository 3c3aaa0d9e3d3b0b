/*
 * Gives a contact record its own pair of pool-allocated side blocks: construction makes both,
 * copying overwrites their contents without sharing them, and Release destroys them, after which
 * an assignment makes new ones.
 */
#include "world/contact.h"

#include <new>

#include "core/poolallocator.h"

namespace world {
namespace {

ContactSide* NewSide() {
    core::PoolNodeAllocator<ContactSide> allocator;
    return new (allocator.allocate(1)) ContactSide;
}

// Nulls the caller's pointer, so that a second Release, such as the destructor's after an explicit
// one, finds nothing to free.
void FreeSide(ContactSide*& side) {
    if (side == nullptr)
        return;
    core::PoolNodeAllocator<ContactSide> allocator;
    side->~ContactSide();
    allocator.deallocate(side, 1);
    side = nullptr;
}

} // namespace

ContactRecord::ContactRecord() : first(NewSide()), second(NewSide()) {}

ContactRecord::ContactRecord(const ContactRecord& other) : first(NewSide()), second(NewSide()) {
    CopyFrom(other);
}

ContactRecord& ContactRecord::operator=(const ContactRecord& other) {
    if (this != &other) {
        if (first == nullptr)
            first = NewSide();
        if (second == nullptr)
            second = NewSide();
        CopyFrom(other);
    }
    return *this;
}

void ContactRecord::Release() {
    FreeSide(first);
    FreeSide(second);
}

// A side missing in either record is skipped, while distance, normal and point are copied
// regardless.
void ContactRecord::CopyFrom(const ContactRecord& other) {
    if (first != nullptr && other.first != nullptr)
        *first = *other.first;
    if (second != nullptr && other.second != nullptr)
        *second = *other.second;
    distance = other.distance;
    normal = other.normal;
    point = other.point;
}

} // namespace world
