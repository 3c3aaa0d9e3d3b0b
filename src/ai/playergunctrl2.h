#pragma once
// The player's gun ("cplayergunctrl2", below "cgunctrl2"): a turret under the player's hands, like the rear gun on
// the player's ship. Parts, settings and commands are the gun turret's; its decision-making is replaced by input.
// The stick slews turret and mount, with acceleration and braking so the gun has weight; the two analog triggers
// shoot; an analog button zooms; the view keys swing the camera round the gun and change the view mode. For
// leading shots, an aim assist looks for a target in a focus container, only within a narrow cone in front.
//
// Script events: "turnon", "turnoff", "mounton", "mountoff" arrive on the template; "rtriggeron", "rtriggeroff",
// "fire", "fireoff", "fire2" and "fire2off" through the instance. Cutscenes take the input away through
// SetPlayerGunControl. Game thread only.
#include <array>
#include <cstdint>

#include "ai/gunctrl2.h"
#include "core/commandprototype.h"

namespace world {
class CViewer;
}

namespace actors {

// The camera and aim settings a template gives each new player gun, which the "both" commands then change.
class PlayerGunSettings {
public:
    float ViewDistance() const { return viewDistance; }
    float ViewCosine() const { return viewCos; }
    // Horizontal lower and upper, vertical lower and upper (radians).
    std::array<float, 4> HookLimits() const { return {hookHorizLower, hookHorizUpper, hookVertLower, hookVertUpper}; }

private:
    // The player gun and its template are the only ones to touch these.
    friend class CPlayerGunCtrl2;
    friend class CPlayerGunCtrl2Instance;

    float viewDistance = 3840;
    float viewCos = 0.707f;
    float hookHorizLower = -0.7853982f; // radians the camera may orbit to either side of the gun
    float hookHorizUpper = 0.7853982f;
    float hookVertUpper = 0.3926991f; // stored only: nothing limits the camera vertically
    float hookVertLower = -0.7853982f;
    bool autofire = false;
    float turretTurnAcc = 1.7453293f; // radians per second squared
    float mountTurnAcc = 1.7453293f;
};

class CPlayerGunCtrl2 : public CGunCtrl2 {
public:
    // The invert-axis setting is taken from the game manager when it has one.
    CPlayerGunCtrl2();

    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    PlayerGunSettings playerSettings;
    bool invertAxis = false;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

class CPlayerGunCtrl2Instance : public CGunCtrl2Instance, public IPlayerGunControl {
public:
    // Speeds at rest, the aim marker "player_gun_target" found or made under the scene, then the template's
    // "init".
    bool Init() override;
    // Places the aim marker, takes the axes of the barrel (else mount, turret, object), autofires, and runs the
    // input while controls are enabled; false while inactive.
    bool Update(float dt) override;

    void HandleInput(float dt);
    void TurnTurretByInput(float dt, float speed);
    void TurnMountByInput(float dt, float speed);
    void OrbitCamera(world::CViewer& camera, float dt, float direction);
    void SelectAssistTarget();
    // Distance, view cone and (when the terrain's ray switch is on) a terrain ray.
    bool CanSee(const math::Vec3& point);
    bool InViewCone(const math::Vec3& unitDirection) const;
    // Every weapon system fires at the assist's target, else at the aim marker; true when any fired.
    bool FireAll(uint32_t slot);
    // IPlayerGunControl: the level's switch for the input.
    void SetControlsEnabled(bool on) override { controlsEnabled = on; }

    world::CObj* AimMarker() const;
    sim::CObjContainer* FocusContainer() const;
    void SetFocusContainer(sim::CObjContainer* container);
    // "seecontainerobj": the first member of the container the gun sees, remembered; false when none.
    bool SeeContainerObject(sim::CObjContainer& container);
    world::CObj* SeenObject() const;

    // The camera and aim settings the template gave this gun, which the "both" commands change.
    PlayerGunSettings& PlayerSettings() { return player; }

    bool controlsEnabled = true;
    bool invertAxis = false;
    float turretSpeed = 0, mountSpeed = 0; // radians per second, signed
    bool secondTriggerHeld = false;
    float turretRestrictAngle = 1.5707964f;
    float turretRestrictSide = 0;
    float MountRestrictAngle() const { return mountRestrictAngle; }
    float MountRestrictSide() const { return mountRestrictSide; }

private:
    // The template fills the settings and binds the view restriction through its commands.
    friend class CPlayerGunCtrl2;

    int32_t turretStickAxis = 0;
    int32_t mountStickAxis = 1;
    int32_t fireButton = 7;
    int32_t secondFireButton = 0;
    int32_t zoomButton = 2;
    int32_t seenIndex = NoTarget;
    PlayerGunSettings player;
    bool turretTurning = false, mountTurning = false;
    bool previousNextPress = false, previousPrevPress = false;
    bool firstPrev = true;
    int32_t rememberedViewMode = 2;
    bool triggerHeld = false;
    bool lastFire = false, lastSecondFire = false;
    bool viewRestrict = false;
    float viewRestrictFocusDistance = 250;
    float mountRestrictAngle = 1.5707964f;
    float mountRestrictSide = -1;
    float turretAngle = 0, mountAngle = 0;
    float mountSide = 0, turretFrontSign = 0;

    // One axis of the stick: accelerate, brake against a turn the other way, decay when released; the on and
    // off events are the template's own.
    float Ramp(float e, float v, float acceleration, float dt, bool& turning, const char* on, const char* off);
    // A terrain ray from `from` along the unit direction hits nothing nearer than the distance.
    bool RayClear(const math::Vec3& from, const math::Vec3& unit, float distance) const;
    void UpdateViewModes(world::CViewer& camera, bool nextPress, bool prevPress);
    void RestrictCameraDistance(world::CViewer& camera);

    uint32_t aimMarker_ = 0;
    uint32_t focusContainer_ = 0;
    uint32_t seenContainer_ = 0;
    uint32_t seenObject_ = 0;
};

// The player gun controller's instance on the object, or null.
CPlayerGunCtrl2Instance* FindPlayerGun(core::CBase* object);
// The controls-enabled flag of the player gun on the object (the level's sequences and pauses switch it).
void SetPlayerGunControl(core::CBase* object, bool on);

} // namespace actors
