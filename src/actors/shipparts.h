#pragma once
// The state of a piloted ship, in the parts a ship has: what it may do (limits), how it flies (flight), what the
// pilot's controls are doing (controls), what touches it (contacts), what it aims at (targeting), its guns
// (weapons), where it is in the level's play area (play area) and how its moving parts are animated
// (animations). The player controller's instance is made of these parts; its methods do the work. Objects the
// parts name are held by handle. Game thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

#include "actors/shipmodel.h"
#include "math/constants.h"
#include "math/types.h"

namespace actors {

namespace inputchannel {
inline constexpr uint32_t Turn = 0x1;
inline constexpr uint32_t Strafe = 0x2;
inline constexpr uint32_t Nose = 0x4;
inline constexpr uint32_t Lift = 0x8;
inline constexpr uint32_t Thrust = 0x10;
inline constexpr uint32_t FlightModeKey = 0x20;
inline constexpr uint32_t Backward = 0x40;
inline constexpr uint32_t SelectWeapon = 0x80;
inline constexpr uint32_t Fire = 0x100;
inline constexpr uint32_t Zoom = 0x200;
inline constexpr uint32_t TurnView = 0x400;
inline constexpr uint32_t Action = 0x800;
inline constexpr uint32_t All = 0xFFFFFFFFu;
} // namespace inputchannel

// The six ship animation slots, by index.
enum PlayerAnimSlot : int {
    AnimLeftFlap = 0,
    AnimRightFlap,
    AnimLeftEngine,
    AnimRightEngine,
    AnimJetToHover,
    AnimHatch
};
inline constexpr int PlayerAnimSlotCount = 6;
inline constexpr std::array<std::string_view, PlayerAnimSlotCount> PlayerAnimSlotNames = {
    "l_flap_up", "r_flap_up", "l_engine_down", "r_engine_down", "jet_2_hover", "mg_heck_up"};

// What a ship may do, kept by the template for new ships and by each ship for itself: its view cone (for seeing
// and aiming at targets), the yaw and pitch limits of its nose, the flight modes it may fly in, whether the
// ground's height counts, the camera's hook limits and whether it may fire.
struct ShipLimits {
    // The hook limit pair that starts at `first` (0 horizontal, 2 vertical), in radians.
    void SetHookLimits(size_t first, float a, float b) {
        hookLimits[first] = a;
        hookLimits[first + 1] = b;
    }
    void SetFireAbility(bool on) { fireAbility = on; }

    float viewCosine = 0.707f;
    bool hoverModeOnly = false;
    bool jetModeOnly = false;
    float pitchDownSine = -0.707f;
    float pitchUpSine = 0.707f;

    float ViewDistance() const { return viewDistance; }
    float LowYawLimit() const { return lowYawLimit; }
    float UpYawLimit() const { return upYawLimit; }
    float HookLimit(size_t i) const { return hookLimits[i]; }

private:
    // The ship and its template are the only ones to touch these.
    friend class CPlayerCtrl2;
    friend class CPlayerCtrl2Instance;

    float viewDistance = 3840;
    float lowYawLimit = 0;
    float upYawLimit = 1.0f;
    bool considerHeight = true;
    bool fireAbility = true;
    // Horizontal first, second; vertical second, first (radians).
    std::array<float, 4> hookLimits{-45 * math::DegreesToRadians, 45 * math::DegreesToRadians,
                                    15 * math::DegreesToRadians, -15 * math::DegreesToRadians};
};

// The flight model: the mode, the forces and torques gathered for the next integration, the ship's axes as
// this frame found them, the yaw rates, the afterburner and the roll-levelling clock.
struct ShipFlight {
    bool InJetFlight() const { return flightMode == FlightJet; }

    int32_t flightMode = FlightHover;
    math::Vec3 forceAccum;
    bool aboveHoverMax = false;
    math::Vec3 rightAxis, upAxis, forwardAxis;
    float yawStep = 0;
    bool boostOn = false;
    float boostTime = 5.0f; // seconds of afterburner left

private:
    // The ship and its template are the only ones to touch these.
    friend class CPlayerCtrl2;
    friend class CPlayerCtrl2Instance;

