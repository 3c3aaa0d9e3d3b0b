/*
 * Puts a gun under the player's control: it turns the turret and mount from the sticks, picks an
 * assist target, fires from the triggers and steers the level camera. Instantiate copies the
 * template's player settings into the instance and Init finds or creates the aim marker. Update
 * then moves the marker and refreshes the gun's axes before it fires or calls HandleInput, because
 * target selection and camera orbit read those axes. Within HandleInput the parts turn first, then
 * the target is chosen, then the weapons fire, and the camera comes last, using the angles stored
 * while turning.
 */
#include "ai/playergunctrl2.h"

#include <algorithm>
#include <cmath>

#include "actors/playerctrl2.h"
#include "ai/gunmath.h"
#include "ai/gunweapons.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "game/gamemanager.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/matrix.h"
#include "math/vector.h"
#include "media/inputmgr.h"
#include "media/services.h"
#include "sim/objcontainer.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/objflags.h"
#include "world/scene.h"
#include "world/services.h"
#include "world/viewer.h"

namespace actors {

namespace {

// Bits of the input manager's action mask. The first two act on a fresh press, the left and right
// bits for as long as they are held.
constexpr uint32_t ViewChangeNext = 0x1;
constexpr uint32_t ViewChangePrev = 0x2;
constexpr uint32_t ViewLeft = 0x4;
constexpr uint32_t ViewRight = 0x8;
constexpr float AimMarkerDistance = 5000;
constexpr float AssistRange = 5000;
// A cosine: 0.99 admits candidates up to about 8 degrees off the gun's forward axis.
constexpr float AssistCone = 0.99f;
constexpr float OrbitSpeed = 1.6f; // radians per second

// Zero has its own result, so a part exactly between two sides matches neither 1 nor -1 when a
// restricted side is compared.
float Sign(float v) {
    return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f;
}

// Triggers and zoom are analog: a press is a value past the button's own threshold, in this frame or the last.
bool Held(const media::CInputMgr& input, int32_t button, bool previous) {
    // An index outside the button list, such as -1, counts as not held, so a gun can leave a
    // button unassigned.
    if (button < 0 || button >= static_cast<int32_t>(input.analogButtons.size()))
        return false;
    const auto i = static_cast<size_t>(button);
    return (previous ? input.prevAnalogButtons[i] : input.analogButtons[i]) > input.buttonThresholds[i];
}

} // namespace

// ---- template ---------------------------------------------------------------------------------------------

CPlayerGunCtrl2::CPlayerGunCtrl2() {
    // The option is read once, when the template is made, and reaches the instances through
    // Instantiate. Without a game manager the member keeps its initial value.
    if (game::CGameManager* games = game::GetGameManager())
        invertAxis = games->Options().GetFlag(files::OptionsBlock::InvertAxis);
}

// A derived template can pass in an instance of its own; with null one is created here. The base
// class fills in the common gun part, then the player's part is copied, so later changes to an
// instance do not touch the template.
world::CCtrl2Instance* CPlayerGunCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    if (instance == nullptr)
        instance = new CPlayerGunCtrl2Instance;
    CGunCtrl2::Instantiate(instance);
    if (auto* gun = dynamic_cast<CPlayerGunCtrl2Instance*>(instance)) {
        gun->player = playerSettings;
        gun->invertAxis = invertAxis;
    }
    return instance;
}

// ---- instance ---------------------------------------------------------------------------------------------

bool CPlayerGunCtrl2Instance::Init() {
    turretSpeed = mountSpeed = 0;
    core::CObjManager* kernel = core::GetObjManager();
    world::CScene* scene = world::GetScene();
    if (kernel != nullptr && scene != nullptr) {
        // The marker is looked up by name first, so that several player guns, or a second Init,
        // share one marker.
        core::CBase* marker = scene->FindChild("player_gun_target");
        if (marker == nullptr) {
            // The scene is made current while the marker is created, so that it becomes a child of
            // the scene, where the search above finds it next time.
            kernel->PushCurrent(scene);
            marker = kernel->CreateByClassName("cobj", "player_gun_target");
            kernel->PopCurrent();
        }
        aimMarker_ = gunmath::HandleOf(world::AsObj(marker));
    }
    return CGunCtrl2Instance::Init();
}

