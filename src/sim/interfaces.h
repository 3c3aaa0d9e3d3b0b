#pragma once
// What the simulation's controllers ask of the collision pass: the contact being delivered, read by the health
// controller's contact commands while a "collision" or "hit" event runs. The collision manager implements
// IContactSource and attaches itself to its slot in sim/services.h; while none is attached no contact is current.
#include "math/types.h"

namespace world {
class CObj;
}

namespace sim {

// The contact as the health controller's commands see it: two sides, each the collision node whose record took
// part and the scene object that was hit (the node or one of its descendants); either may be null.
struct ContactView {
    world::CObj* selfNode = nullptr;
    world::CObj* selfObject = nullptr;
    world::CObj* otherNode = nullptr;
    world::CObj* otherObject = nullptr;
    float distance = 0;
    math::Vec3 point;
    math::Vec3 normal;
};

class IContactSource {
public:
    virtual ~IContactSource() = default;
    // The contact being delivered, or null between deliveries.
    virtual const ContactView* GetCurrentContact() const = 0;
};

} // namespace sim