    math::Vec3 torqueAccum;
    float thrustFactor = 1.0f;
    int32_t savedFlightMode = FlightHover;
    float forwardThrust = 0;
    float antiGravity = 0;
    bool steeredThisFrame = false;
    // Radians per second (per second for the accelerations).
    float hoverYawAcc = 0.4f * 1.5707963f, hoverYawMax = 0.75f * 1.5707963f;
    float jetYawAcc = 0.4f * 1.5707963f, jetYawMax = 0.6f * 1.5707963f;
    float levelTimer = 0;
};

// The pilot's controls: the bound input codes, the channels open to the pilot, the toggles and held keys, the
// camera's view and zoom, and the pilot's preferences from the options.
struct ShipControls {
    // The analog button bound to the map.
    int32_t MapButton() const { return inputTable[13]; }
    // False while the view key, held past a toggle, waits for its release.
    bool ViewToggleArmed() const { return viewToggleArmed; }

    std::array<int32_t, 14> inputTable{};
    uint32_t channelMask = inputchannel::All;

private:
    // The ship and its template are the only ones to touch these.
    friend class CPlayerCtrl2;
    friend class CPlayerCtrl2Instance;

    bool viewToggleArmed = true;
    int32_t rememberedViewMode = 9;
    bool viewPrevHeld = false, viewNextHeld = false;
    bool zoomed = false, zoomActive = false;
    bool actionOn = false;
    bool leftFlapJet = false, rightFlapJet = false;
    bool invertPitch = false, proControl = false, hoverNormalize = true;
};

// What touches the ship: the aim feeler and the five down feelers, the ground and water below, skids, the last
// collision and where hits came from (the hits themselves are counted in a HitRecord, shipmodel.h).
struct ShipContacts {
    enum class Side { Front, Back, Right, Left };
    // Whether a hit came from that side.
    bool HitFrom(Side side) const {
        switch (side) {
        case Side::Front:
            return hitFront;
        case Side::Back:
            return hitBack;
        case Side::Right:
            return hitRight;
        case Side::Left:
            return hitLeft;
        }
        return false;
    }

    bool groundSeen = false;
    float groundDistance = 100;
    bool sliding = false;
    bool noSink = false;
    bool hitLeft = false;

private:
    // The ship and its template are the only ones to touch these.
    friend class CPlayerCtrl2;
    friend class CPlayerCtrl2Instance;

    bool hitFront = false, hitBack = false, hitRight = false;
    // A real-time sequence holds the ship: no collision response.
    bool heldForSequence = false;
    uint32_t aimFeeler = 0;
    bool aimFeelerHit = false;
    std::array<uint32_t, 5> downFeelers{}; // front, back, left, right, centre
    bool hoverFxOn = false;
    uint32_t hoverFxObject = 0;
    float slideTimer = 0, slideDuration = 0.3f;
    bool slipOnWater = false;
    float frameTime = 0;
    uint32_t lastCollisionPartner = 0;
    // The AI ship this ship's last ram destroyed: touching its wreck again is no second ram.
    uint32_t rammedWreck = 0;
    uint32_t collSafeContainer = 0;
};

// What the ship aims at and sees: the aim point and its distance, the aimed and locked targets, the containers
// targets and seen objects come from, and the destination.
struct ShipTargeting {
    uint32_t LockedTarget() const { return lockedHandle; }
    float TargetRange() const { return targetRange; }
    float WsTolerance() const { return wsTolerance; }

    uint32_t lockedHandle = 0;

private:
    // The ship and its template are the only ones to touch these.
    friend class CPlayerCtrl2;
    friend class CPlayerCtrl2Instance;

