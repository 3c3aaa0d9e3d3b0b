/*
 * Makes an object ride the water by swapping last frame's wave offset in its height for a new one.
 */
#include "sim/waveanimctrl2.h"

#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"

namespace sim {

bool CWaveAnimCtrl2Instance::Update(float) {
    if (!IsActive())
        return false;
    const world::IWaterSurface* water = world::GetWaterSurface();
    world::CObj* object = GetObject();
    if (water == nullptr || object == nullptr)
        return false;
    math::Vec3 p = object->GetPosition();
    // At height 5.3 with a last offset of 0.3 the base is 5; a wave of 0.4 at scale 0.5 then gives
    // 5.2.
    const float base = p.y - lastOffset;
    p.y = base;
    const float offset = water->WaveHeight(p) * scale;
    lastOffset = offset;
    p.y = base + offset;
    object->SetPosition(p);
    return true;
}

world::CCtrl2Instance* CWaveAnimCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    return instance != nullptr ? instance : new CWaveAnimCtrl2Instance;
}

} // namespace sim