bool CPlayerGunCtrl2Instance::Update(float dt) {
    // Runs ahead of the activity test, so the health step is made for an inactive gun too.
    HealthStep(dt);
    if (!IsActive())
        return false;
    world::CObj* object = GetObject();
    if (object == nullptr)
        return true;
    world::CObj* mount = Mount();
    // The marker sits far out on the mount's forward axis: a mount at (10, 2, 0) facing along z
    // puts it at (10, 2, 5000). FireAll aims at it when there is no target.
    if (world::CObj* marker = AimMarker(); marker != nullptr && mount != nullptr) {
        const math::Vec3 f = gunmath::AxesOf(mount).forward;
        const math::Vec3& p = mount->GetPosition();
        marker->SetPosition(
            {p.x + f.x * AimMarkerDistance, p.y + f.y * AimMarkerDistance, p.z + f.z * AimMarkerDistance});
    }
    // The part nearest the muzzle gives the line of fire: the barrel if there is one, else the
    // mount, the turret and at last the object itself.
    const world::CObj* part = Barrel() != nullptr   ? Barrel()
                              : mount != nullptr    ? mount
                              : Turret() != nullptr ? Turret()
                                                    : object;
    const gunmath::Axes axes = gunmath::AxesOf(part);
    right = axes.right;
    up = axes.up;
    forward = axes.forward;
    // Automatic fire depends neither on the trigger nor on the player's controls being on.
    if (settings.fireAbility && player.autofire)
        FireAll(0);
    if (controlsEnabled && Alive())
        HandleInput(dt);
    return true;
}

// Moves a speed v towards e times the turn speed, where e is the stick's deflection, and returns
// the new speed. The caller's turning flag makes the on and off events go out once per movement
// and not on each frame.
float CPlayerGunCtrl2Instance::Ramp(float e, float v, float acceleration, float dt, bool& turning, const char* on,
                                    const char* off) {
    const float s = settings.turnSpeed;
    world::CCtrl2* t = GetTemplate();
    if (e != 0) {
        if (!turning) {
            turning = true;
            if (t != nullptr)
                t->FireEvent(on);
        }
        if (e > 0) {
            // Against an opposite motion the turn speed is added as a brake. With e 0.5, turn
            // speed 2, acceleration 4 and dt 0.1, a speed of 0 becomes 0.2, and -1 becomes -0.6.
            // The cap is 1, so easing the stick from full to half cuts the speed to 1 at once.
            const float h = e * acceleration + (v < 0 ? s : 0.0f);
            v = std::min(v + dt * h, e * s);
        } else {
            v = v > 0 ? v - dt * s + dt * e * acceleration : v + dt * e * acceleration;
            v = std::max(v, e * s);
        }
        return v;
    }
    if (turning) {
        turning = false;
        if (t != nullptr)
            t->FireEvent(off);
    }
    // Towards 0 whatever the sign of the turn speed: a negative one (which turns the part the other way) would
    // otherwise speed it up without end once the stick is let go.
    const float decay = dt * std::fabs(s);
    // The bound at 0 stops the decay from overshooting: with a step of 0.2, a speed of 0.15 ends
    // at 0 and not at -0.05.
    return v > 0 ? std::max(v - decay, 0.0f) : std::min(v + decay, 0.0f);
}

