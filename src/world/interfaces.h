#pragma once
// What scene objects ask of the areas above the world. The object animation manager of the simulation
// implements IObjectAnimations and the collision manager IObjectCollision, and each attaches itself to its slot
// in world/services.h (core/services.h has the rule); while none is attached, the scene object's animation
// commands find no manager and objects have no collision records to switch.
#include <cstdint>
#include <string_view>

namespace core {
class CBase;
}

namespace world {

class CObj;

// The scene objects' collision records, kept by the simulation's collision manager.
class IObjectCollision {
public:
    virtual ~IObjectCollision() = default;
    // Off deactivates the object's record, if it has one. On first switches collision on for its scene-object
    // and mesh children, then activates its own record, or creates one when it has none and `create` is set.
    virtual void SetCollision(CObj& object, bool enable, bool create) = 0;
};

// The animation sets read from QAN files, addressed by their animation id (the set's object handle). Each
// operation that takes an object acts on the instances of the set's templates attached to the objects its
// target paths name relative to that object; false (or 0) when the set does not exist.
class IObjectAnimations {
public:
    virtual ~IObjectAnimations() = default;
    // The id of the set of that name, 0 when there is none.
    virtual uint32_t GetAnimId(std::string_view name) = 0;
    virtual bool AttachAnim(core::CBase* object, uint32_t id) = 0;
    virtual bool DetachAnim(core::CBase* object, uint32_t id) = 0;
    virtual bool PlayAnim(core::CBase* object, uint32_t id) = 0;
    virtual bool StopAnim(core::CBase* object, uint32_t id) = 0;
    virtual bool ResetAnim(core::CBase* object, uint32_t id) = 0;
    // repeatType: 0 none, 1 loop, 2 cycle.
    virtual bool SetAnimRepeatType(core::CBase* object, uint32_t id, int32_t repeatType) = 0;
    virtual bool SetAnimRepeatTypeToNone(core::CBase* object, uint32_t id) = 0;
    virtual bool SetAnimPlayDir(core::CBase* object, uint32_t id, bool backward) = 0;
    virtual bool SetAnimTimeScale(core::CBase* object, uint32_t id, float timeScale) = 0;
    // Fades the time scale to the target over the time (seconds).
    virtual bool FadeAnimRepeatType(core::CBase* object, uint32_t id, float fadeTime, float target) = 0;
    virtual int32_t GetAnimRepeatType(core::CBase* object, uint32_t id) = 0;
    // Seconds.
    virtual float GetCurrentAnimTime(core::CBase* object, uint32_t id) = 0;
    virtual bool IsAnimActive(core::CBase* object, uint32_t id) = 0;
    // Seconds.
    virtual float GetAnimLength(uint32_t id) = 0;
};

} // namespace world