    float aimDistance = 3840;
    float aimDistanceMax = 5000;
    uint32_t aimPointHandle = 0;
    uint32_t aimedTarget = 0; // the target of the aiming, which "selectclosesttarget" may set apart from the handle
    uint32_t aimedTargetHandle = 0;
    std::array<uint32_t, 2> aimHitObjects{};
    std::array<uint32_t, 2> aimProbeObjects{}; // what the probe hit in the last whole step, none when it missed
    float keepLockRangeSq = 36000000.0f;
    float targetRange = 5000;
    uint32_t targetContainer = 0, seeContainer = 0;
    int32_t targetIndex = 0, seenIndex = 0;
    uint32_t seenContainerObject = 0;
    float wsTolerance = 0.996f;
    math::Vec3 destination;
    uint32_t baseObject = 0;
};

// The guns: the weapon groups and the current one, the focus containers, the two triggers' charges and the rear
// turret.
struct ShipWeapons {
    bool HasWeaponGroups() const { return !weaponGroups.empty(); }
    int32_t CurrentGroup() const { return currentGroup; }
    // How far each trigger's charge has built up, and whether it is building now.
    float PrimaryCharge() const { return primaryCharge; }
    float SecondaryCharge() const { return secondaryCharge; }
    bool PrimaryCharging() const { return primaryCharging; }
    bool SecondaryCharging() const { return secondaryCharging; }

    int32_t currentGroup = 0;
    float primaryCharge = 0, secondaryCharge = 0;
    bool primaryCharging = false;
    uint32_t turretHandle = 0;

private:
    // The ship and its template are the only ones to touch these.
    friend class CPlayerCtrl2;
    friend class CPlayerCtrl2Instance;

    std::multimap<int32_t, uint32_t> weaponGroups; // weapon system handles, in the order added
    bool secondaryCharging = false;
    uint32_t focusContainer = 0;
    std::array<uint32_t, 8> groupFocusContainers{};
    bool primaryWaitRelease = true, secondaryWaitRelease = true;
    bool lastPrimaryFire = false, lastSecondaryFire = false;
};

// Where the ship is in the level's play area and altitude bands, and the flight back into it.
struct ShipPlayArea {
    int32_t altitudeBand = 0;
    bool returning = false;

private:
    // The ship and its template are the only ones to touch these.
    friend class CPlayerCtrl2;
    friend class CPlayerCtrl2Instance;

    int32_t playAreaZone = 0;
    float zoneTimer = 0;
    math::Vec3 returnDirection;
};

// The moving parts: the animation bound to each slot with its repeat, direction and time scale, and the inputs
// that drive the flaps, engines and gun hatch.
struct ShipAnimations {
    std::array<int32_t, PlayerAnimSlotCount> animIds{};

    float AnimTimeScale(size_t slot) const { return animTimeScale[slot]; }
    // The last values the flaps, engines and gun hatch were driven with: what the other machines of a network game
    // replay on their copies of the ship.
    float LeftFlapInput() const { return leftFlapInput; }
    float RightFlapInput() const { return rightFlapInput; }
    float LeftEngineSpeed() const { return leftEngineSpeed; }
    float LeftEngineTarget() const { return leftEngineTarget; }
    float RightEngineSpeed() const { return rightEngineSpeed; }
    float RightEngineTarget() const { return rightEngineTarget; }
    float HatchInput() const { return hatchInput; }

private:
    // The ship and its template are the only ones to touch these.
    friend class CPlayerCtrl2;
    friend class CPlayerCtrl2Instance;

    float leftEngineSpeed = 0, leftEngineTarget = 1, rightEngineSpeed = 0, rightEngineTarget = 1;

    std::array<int32_t, PlayerAnimSlotCount> animRepeat{};
    std::array<bool, PlayerAnimSlotCount> animBackward{};
    std::array<float, PlayerAnimSlotCount> animTimeScale{1, 1, 1, 1, 1, 1};
    float leftFlapInput = 0, rightFlapInput = 0;
    float hatchInput = 0;
};

} // namespace actors