void CPlayerGunCtrl2Instance::HandleInput(float dt) {
    media::CInputMgr* input = media::GetInputMgr();
    if (input == nullptr)
        return;
    const uint32_t now = input->actionMask;
    const uint32_t before = input->prevActionMask;
    // A press is a bit that is set now and was clear in the previous frame.
    const bool nextPress = (now & ViewChangeNext) != 0 && (before & ViewChangeNext) == 0;
    const bool prevPress = (now & ViewChangePrev) != 0 && (before & ViewChangePrev) == 0;
    const bool leftHeld = (now & ViewLeft) != 0;
    const bool rightHeld = (now & ViewRight) != 0;

    turretSpeed = Ramp(input->GetStickAxis(turretStickAxis), turretSpeed, player.turretTurnAcc, dt, turretTurning,
                       "turnon", "turnoff");
    // Ramp may have fired an event, and its handlers can end the gun; the rest of the frame is
    // then dropped. The same holds after the mount's ramp and after the Fire calls below.
    if (!Alive())
        return;
    TurnTurretByInput(dt, turretSpeed);
    // A positive pitch speed raises the mount. Without invertAxis the stick value is negated, so
    // pushing the axis to 0.5 asks for half speed downwards.
    const float pitch = input->GetStickAxis(mountStickAxis);
    mountSpeed =
        Ramp(invertAxis ? pitch : -pitch, mountSpeed, player.mountTurnAcc, dt, mountTurning, "mounton", "mountoff");
    if (!Alive())
        return;
    TurnMountByInput(dt, mountSpeed);
    // Has to come before the firing, since FireAll shoots at the target chosen here. The forward
    // axis it uses was taken in Update, before this frame's turn.
    SelectAssistTarget();

    bool fired = false;
    bool firedSecond = false;
    if (settings.fireAbility) {
        // The trigger is compared with the gun's own flag and not with the last frame's input, so
        // one already held when the controls come on counts as pressed.
        const bool held = Held(*input, fireButton, false);
        if (!triggerHeld && held) {
            triggerHeld = true;
            if (!Fire("rtriggeron"))
                return;
        } else if (triggerHeld && !held) {
            triggerHeld = false;
            if (!Fire("rtriggeroff"))
                return;
        }
        // The second trigger needs a fresh press: one held from before the controls came on does not count.
        const bool heldSecond = Held(*input, secondFireButton, false);
        if (!secondTriggerHeld && heldSecond && !Held(*input, secondFireButton, true))
            secondTriggerHeld = true;
        else if (secondTriggerHeld && !heldSecond)
            secondTriggerHeld = false;
        // True when a weapon really fired and not merely while the trigger is held, so "fire" and
        // "fireoff" follow the shots. With fire ability off both stay false, which sends the off
        // events if the last frame had fired.
        fired = triggerHeld && FireAll(0);
        firedSecond = secondTriggerHeld && FireAll(1);
    }
    if (fired != lastFire) {
        lastFire = fired;
        if (!Fire(fired ? "fire" : "fireoff"))
            return;
    }
    if (firedSecond != lastSecondFire) {
        lastSecondFire = firedSecond;
        if (!Fire(firedSecond ? "fire2" : "fire2off"))
            return;
    }

    world::CViewer* camera = LevelCamera();
    if (camera == nullptr)
        return;
    // The zoom button's value from 0 to 255 becomes 0 to 1, without a threshold: 51 gives 0.2 and
    // a zoom-in rate of 1. At 0 the camera zooms back out.
    const float zoom = zoomButton >= 0 && zoomButton < static_cast<int32_t>(input->analogButtons.size())
                           ? input->analogButtons[static_cast<size_t>(zoomButton)] / 255.0f
                           : 0.0f;
    if (zoom > 0)
        camera->ZoomIn(5 * zoom, dt);
    else
        camera->ZoomOut(10, dt);
    UpdateViewModes(*camera, nextPress, prevPress);
    // In the frame of a view change the camera does not orbit. With both directions held left
    // wins, and the camera eases back to its orientation only when neither is held.
    if (leftHeld && !nextPress && !prevPress)
        OrbitCamera(*camera, dt, -1);
    else if (rightHeld && !nextPress && !prevPress)
        OrbitCamera(*camera, dt, 1);
    else if (!leftHeld && !rightHeld)
        camera->SlerpOrientation(dt);
    RestrictCameraDistance(*camera);
}

// Switches the level camera between its view modes. A next press takes the flyby, smart and turn
// views to the hooked one; a previous press takes the hooked, flyby and turn views to the smart
// one.
void CPlayerGunCtrl2Instance::UpdateViewModes(world::CViewer& camera, bool nextPress, bool prevPress) {
    const int32_t mode = camera.viewMode;
    if (nextPress && !previousNextPress &&
        (mode == world::ViewFlyby || mode == world::ViewSmart || mode == world::ViewTurn)) {
        camera.SetViewMode(world::ViewHooked);
        rememberedViewMode = camera.viewMode;
        firstPrev = true;
    }
    if (prevPress && !previousPrevPress) {
        // The mode is read again, because the next press above may have changed it in this same
        // call.
        const int32_t current = camera.viewMode;
        if (current == world::ViewHooked) {
            // With firstPrev unset, the first press in the hooked view merely sets it and the
            // second one leaves the view. Entering by a next press sets it, so a single press
            // leaves again.
            if (firstPrev) {
                camera.SetViewMode(world::ViewSmart);
                rememberedViewMode = camera.viewMode;
            } else {
                firstPrev = true;
            }
        } else if (current == world::ViewFlyby || current == world::ViewTurn) {
            camera.SetViewMode(world::ViewSmart);
            rememberedViewMode = camera.viewMode;
        }
    }
    // In the frame after a previous press, a camera in the back view goes to the fixed variant of
    // the remembered mode.
    if (!prevPress && previousPrevPress && camera.viewMode == world::ViewBack)
        camera.SetViewMode(rememberedViewMode == world::ViewHooked ? world::ViewHookedFix : world::ViewSmartFix);
    previousNextPress = nextPress;
    previousPrevPress = prevPress;
}

