#pragma once
// CObjEmitter ("cobjemitter"): a particle system whose particles are whole scene objects, its own children. Once
// an optional delay is over it launches them one at a time at a set rate: each starts somewhere random in an
// ellipsoid around the emitter, heading in a random direction within a cone at a random speed. In flight an
// object is moved by its velocity, by a thrust along the direction it left in, by a constant force and by two
// attractors (their strengths keyed over the object's lifetime), and it spins about an axis; when its fixed
// lifetime is over it is hidden until launched again.
//
// The emitted objects are the children the level script made under the emitter beforehand (at most 128), held by
// handle and reused: nothing is created or destroyed while the emitter runs. Random numbers come from the engine's
// one generator. Game thread only.
#include <cstdint>
#include <vector>

#include "core/commandprototype.h"
#include "math/types.h"
#include "world/obj.h"

namespace world {

struct EmittedObject {
    uint32_t handle = 0;
    float life = -1; // seconds left; -1 while waiting to be launched
    float angle = 0;
    float updateTime = 0; // seconds during which the object still moves
    math::Vec3 position;
    math::Vec3 velocity;
    math::Vec3 thrust;
};

class CObjEmitter : public CObj {
public:
    static constexpr size_t MaxObjects = 128;

    CObjEmitter() = default;
    ~CObjEmitter() override = default;

    // The base init, then Reset; true.
    bool Init() override;
    bool WantsUpdate() const override { return IsActive(); }
    // The base update; when it answers true, the emitter's own step. Returns the base result.
    bool Update(float dt) override;

    // Back to the start of the delay: every child waits, inactive and hidden. False (and the emitter inactive)
    // without children.
    bool Reset();
    void Step(float dt);
    void Launch(size_t i);
    void Animate(float fraction, size_t index, size_t i, float dt);
    math::Vec3 AttractorForce(int which, float fraction, size_t index, size_t i, float dt) const;
    // Whether the configuration lets the emitter run: 1..128 objects, two or more states in each table, two
    // offsets per object.
    bool Complete() const;

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    std::vector<math::Quat> startRotations;
    std::vector<EmittedObject> objects;
    float rate = 1;
    float budget = 0;
    float lifetime = 10;
    float speed = 60;
    float thrust = 0;
    float startAngle = 0.6f; // radians
    float spinSpeed = 0;     // radians per second
    float speedVariation = 1;
    math::Vec3 force;
    math::Vec3 initialDirection{0, 1, 0};
    math::Vec3 spawnVolume{100, 10, 100};
    float spread = 1.6f;
    math::Vec3 spinAxis{1, 0, 0};
    bool alternate = true;
    bool alternateToggle = false;
    bool loop = false;
    float emissionTime = 0, emissionTimeReset = 0;
    float delay = 0, delayReset = 0;
    float velocityGain[2] = {1, 1}; // attractor 1, attractor 2
    float positionGain[2] = {1, 1};
    math::Vec3 attractorPosition[2];
    math::Vec3 attractorForce[2];
    std::vector<float> states[2]; // strength keyframes over the lifetime: table A, table B
    bool aliveThisFrame = false;
    std::vector<math::Vec3> objectOffsets; // start and end offset per object
    uint8_t launchCounter = 0;
    bool countFlag = false;
    float updateTimeReset = 20;
};

} // namespace world
