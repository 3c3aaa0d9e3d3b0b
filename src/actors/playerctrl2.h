#pragma once
// The player's flight controller ("cplayerctrl2", below "cphysicsctrl2"): the template holds the ship's flight
// forces and limits, and each ship that attaches it gets a CPlayerCtrl2Instance, a rigid body whose forces and
// torques the instance sets up every frame from the pilot's input and applies in the next frame's integration.
//
// The ship flies in two modes: hover (thrust in the horizontal plane, height held between two limits above
// ground and water) and jet (constant thrust along the nose, with the afterburner for a while). The instance
// also drives the ship's six animations, builds the aim feeler and five down feelers (skids, crashes and the
// hover bounce), answers the ship's collisions, keeps the weapon groups, the aimed and locked targets and the
// play-area zones and altitude bands of the level.
//
// Objects that can be deleted while the ship holds them (targets, containers, weapon systems, feelers, the aim
// point, the rear turret) are kept by handle and looked up when used. Settings marked "template only" are read
// from the template whenever they are needed, so a change affects every ship at once. Game thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "actors/netactor.h"
#include "actors/shipparts.h"
#include "core/commandprototype.h"
#include "math/types.h"
#include "sim/physicsctrl2.h"

namespace world {
class CObj;
class CViewer;
class ContactRecord;
} // namespace world

namespace sim {
class CObjContainer;
}

namespace media {
class CInputMgr;
}

namespace core {
struct NetPlayerShot;
}