void CPlayerGunCtrl2Instance::RestrictCameraDistance(world::CViewer& camera) {
    // The full distance is restored on each call, so the view recovers by itself once no
    // restriction applies.
    camera.SetCurrentFocusDistance(camera.FocusDistance());
    if (!viewRestrict || camera.viewMode != world::ViewSmart)
        return;
    // How far into its restricted zone a part has turned: 1 at the front, 0 at the restrict angle.
    auto share = [](float angle, float limit, float restrictSide, float side) {
        // Angles behind the part's parent are folded onto the front, so 2.64 counts as 0.5; the
        // side argument keeps the two apart. A restrictSide of 0 applies to either side.
        if (angle > 1.5707964f)
            angle = 3.1415927f - angle;
        if (restrictSide != 0 && restrictSide != side)
            return 0.0f;
        // The sign of the limit chooses the direction in which the share grows. At angle 0.25 a
        // limit of 1 gives 0.25, and a limit of -1 gives 0.75. At or past the limit both give 0.
        if (limit >= 0)
            return limit > angle ? angle / limit : 0.0f;
        return -limit > angle ? 1 - angle / -limit : 0.0f;
    };
    const float turret = share(turretAngle, turretRestrictAngle, turretRestrictSide, turretFrontSign);
    const float mount = share(mountAngle, mountRestrictAngle, mountRestrictSide, mountSide);
    const float f = std::max({turret, mount, 0.0f});
    // Blends between the two distances by the larger share: with a focus distance of 20, a
    // restricted one of 8 and f 0.25, the result is 17.
    camera.SetCurrentFocusDistance(camera.FocusDistance() - f * (camera.FocusDistance() - viewRestrictFocusDistance));
}

void CPlayerGunCtrl2Instance::TurnTurretByInput(float dt, float speed) {
    world::CObj* turret = Turret();
    // The angle is measured against the parent's forward axis, so a turret without a parent is not
    // turned.
    const world::CObj* parent = turret != nullptr ? world::AsObj(turret->GetParent()) : nullptr;
    if (parent == nullptr)
        return;
    const gunmath::Axes own = gunmath::AxesOf(turret);
    const gunmath::Axes frame = gunmath::AxesOf(parent);
    // The clamp keeps rounding errors out of acos's domain limits; the smallest angle it yields is
    // about 0.014.
    const float c = std::clamp(math::Vec3Dot(own.forward, frame.forward), -0.9999f, 0.9999f);
    turretFrontSign = Sign(c);
    turretAngle = std::acos(c);
    const float side = math::Vec3Dot(own.forward, frame.right);
    // The angle takes the sign of the wished turn, so a part past its limit can still come back.
    // With an upper limit of 1 and the turret 1.1 to the right, turning right gives 1.1 and is
    // refused, while turning left gives -1.1 and is allowed.
    const float a = speed < 0 ? -turretAngle : turretAngle;
    if (side > 0 ? a >= settings.turretUpper : a <= settings.turretLower)
        return;
    gunmath::TurnBy(*turret, true, dt * speed);
}

void CPlayerGunCtrl2Instance::TurnMountByInput(float dt, float speed) {
    world::CObj* mount = Mount();
    const world::CObj* parent = mount != nullptr ? world::AsObj(mount->GetParent()) : nullptr;
    if (parent == nullptr)
        return;
    const gunmath::Axes own = gunmath::AxesOf(mount);
    const gunmath::Axes frame = gunmath::AxesOf(parent);
    const float c = std::clamp(math::Vec3Dot(own.forward, frame.forward), -0.9999f, 0.9999f);
    mountAngle = std::acos(c);
    // As for the turret, but the side is measured along the parent's up axis: positive means
    // raised.
    mountSide = Sign(math::Vec3Dot(own.forward, frame.up));
    const float a = speed < 0 ? -mountAngle : mountAngle;
    if (mountSide > 0 ? a >= settings.mountUpper : a <= settings.mountLower) {
        // At the stop the speed is dropped, so that turning back starts from rest and need not
        // first brake.
        mountSpeed = 0;
        return;
    }
    gunmath::TurnBy(*mount, false, dt * speed);
}

