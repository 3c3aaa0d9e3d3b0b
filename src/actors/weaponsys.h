#pragma once
// CWeaponSys ("cweaponsys"): a gun. Each gun on the player ship, an AI ship or a turret is one of these, hung under
// that ship or turret; its origin is the muzzle and shots leave along its local z axis. Its slots, in order, each
// name a projectile pool (a heap entry of "/sys/heapmgr"), the time between shots and the ammunition per shot.
//
// Firing pulls a projectile (CWeapon or CBlast, steered by its CWeaponCtrl2) out of the slot's pool, moves it to
// the muzzle under the scene root, aims and initialises it, deducts ammunition, raises the script event "fire",
// turns on the sound and effect children and starts the muzzle flash. Nothing is created here on purpose: a
// pooled projectile carries the same handle on host and clients, so a client can replay the host's shot with the
// identical object.
//
// Callers: player ship - FireAtTarget, FireAtPoint, FireSalvoShot; player gun - FireAtTarget; AI pilot and the
// "fire" command - Fire; gun turret - FireFocused, FireAtAimPoint (aim from GetLeadPoint and GetSlotWeaponCtrl);
// game server, on behalf of its clients - FireAtTarget, FireAtPoint; game client - ReplayFireAtTarget,
// ReplayFireAtPoint; cockpit - GetSlotCharge.
//
// Guns can draw on one store: through a capacity link this gun checks and spends the linked gun's (the capacity
// owner's) ammunition. A maximum capacity of 0 puts no limit on it. The capacity link, generator root, rail strip
// and slot sound objects outlive a frame, so they are held by handle. Game thread only.
#include <cstdint>
#include <vector>

#include "actors/netactor.h"
#include "core/commandprototype.h"
#include "core/interfaces.h"
#include "math/types.h"
#include "world/obj.h"

namespace world {
class CPolyStrip;
}

namespace actors {

class CWeaponCtrl2Instance;

struct WeaponSlot {
    uint32_t heapEntry = 0; // the pool shots are taken from; 0: never launches anything
    float shotInterval = 0; // seconds between two shots
    float cooldown = 0;     // seconds since the slot last fired; grows without limit
    int32_t ammoPerShot = 1;
    uint32_t soundObject = 0; // switched on at a shot; 0: every child instead
};

class CWeaponSys : public world::CObj, public INetWeaponSystem {
public:
    static constexpr float RailLength = 5000.0f;

    CWeaponSys();
    ~CWeaponSys() override;

    // ---- readiness -------------------------------------------------------------------------------------------
    // The capacity owner when the slot may fire now: active, a valid slot, enough ammunition, and (without peek)
    // its cooldown run out, which restarts it. Null otherwise.
    CWeaponSys* GetReadySlot(uint32_t slot, bool peek);
    // Cooldown at least the interval; false for a bad index.
    bool IsSlotReady(uint32_t slot) const;
    // Cooldown / interval, at most 1; 0 for a bad index or a zero interval.
    float GetSlotCharge(uint32_t slot) const;
    uint32_t GetSlotHeapEntry(uint32_t slot) const;
    // The guidance controller of the first waiting projectile of the slot's pool (to read its settings); null
    // without one.
    CWeaponCtrl2Instance* GetSlotWeaponCtrl(uint32_t slot) const;
    // Where to aim at the target for a projectile of that speed, anticipating the target's motion by the
    // forecast (the player forecast for player ships).
    math::Vec3 GetLeadPoint(const world::CObj* target, float speed) const;

    // ---- configuration ---------------------------------------------------------------------------------------
    // Adds rounds to this system's own store, clamped to its maximum; nothing with unlimited ammunition.
    bool Reload(int32_t rounds);
    // Links to the weapon system of that handle for ammunition; anything else clears the link.
    void SetCapacityLink(uint32_t handle);
    void SetMuzzleParams(float startSize, float endSize, float length, float variancePercent, int32_t steps,
                         int32_t colour, uint32_t timeMs, int32_t blendType);
    // Sets the store and appends a slot {entry, interval, ammunition 1}; false (nothing changed) for entry 0 or
    // an id of 2 or more.
    bool AddWeapon(uint32_t heapEntry, int32_t capacity, int32_t intervalMs, int32_t maxCapacity, int32_t autoReloadMs,
                   uint32_t id);
    // Appends a slot whose sound object is the id-th sound source child (the last when there are fewer); false
    // for an id of 2 or more.
    bool AddWeaponWithSound(uint32_t id, uint32_t heapEntry, int32_t intervalMs, int32_t ammoPerShot);