namespace actors {

// How fast the camera's field of view moves toward its target (its zoom speed, radians per second): slowly with
// the afterburner, quickly when zooming in and faster still back out.
inline constexpr float AfterburnerFovSpeed = 0.125f;
inline constexpr float ZoomInFovSpeed = 5.0f;
inline constexpr float ZoomOutFovSpeed = 10.0f;

class CPlayerCtrl2 : public sim::CPhysicsCtrl2, public ShipEngines, public ShipHoverBand, public ShipLimits {
public:
    CPlayerCtrl2();
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    int32_t flightMode = FlightHover;
    int32_t inputModel = 4;
    float targetRange = 5000;
    bool afterburnerOn = false;
    float afterburnerTime = 5.0f;
    float secondaryChargeTime = 1.0f;
    int32_t secondaryProjectiles = 8;
    bool proControl = false;
    bool hoverNormalize = true;
    bool invertPitch = false;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

// State shared by every player instance: the idle swing of the engines and the angular speed limit the zoom
// saves and restores. The level's player controls keep it (playerSharedStateSlot, actors/services.h).
struct PlayerSharedState {
    float idleTimer = 0.1f;
    float idleTargets[2] = {0.5f, 0.5f};
    bool angularLimitSaved = false;
    math::Vec3 savedAngularLimit;
    bool groupZeroAlternate = false;
};

class CPlayerCtrl2Instance : public sim::CPhysicsCtrl2Instance,
                             public INetShipControl,
                             public ShipLimits,
                             public ShipFlight,
                             public ShipControls,
                             public ShipContacts,
                             public HitRecord,
                             public ShipTargeting,
                             public ShipWeapons,
                             public ShipPlayArea,
                             public ShipAnimations {
public:
    CPlayerCtrl2Instance();
    ~CPlayerCtrl2Instance() override;

    bool Init() override;
    bool Exit() override;
    bool Update(float dt) override;
    void ComputeForces() override;
    void NoteHit() override { RecordHit(); }

    CPlayerCtrl2* PlayerTemplate() const;
    world::CObj* Ship() const { return GetObject(); }

    // The flight model.
    void SetFlightMode(int32_t mode);
    void SetBoost(bool on);
    void TurnYaw(float dt, float input, bool zoomedTurn);
    void AddReturnTorque();
    void AddHoverThrust(float factor);
    void AddHoverLift(float x);
    void UpdateHoverHeight(float dt);
    void RollLevelStep();

    // The input.
    void HandleInput(float dt);
    bool SetInputChannel(std::string_view name, bool on);
    void InitInputTable();
    void TurnView(world::CViewer* camera, float dt, float direction);

    // Weapon groups and targets.
    bool AddWeaponToGroup(int32_t group, std::string_view path);
    bool SelectWeaponGroup(int32_t group);
    bool SelectNextWeaponGroup();
    bool SelectPrevWeaponGroup();
    // The handle of the group's first weapon system, 0 when it has none.
    uint32_t GetGroupWeaponSys(int32_t group) const;
    bool Fire(int kind);
    // A charged salvo from the network: replayed from the host's message, or fired for a client's request (and then
    // broadcast to every client).
    bool FireFromNet(const core::NetPlayerShot& shot, bool fromClient) override;
    bool ForceFire();
    // Both charges empty, neither charging, each waiting for its trigger's release.
    void ResetCharges();
    void UpdateAimTarget();
    world::CObj* SelectClosestTarget(float maxDistance);
    math::Vec3 GetAimedTargetPos();
    bool IsInViewCone(const math::Vec3& direction) const;
    bool SeePoint(const math::Vec3& point) const;
    bool SeeContainer(sim::CObjContainer* container);
    void TickSeenState(float dt);
    void UnlockObject() override;
    bool CanFireGroup(uint32_t group) const override;
    // A client's ship on the host: ground contact without crash handling (when its collision is on), then only
    // its play-area zone.
    void UpdateRemoteShip(float dt, bool collisionOn) override;
    bool IsAimedAt(uint32_t handle) const override {
        return handle != 0 && (handle == aimedTarget || handle == aimProbeObjects[0] || handle == aimProbeObjects[1]);
    }
    // "respawn": on the host of a network game the ship is respawned for everyone; elsewhere nothing happens
    // (the host decides respawns).
    void RequestRespawn();

    // What the level's controls change: the steering gathered so far dropped (as a sequence or pause begins), the
    // ship held for a real-time sequence (no collision response), the view mode the camera returns to.
    void ResetSteering() {
        forceAccum = torqueAccum = math::Vec3{};
        yawStep = 0;
        thrustFactor = 1;
    }
    void HoldForSequence(bool hold) { heldForSequence = hold; }
    void SetRememberedViewMode(int32_t mode) { rememberedViewMode = mode; }

    // What the commands set and read.
    // "setdest": the aimed target's position for "target", the base object's for "base" (the ship's own when
    // there is none); any other word changes nothing.
    void SetDestinationTo(std::string_view word);
    // "setcontainertarget": the target index of the element with that name; false without a target container.
    bool PickContainerTarget(const std::string& name);
    void SetTargetContainer(uint32_t handle) { targetContainer = handle; }
    void SetSeeContainer(uint32_t handle) { seeContainer = handle; }
    void SetFocusContainer(uint32_t handle) { focusContainer = handle; }
    void SetCollSafeContainer(uint32_t handle) { collSafeContainer = handle; }
    // Group 0 ... 7.
    void SetGroupFocusContainer(size_t group, uint32_t handle) { groupFocusContainers[group] = handle; }
    void SetKeepLockRange(float range) { keepLockRangeSq = range * range; }
    uint32_t AimedTarget() const { return aimedTarget; }
    uint32_t SeenContainerObject() const { return seenContainerObject; }
    void SetSlotRepeat(size_t slot, int32_t type) { animRepeat[slot] = type; }
    void SetSlotBackward(size_t slot, bool backward) { animBackward[slot] = backward; }
    void SetSlotTimeScale(size_t slot, float timeScale) { animTimeScale[slot] = timeScale; }

    // The ship animations.
    void DriveLeftFlap(float input) { DriveFlap(AnimLeftFlap, input); }
    void DriveRightFlap(float input) { DriveFlap(AnimRightFlap, input); }
    void DriveLeftEngine(float speed, float target) { DriveEngine(AnimLeftEngine, speed, target); }
    void DriveRightEngine(float speed, float target) { DriveEngine(AnimRightEngine, speed, target); }
    void DriveGunHatch(float input, float target);
    void RebindAnimations(world::CObj* object);

    // Feelers, ground and collisions.
    static void OnAimFeelerHit(world::ContactRecord& contact, void* shipHandle);
    static void OnDownFeelerHit(world::ContactRecord& contact, void* shipHandle);
    float GetGroundClearance() const;
    void UpdateGroundContact(float dt, bool apply);
    void OnCollision(world::ContactRecord& contact);
    void RecordHitDirection(world::ContactRecord& contact);
    void AimDownFeelers();
    // Ends the feelers' unlimited live contacts with the ship.
    void ReleaseFeelers();

    // The play area.
    void UpdatePlayArea(float dt);
    void SteerBackToPlayArea(float dt);
    int32_t SetPlayAreaZone(float dt);

    // The instance of this class on the object, or null.
    static CPlayerCtrl2Instance* Of(const world::CObj* object);
    // The state every player ship shares; this ship's own while none is kept.
    PlayerSharedState& Shared();

private:
    void FindHoverEffect(world::CObj& ship);
    void KeepLock(const world::CObj& ship);
    void BurnAfterburner(CPlayerCtrl2& t, float dt);
    void HoldUnderCeiling(const CPlayerCtrl2& t);
    math::Vec3 OtherSideVelocity(world::CObj& other) const;
    // The first touch of a new partner: a jet takes a fifth of the ship's health and drops to hover, a hovering
    // ship a hundredth; then the pair ignores each other for a moment.
    void CrashInto(world::CObj& ship, world::CObj& other, float maxHealth);
    // The point, raised where needed to keep the clearance over the cell maxima that the previous position had.
    static math::Vec3 KeepClearance(math::Vec3 q, const math::Vec3& prev);
    void BounceOff(world::CObj& ship, world::CObj& other, const world::CObj& part, const math::Vec3& v,
                   const math::Vec3& u, float maxHealth);
    // What one frame of HandleInput reads once and its steps share.
    struct PilotFrame {
        media::CInputMgr& input;
        CPlayerCtrl2& ship; // the template
        uint32_t actions = 0, previous = 0;
        bool hover = false; // the mode as the frame began
        uint32_t viewKeys = 0;
        bool braking = false, modeKeyHeld = false;
        bool turning = false, pitching = false, forward = false, backward = false;
    };
    bool ChannelOpen(uint32_t bit) const;
    // The stick of that input table entry, 0 while its channel is closed.
    float StickInput(const media::CInputMgr& input, uint32_t bit, int entry) const;
    void SteerBrake(PilotFrame& f);
    void SteerTurn(PilotFrame& f, float dt);
    void SteerStrafe(PilotFrame& f, float dt);
    void DecayYaw(float dt);
    void SteerNose(PilotFrame& f);
    void SteerLift(const PilotFrame& f);
    void SteerThrust(PilotFrame& f);
    void HandleFlightModeKey(const PilotFrame& f);
    void HandleWeaponGroupKeys(const PilotFrame& f);
    void HandleTriggers(const PilotFrame& f, world::CViewer* camera, float dt);
    void HomeFlaps(const PilotFrame& f);
    void HandleLockKey(const PilotFrame& f);
    void HandleActionKey(const PilotFrame& f);
    void HandleZoom(const PilotFrame& f, world::CViewer* camera, float dt);
    void HandleViewKeys(const PilotFrame& f, world::CViewer& view, float dt);

    void DriveFlap(int slot, float input);
    void DriveEngine(int slot, float speed, float target);
    // Plays the slot's animation with the time scale and direction; nothing without a manager or animation.
    void PlaySlot(int slot, float timeScale, bool backward);
    float SlotPosition(int slot) const;
    void LeaveArea();
    void ComeBack(bool slipOffEvents);
    bool FireSystem(uint32_t system, uint32_t target, int slot);
    // The salvo's shot count for a charge: the charge's share of the charge time (at most all) of the projectiles.
    int32_t SalvoShots(float charge) const;
    // Shot i of n from every system of the group in order, the first system on the left.
    bool FireSalvo(int32_t group, const math::Vec3& aimPoint, float range, int32_t shots);

    PlayerSharedState unshared_;
};
// The level's current camera, or null outside a level.
world::CViewer* LevelCamera();

// Registers "cplayerctrl2" and "cplayer" and attaches the player controls of the level, which keep the state
// the player ships share.
void InstallPlayerClasses();

} // namespace actors
