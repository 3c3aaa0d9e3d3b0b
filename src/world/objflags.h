#pragma once
// The three flag bytes of a scene object.
#include <cstdint>

namespace world {

// objectFlags: state bits and the subtree bits (wants visit, has controllers, wants update), each the OR of
// the object's own wish and the same bit of its children.
namespace objflag {
inline constexpr uint8_t Active = 0x01;
inline constexpr uint8_t HeapRoot = 0x02; // the root of a pooled object taken from the object pools
inline constexpr uint8_t Parked = 0x04;   // lies idle in an object pool; takes no part in collision
inline constexpr uint8_t WantsVisit = 0x08;
inline constexpr uint8_t CollisionOn = 0x10;
inline constexpr uint8_t CollisionThroughChildren = 0x20;
inline constexpr uint8_t HasControllers = 0x40;
inline constexpr uint8_t WantsUpdate = 0x80;
} // namespace objflag

// displayFlags.
namespace displayflag {
inline constexpr uint8_t TransformDirty = 0x01; // bounds must be rebuilt at the next tick
inline constexpr uint8_t Visible = 0x02;
inline constexpr uint8_t CastsShadow = 0x04;
inline constexpr uint8_t ReceivesShadow = 0x08;
inline constexpr uint8_t HighShadowQuality = 0x10;
inline constexpr uint8_t ShowBox = 0x20;
inline constexpr uint8_t ShowSphere = 0x40;
inline constexpr uint8_t ShowBoundingVolume = 0x80;
} // namespace displayflag

// appFlags: read by the draw passes.
namespace appflag {
inline constexpr uint8_t StaticShaded = 0x01; // mesh lights leave the directional lights out
inline constexpr uint8_t Reflected = 0x02;    // drawn into the water reflection
} // namespace appflag

} // namespace world