void CPlayerGunCtrl2Instance::OrbitCamera(world::CViewer& camera, float dt, float direction) {
    const world::CObj* part = Mount() != nullptr ? Mount() : GetObject();
    if (part == nullptr)
        return;
    math::Mat3 rotation;
    math::QuatRotationMatrix(part->GetRotation(), rotation);
    math::Mat3 combined;
    math::Mat3Multiply(combined, camera.hookTurn, rotation);
    math::Vec3 f;
    math::Mat3GetRow(combined, f, 2);
    // d and s place the camera's direction against the gun's forward and right axes. The cosine
    // falls as the angle grows, so d at or below the limit's cosine means the limit is reached:
    // for 60 degrees that is 0.5. A turn back towards the front passes both tests.
    const float d = math::Vec3Dot(f, forward);
    const float s = math::Vec3Dot(f, right);
    if (direction > 0 && s > 0 && d <= std::cos(player.hookHorizUpper))
        return;
    if (direction < 0 && s < 0 && d <= std::cos(player.hookHorizLower))
        return;
    math::Quat q;
    math::QuatFromAxisAngle(q, math::Vec3{0, 1, 0}, direction * dt * -OrbitSpeed);
    math::Mat3 turn;
    math::QuatRotationMatrix(q, turn);
    math::Mat3 turned;
    math::Mat3Multiply(turned, turn, camera.hookTurn);
    camera.hookTurn = turned;
    camera.chaseTurn = turned;
}

// The direction must have length 1. The way is clear when the ray's hit on the map lies no nearer
// than the given distance: a hit at 40 hides a point at 55. Without a map nothing blocks it.
bool CPlayerGunCtrl2Instance::RayClear(const math::Vec3& from, const math::Vec3& unit, float distance) const {
    const world::CLevelMap* map = world::GetLevelMap();
    if (map == nullptr)
        return true;
    const math::Vec3 hit = map->RayHit(from, unit, player.viewDistance);
    return math::Vec3Length(hit - from) >= distance;
}

bool CPlayerGunCtrl2Instance::InViewCone(const math::Vec3& unitDirection) const {
    const world::CObj* part = Mount() != nullptr ? Mount() : Turret();
    const math::Vec3 f = part != nullptr ? gunmath::AxesOf(part).forward : forward;
    return math::Vec3Dot(unitDirection, f) >= player.viewCos;
}

bool CPlayerGunCtrl2Instance::CanSee(const math::Vec3& point) {
    const world::CObj* from = Mount() != nullptr ? Mount() : Turret() != nullptr ? Turret() : GetObject();
    if (from == nullptr)
        return false;
    const math::Vec3 d = point - from->GetPosition();
    const float length = math::Vec3Length(d);
    // The lower bound also keeps the division below away from zero.
    if (length < 0.5f || length > player.viewDistance)
        return false;
    const math::Vec3 unit{d.x / length, d.y / length, d.z / length};
    if (!InViewCone(unit))
        return false;
    // The terrain blocks the view only while the map is displayed; otherwise distance and cone
    // decide alone.
    const world::CLevelMap* map = world::GetLevelMap();
    if (map != nullptr && (map->displayFlags & world::displayflag::Visible) != 0)
        return RayClear(from->GetPosition(), unit, length);
    return true;
}