    // ---- firing: true when a projectile was launched (or, on a network client, the request was sent) --------
    bool Fire(world::CObj* target, uint32_t slot);
    bool FireFocused(world::CObj* target, uint32_t slot);
    bool FireAtAimPoint(world::CObj* target, float aimX, float aimY, float aimZ, uint32_t slot);
    bool FireAtPoint(const math::Vec3& origin, float dirX, float dirY, float dirZ, float distance, uint32_t slot);
    // One shot of a charged salvo: shot i of n spread on a half circle around the aim point. Tests ammunition
    // only; the caller times the shots. The second argument is not used.
    bool FireSalvoShot(const math::Vec3& aimPoint, uint32_t unused, uint32_t shotIndex, uint32_t shotCount,
                       uint32_t slot, bool rightSide);
    bool FireAtTarget(world::CObj* target, uint32_t slot);
    // A client replays the host's shot with the projectile the host used.
    bool ReplayFireAtTarget(const core::NetShotAtTarget& shot) override;
    bool ReplayFireAtPoint(const core::NetShotAtPoint& shot) override;

    // INetWeaponSystem: the game server's and client's way in, forwarded to the calls above.
    uint32_t NetSlotCount() const override { return static_cast<uint32_t>(slots.size()); }
    float NetShotInterval(uint32_t slot) const override { return slot < slots.size() ? slots[slot].shotInterval : 0; }
    const char* NetCannotFire(uint32_t slot) override;
    bool NetFireAtTarget(uint32_t target, uint32_t slot) override;
    bool NetFireAtPoint(const math::Vec3& origin, const math::Vec3& direction, float distance, uint32_t slot) override;

    // ---- the object ------------------------------------------------------------------------------------------
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool Draw(render::FrameVisitContext& context) override;
    bool WantsVisit() const override { return muzzleTimer > 0; }
    bool WantsUpdate() const override { return true; }
    // Cooldowns, auto-reload, the muzzle timer and the rail trail's fade.
    bool Update(float dt) override;

    // The capacity owner: the linked weapon system while it exists, else this one.
    CWeaponSys* CapacityOwner();
    const std::vector<WeaponSlot>& Slots() const { return slots; }
    // The rail trail once an update found it, else null.
    world::CPolyStrip* RailStrip() const;
    world::CObj* GeneratorRoot() const;

    std::vector<WeaponSlot> slots;
    int32_t capacity = 0;
    int32_t maxCapacity = 0; // 0: unlimited
    uint32_t capacityLink = 0;
    float autoReloadTime = 0;
    float autoReloadTimer = 0;
    int32_t autoReloadCount = 1;
    float muzzleTimer = 0;
    float muzzleStartSize = 0;
    float muzzleEndSize = 0;
    float muzzleLength = 0;
    float muzzleLengthVariance = 0; // fraction
    float currentMuzzleLength = 0;
    float muzzleTime = 0.1f;
    float muzzleSteps = 1;
    uint32_t muzzleColour = 0;
    int32_t muzzleBlendType = 1;
    int32_t muzzleTexture = 0;
    uint32_t generatorRoot = 0;
    uint32_t railStrip = 0;
    bool railFlag = false;
    float forecast = 1.0f;
    float playerForecast = 0.0f;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    // A shot on its way: the projectile taken, its guidance controller, the target's handle, the rail's end.
    struct Shot {
        world::CObj* projectile = nullptr;
        CWeaponCtrl2Instance* controller = nullptr;
        uint32_t targetHandle = 0;
        math::Vec3 railEnd;
    };
    // Which message 35 a host sends of a shot: none, or one with or without the rail's end.
    enum class Broadcast { None, WithoutRailEnd, WithRailEnd };

    // The ready slot's projectile at the muzzle; the target is looked up again after the pool's scripts ran.
    // False when the slot is not ready or its pool gave nothing.
    bool BeginShot(uint32_t slot, world::CObj*& target, Shot& shot);
    // The terrain rail, the controller's generator and target, the rest of the launch and the host's message.
    bool FinishShot(uint32_t slot, Shot& shot, world::CObj* target, Broadcast broadcast);
    // Takes a projectile of the slot's pool at the muzzle under the scene root; null when there is none.
    world::CObj* TakeProjectile(uint32_t slot, const math::Quat& aim);
    // The terrain-ray rail: false, with the projectile handed back, when a rail strip is cached but there is no
    // terrain; `end` is where the beam meets the terrain (zero without a rail).
    bool LayTerrainRail(world::CObj* projectile, math::Vec3& end);
    // Shows the full rail beam from the muzzle to the point at once.
    void LayRail(const math::Vec3& end);
    // Init, ammunition, "fire", sound and effects, muzzle flash; false when the weapon system went away.
    bool CompleteLaunch(uint32_t slot, world::CObj* projectile, bool useSlotSound);
    // The aim point moved sideways at random by the strew, sized by the target.
    math::Vec3 Strew(const math::Vec3& aim, const world::CObj* target, const CWeaponCtrl2Instance& controller) const;
    // The forecast for that target: the player forecast for a player ship.
    float ForecastFor(const world::CObj* target) const;
    math::Vec3 Forward() const;
    void SetMuzzleTimer(float value);
};

// The rotation of an aimed projectile: its local z axis along the unit direction.
math::Quat AimRotation(const math::Vec3& direction);

} // namespace actors
