#pragma once
// The wave-ride controller ("cwaveanimctrl2", below "cctrl2"): makes an object bob on the animated water. Each
// frame it takes away the height it added the frame before and adds the water's wave displacement under the
// object times the instance's scale. Working in deltas keeps the object from drifting, and it lets scripts and
// other controllers keep moving the object: their moves shift the level it bobs around. Without water it does
// nothing.
// The template has no settings; "setscale" acts on an instance through "ctrlcmd". Game thread only.
#include "core/commandprototype.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"

namespace sim {

class CWaveAnimCtrl2Instance : public world::CCtrl2Instance {
public:
    // False when inactive or without water (nothing moves).
    bool Update(float dt) override;

    float scale = 1.0f;
    float lastOffset = 0; // the height added in the last step
};

class CWaveAnimCtrl2 : public world::CCtrl2 {
public:
    // A given instance unchanged; with none, a new one with scale 1 and no offset.
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

} // namespace sim
