#pragma once
// What scene objects ask of the areas above the scene core. The object animation manager of the simulation
// implements IObjectAnimations and the collision manager IObjectCollision, the level map ITerrainSurface and the
// water map IWaterSurface, and each attaches itself to its slot in world/services.h (core/services.h has the
// rule); while none is attached, the scene object's animation commands find no manager and objects have no
// collision records to switch.
#include <cstdint>
#include <memory>
#include <string_view>

#include "math/types.h"

namespace core {
class CBase;
}

namespace world {

class CObj;

// The level's terrain heights, asked by the camera (its ground under the eye) and the scene objects' height
// commands. The level map implements it and fills the slot while it exists; callers handle the case of no
// terrain themselves (the slot is empty).
class ITerrainSurface {
public:
    virtual ~ITerrainSurface() = default;
    // The ground height under the point, between the cell's corners.
    virtual float GetHeight(const math::Vec3& p) const = 0;
    // The highest corner of the cell under the point; 0 outside the map.
    virtual float GetCellMaxHeight(const math::Vec3& p) const = 0;
};

// The level's one water surface (its patch heights and animated wave field), asked by the camera, physics,
// the wave-ride controller, the wave trail, the collision ray and the actors. Each caller handles the case of
// no water itself (the slot is empty).
class IWaterSurface {
public:
    virtual ~IWaterSurface() = default;
    // The patch height under the point, 0 outside the grid or where no patch was set.
    virtual float GetHeightAt(float x, float z) const = 0;
    // The finer query that looks at which 64-unit cells hold water: the patch height there, 0 where the cell
    // is dry or outside the grid, -1 for a patch without colours.
    virtual float GetSurfaceHeightAt(float x, float z) const = 0;
    // The wave displacement at the point's x and z.
    virtual float WaveHeight(const math::Vec3& point) const = 0;
    // Raises the point by 0.4 times the wave displacement under it.
    virtual void AddWaveHeight(math::Vec3& point) const = 0;
    // For the collision ray, the water's own grid: square patches of `side` world units, patch (column, row)
    // covering x from column x side and z from row x side, `columns` x `rows` of them. The default has none.
    struct PatchGrid {
        float side = 0;
        uint32_t columns = 0, rows = 0;
    };
    virtual PatchGrid GetPatchGrid() const { return {}; }
    // The patch at that column and row, when it exists, has colours and a height other than -1: its height and
    // its presence mask (17 x 17 vertex bits, bit i in bit i mod 8 of byte i div 8; the pointer stays valid until
    // the water changes). False otherwise, and outside the grid.
    virtual bool GetPatchWater(uint32_t /*column*/, uint32_t /*row*/, float& /*height*/,
                               const uint8_t*& /*presence*/) const {
        return false;
    }
};

// What the camera asks of a physics controller instance to judge how far behind a fast target it trails. The
// physics controller's instance implements it beside CCtrl2Instance; the camera finds it by a cross cast on the
// target's "cphysicsctrl2" instance, and a target without one counts as one at rest.
class IPhysicsMotion {
public:
    virtual ~IPhysicsMotion() = default;
    // World units per second.
    virtual math::Vec3 GetVelocity() const = 0;
    // The template's max speed; 0 or less means none, and the speed is then not considered.
    virtual float GetMaxSpeed() const = 0;
};

// What a hit asks of a health controller instance (the collision pass's contact, delivered to the part that
// was hit and its ancestors).
class IHealthTarget {
public:
    virtual ~IHealthTarget() = default;
    virtual float GetHealth() const = 0;
    // The template's maximum health (0: the controller has no percentages).
    virtual float GetMaxHealth() const = 0;
    // A lower value is applied as damage of the difference, a higher one taken as it is.
    virtual void SetHealth(float value) = 0;
    // The switch that Damage obeys.
    virtual void SetHealthActive(bool on) = 0;
    // The handle of the shooter that hit last (0 for none).
    virtual void SetAttacker(uint32_t handle) = 0;
    // False when the controller only takes damage from the members of its hit-generator container and the
    // attacker is not one of them.
    virtual bool TakesDamageFrom(uint32_t attacker) const = 0;
    virtual void Damage(float amount) = 0;
};

// What a hit asks of a projectile's weapon controller instance: the damage its template deals and who fired it.
class IWeaponHit {
public:
    virtual ~IWeaponHit() = default;
    // The template's hit points ("sethitpoints").
    virtual float GetHitPoints() const = 0;
    // The handle of the object that fired the projectile, 0 when unknown.
    virtual uint32_t GetShooter() const = 0;
    // How far from its shooter the projectile can get (its speed limit for its pool's lifetime); 0 when nothing
    // bounds it.
    virtual float GetRange() const { return 0.0f; }
};

// A scene object's collision record: its rectangle in the x-z plane in the collision manager's broad phase. Made
// by the collision manager (IObjectCollision::CreateRecord) and owned by the object, which destroys it with
// itself; destroying it takes every candidate pair naming the object out of the manager's set.
class ICollisionRecord {
public:
    virtual ~ICollisionRecord() = default;
    // Puts the record into the broad phase with an empty rectangle; nothing when it is in already.
    virtual void Link() = 0;
    // Takes the record out of the broad phase; its pairs stay until the manager's next pass drops them.
    virtual void Unlink() = 0;
    virtual bool IsLinked() const = 0;
    // Centre and half extents of the rectangle; only for a linked record.
    virtual void SetBounds(float centreX, float centreZ, float halfX, float halfZ) = 0;
};

// The scene objects' collision records, kept by the simulation's collision manager.
class IObjectCollision {
public:
    virtual ~IObjectCollision() = default;
    // Backs CObj::SetCollision. Switching off only unlinks the object's record, if any. Switching on works from
    // the leaves up: scene-object and mesh children get collision first, then the object's own record is linked,
    // or made when it is missing and `create` asks for it.
    virtual void SetCollision(CObj& object, bool enable, bool create) = 0;
    // A new record for the object, already linked; null when the manager cannot make one.
    virtual std::unique_ptr<ICollisionRecord> CreateRecord(CObj& owner) = 0;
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