// Keeps or replaces the target that FireAll shoots at. Without a level map the present target is
// left alone.
void CPlayerGunCtrl2Instance::SelectAssistTarget() {
    if (world::GetLevelMap() == nullptr)
        return;
    float cone = 0;
    bool found = false;
    for (size_t i = 0; i < WeaponSystemCount() && !found; ++i)
        if (world::CObj* system = WeaponSystem(i))
            found = gunweapons::SlotAssistCone(system, 0, cone);
    // No cosine exceeds 1, so a cone of 1 or more can hold no target; clearing it sends the shots
    // to the aim marker.
    if (!found || cone >= 1) {
        SetTarget(nullptr);
        return;
    }
    const world::CObj* object = GetObject();
    if (object == nullptr)
        return;
    const math::Vec3& origin = object->GetPosition();
    // The unit direction and distance to the point; false at the gun's own position.
    auto toward = [&](const math::Vec3& p, math::Vec3& unit, float& distance) {
        const math::Vec3 d = p - origin;
        distance = math::Vec3Length(d);
        if (!(distance > 0))
            return false;
        unit = {d.x / distance, d.y / distance, d.z / distance};
        return true;
    };
    math::Vec3 unit;
    float distance = 0;
    // A target still active, inside the weapon's own cone and in clear view is kept, even if
    // another object is now nearer, so the aim does not jump about. New candidates are measured
    // against AssistCone instead.
    if (const world::CObj* t = Target(); t != nullptr && t->IsActive() && toward(t->GetPosition(), unit, distance) &&
                                         math::Vec3Dot(unit, forward) > cone && RayClear(origin, unit, distance))
        return;

    SetTarget(nullptr);
    sim::CObjContainer* container = FocusContainer();
    if (container == nullptr)
        return;
    core::CObjManager* kernel = core::GetObjManager();
    const core::CClassDescriptor* projectile = kernel != nullptr ? kernel->GetClass("cweaponctrl2") : nullptr;
    constexpr uint8_t wanted = world::objflag::CollisionOn | world::objflag::Active;
    float best = AssistRange * AssistRange;
    world::CObj* chosen = nullptr;
    for (int32_t i = 0; i < container->Count(); ++i) {
        world::CObj* candidate = container->GetObjectAt(i);
        // One comparison tests three bits: collision and active must be set, parked must be clear.
        if (candidate == nullptr || candidate == object ||
            (candidate->objectFlags & (wanted | world::objflag::Parked)) != wanted)
            continue;
        // Objects with a projectile controller are passed over, so the assist does not aim at
        // shots in flight.
        if (projectile != nullptr && candidate->FindController(projectile) != nullptr)
            continue;
        const float distanceSq = gunmath::DistanceSq(candidate->GetPosition(), origin);
        // The cheap distance tests come before the ray. Since best shrinks with each hit, the
        // nearest visible candidate wins, and of two at equal distance the first.
        if (!(distanceSq > 0) || distanceSq >= best || !toward(candidate->GetPosition(), unit, distance))
            continue;
        if (math::Vec3Dot(unit, forward) > AssistCone && RayClear(origin, unit, distance)) {
            best = distanceSq;
            chosen = candidate;
        }
    }
    SetTarget(chosen);
}

bool CPlayerGunCtrl2Instance::FireAll(uint32_t slot) {
    world::CObj* aim = Target() != nullptr ? Target() : AimMarker();
    bool any = false;
    for (size_t i = 0; i < WeaponSystemCount(); ++i)
        if (world::CObj* system = WeaponSystem(i))
            any = gunweapons::FireAtTarget(system, aim, slot) || any;
    return any;
}

world::CObj* CPlayerGunCtrl2Instance::AimMarker() const {
    return core::Resolve<world::CObj>(aimMarker_);
}

sim::CObjContainer* CPlayerGunCtrl2Instance::FocusContainer() const {
    return core::Resolve<sim::CObjContainer>(focusContainer_);
}

void CPlayerGunCtrl2Instance::SetFocusContainer(sim::CObjContainer* container) {
    focusContainer_ = gunmath::HandleOf(container);
}

// Finds the first object in container order that CanSee accepts, which need not be the nearest.
// The previous result is cleared beforehand, so a failed search leaves no seen object behind.
bool CPlayerGunCtrl2Instance::SeeContainerObject(sim::CObjContainer& container) {
    seenContainer_ = container.GetHandle();
    seenObject_ = 0;
    seenIndex = NoTarget;
    for (int32_t i = 0; i < container.Count(); ++i)
        if (world::CObj* candidate = container.GetObjectAt(i);
            candidate != nullptr && CanSee(candidate->GetPosition())) {
            seenObject_ = candidate->GetHandle();
            seenIndex = i;
            return true;
        }
    return false;
}

world::CObj* CPlayerGunCtrl2Instance::SeenObject() const {
    return core::Resolve<world::CObj>(seenObject_);
}

CPlayerGunCtrl2Instance* FindPlayerGun(core::CBase* object) {
    world::CObj* o = world::AsObj(object);
    // The descriptor is the key for the controller search, so while it is null no player gun can
    // be found.
    if (o == nullptr || CPlayerGunCtrl2::Descriptor == nullptr)
        return nullptr;
    return dynamic_cast<CPlayerGunCtrl2Instance*>(o->FindController(CPlayerGunCtrl2::Descriptor));
}

// Does nothing for an object without a player gun. While the controls are off HandleInput is not
// called, so speeds and trigger flags keep their last values.
void SetPlayerGunControl(core::CBase* object, bool on) {
    if (CPlayerGunCtrl2Instance* gun = FindPlayerGun(object))
        gun->controlsEnabled = on;
}

} // namespace actors
