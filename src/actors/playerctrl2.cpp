/*
 * Turns the pilot's input, the levelling and the level's limits into forces and torques for the
 * player's ship. Update first integrates with what the previous frame gathered, then clears the
 * accumulators and refills them, so the order of its steps matters. ComputeForces only reads those
 * sums. Crossing the outer border takes the controls away: LeaveArea switches toward hover and the
 * flyby view, SteerBackToPlayArea flies the ship home, and ComeBack restores what was saved.
 * Events run scripts that may delete the ship, which is why its life is checked again between
 * steps.
 */
#include "actors/playerctrl2.h"

#include <cfloat>
#include <cmath>

#include "actors/services.h"
#include "core/interfaces.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "game/gamemanager.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/constants.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/obj.h"
#include "world/services.h"
#include "world/viewer.h"

namespace actors {

namespace {

// The vector with y dropped, normalised; zero when it has no horizontal part.
math::Vec3 Horizontal(const math::Vec3& v) {
    const float l = std::sqrt(v.x * v.x + v.z * v.z);
    return l > 0 ? math::Vec3{v.x / l, 0, v.z / l} : math::Vec3{};
}

} // namespace

world::CViewer* LevelCamera() {
    game::CLevelMgr* level = game::GetLevelManager();
    return level != nullptr ? dynamic_cast<world::CViewer*>(level->Viewer()) : nullptr;
}

// ---- template ------------------------------------------------------------------------------------------------

CPlayerCtrl2::CPlayerCtrl2() {
    // Without valid options the defaults of the header stay: no pro control, levelling in hover
    // on, pitch not inverted.
    if (game::CGameManager* games = game::GetGameManager(); games != nullptr && games->Options().IsValid()) {
        const files::OptionsBlock& options = games->Options();
        proControl = options.GetFlag(files::OptionsBlock::JetProfi);
        hoverNormalize = options.GetFlag(files::OptionsBlock::AutoCenter);
        invertPitch = options.GetFlag(files::OptionsBlock::InvertAxis);
    }
}

world::CCtrl2Instance* CPlayerCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    // A derived template can pass in its own instance; only a null one is created here.
    if (instance == nullptr)
        instance = new CPlayerCtrl2Instance;
    sim::CPhysicsCtrl2::Instantiate(instance);
    auto* i = dynamic_cast<CPlayerCtrl2Instance*>(instance);
    // An instance of another class keeps what the base template filled in and gets none of the
    // player settings.
    if (i == nullptr)
        return instance;
    i->lowYawLimit = lowYawLimit;
    i->upYawLimit = upYawLimit;
    // A new instance meets its template and its ship only after it is filled: the mode is taken as it is, without
    // the switch's events and animations, which have no ship to act on yet.
    if (i->GetTemplate() == nullptr)
        i->flightMode = flightMode;
    else
        i->SetFlightMode(flightMode);
    i->viewCosine = viewCosine;
    i->viewDistance = viewDistance;
    i->hoverModeOnly = hoverModeOnly;
    i->jetModeOnly = jetModeOnly;
    i->considerHeight = considerHeight;
    i->hookLimits = hookLimits;
    i->fireAbility = fireAbility;
    if (!fireAbility && i->GetTemplate() != nullptr)
        i->FireEvent("fireoff");
    i->targetRange = targetRange;
    // Going through the setter also moves the level camera's field of view and, in a network game,
    // announces the state.
    i->SetBoost(afterburnerOn);
    i->boostTime = afterburnerTime;
    i->pitchDownSine = pitchDownSine;
    i->pitchUpSine = pitchUpSine;
    i->proControl = proControl;
    i->hoverNormalize = hoverNormalize;
    i->invertPitch = invertPitch;
    return instance;
}

// ---- instance ------------------------------------------------------------------------------------------------

PlayerSharedState& CPlayerCtrl2Instance::Shared() {
    PlayerSharedState* shared = GetPlayerSharedState();
    return shared != nullptr ? *shared : unshared_;
}

CPlayerCtrl2Instance::CPlayerCtrl2Instance() {
    InitInputTable();
}

// Only the feelers' part of the exit: the "exit" script runs while the instance is alive, never from here.
CPlayerCtrl2Instance::~CPlayerCtrl2Instance() {
    ReleaseFeelers();
}

CPlayerCtrl2* CPlayerCtrl2Instance::PlayerTemplate() const {
    return dynamic_cast<CPlayerCtrl2*>(GetTemplate());
}

CPlayerCtrl2Instance* CPlayerCtrl2Instance::Of(const world::CObj* object) {
    // While the class has no descriptor there is nothing to search a ship's controllers for.
    if (object == nullptr || CPlayerCtrl2::Descriptor == nullptr)
        return nullptr;
    return dynamic_cast<CPlayerCtrl2Instance*>(object->FindController(CPlayerCtrl2::Descriptor));
}

bool CPlayerCtrl2Instance::Update(float dt) {
    // An inactive ship still moves on with the forces it has: only the controls are taken from it.
    if (IsActive()) {
        CPhysicsCtrl2Instance::Update(dt);
    } else {
        HealthStep(dt);
        Integrate(dt);
    }
    CPlayerCtrl2* t = PlayerTemplate();
    world::CObj* ship = GetObject();
    if (t == nullptr || ship == nullptr)
        return true;
    // A local watch on the ship's life, because the steps below can run scripts that delete the
    // ship and this instance with it.
    std::weak_ptr<const void> alive = ship->WatchLife();
    RunOnBehalf([&](world::CCtrl2*) {
        frameTime = dt;
        FindHoverEffect(*ship);
        // Cleared only now, after the integration above has used them. It happens before the
        // activity test, so a ship that has been switched off does not keep flying on its last
        // steering input.
        forceAccum = torqueAccum = math::Vec3{};
        forwardThrust = 0;
        appliedTorque = math::Vec3{};
        const math::Quat& q = ship->GetRotation();
        math::QuatAxisX(q, rightAxis);
        math::QuatAxisY(q, upAxis);
        math::QuatAxisZ(q, forwardAxis);
        if (!IsActive())
            return true;
        steeredThisFrame = false;
        lastCollisionPartner = 0;
        if (!sliding && !returning)
            HandleInput(dt);
        // The watch is tested first: if the ship is gone, this instance may be too, and GetObject
        // would then read freed memory. The second test catches an instance moved to another ship.
        if (alive.expired() || GetObject() != ship)
            return true;
        KeepLock(*ship);
        BurnAfterburner(*t, dt);
        if (world::CObj* aim = core::Resolve<world::CObj>(aimPointHandle))
            aim->SetPosition(ship->GetPosition() + forwardAxis * 8000);
        // Runs before the steering, so a ship that crosses the border in this frame is already
        // turned back in the same frame.
        UpdatePlayArea(dt);
        if (returning)
            SteerBackToPlayArea(dt);
        hitFront = hitBack = hitRight = hitLeft = false;
        if (altitudeBand == 2)
            HoldUnderCeiling(*t);
        antiGravity = -t->gravityForce;
        if (flightMode == FlightJet)
            forwardThrust += t->jetThrust;
        forceAccum += forwardAxis * forwardThrust;
        if (flightMode == FlightHover) {
            // For the two seconds after a switch to hover the ship is levelled even while the
            // pilot steers. In a frame without steering the step further down adds its share on
            // top.
            if (levelTimer > 0) {
                AddReturnTorque();
                RollLevelStep();
                levelTimer -= dt;
            }
        } else {
            levelTimer = 0;
        }
        // Pitch levelling in hover depends on hoverNormalize, while roll levelling does not. A
        // zoomed hovering ship gets neither, so its aim stays where the pilot left it.
        if (!steeredThisFrame && !(flightMode == FlightHover && zoomed)) {
            if (flightMode == FlightJet || hoverNormalize)
                AddReturnTorque();
            RollLevelStep();
        }
        if (flightMode == FlightHover && considerHeight)
            UpdateHoverHeight(dt);
        UpdateGroundContact(dt, true);
        if (alive.expired() || GetObject() != ship)
            return true;
        TickSeenState(dt);
        // A ground sighting counts for one frame: UpdateHoverHeight has read it by now, and the
        // distance goes back to its default until a feeler reports again.
        if (groundSeen) {
            groundDistance = t->hoverHeightMin;
            groundSeen = false;
        }
        AimDownFeelers();
        // The aim feeler's findings are handed over here: what it hit since the last frame becomes
        // what IsAimedAt answers from, and no hit empties both entries. The distance restarts at
        // its maximum for the next probe.
        aimDistance = aimDistanceMax;
        aimProbeObjects = aimFeelerHit ? aimHitObjects : std::array<uint32_t, 2>{};
        aimFeelerHit = false;
        return true;
    });
    return true;
}

// The ship's "fx_hover" child, looked up again whenever the one held is gone.
void CPlayerCtrl2Instance::FindHoverEffect(world::CObj& ship) {
    if (core::Resolve<world::CObj>(hoverFxObject) == nullptr) {
        hoverFxObject = 0;
        if (core::CObjManager* kernel = core::GetObjManager()) {
            // The ship is made the current object so that the name is looked up from it; the push
            // needs its matching pop on every path.
            kernel->PushCurrent(&ship);
            if (world::CObj* fx = world::AsObj(kernel->Lookup("fx_hover")))
                hoverFxObject = fx->GetHandle();
            kernel->PopCurrent();
        }
    }
}

// A lock is let go when its target is gone, inactive or out of the keep-lock range ("objlockoff" unless gone).
void CPlayerCtrl2Instance::KeepLock(const world::CObj& ship) {
    if (lockedHandle != 0) {
        world::CObj* locked = core::Resolve<world::CObj>(lockedHandle);
        if (locked == nullptr) {
            lockedHandle = 0;
        } else {
            math::Vec3 d;
            math::Vec3Subtract(d, locked->GetPosition(), ship.GetPosition());
            // Both sides are squares, which saves the root: SetKeepLockRange(5000) stores
            // 25000000.
            if (!locked->IsActive() || math::Vec3Dot(d, d) > keepLockRangeSq) {
                FireEvent("objlockoff");
                lockedHandle = 0;
            }
        }
    }
}

// The afterburner in jet mode: full thrust while it has time left, then off.
void CPlayerCtrl2Instance::BurnAfterburner(CPlayerCtrl2& t, float dt) {
    // Time runs down in jet mode only, so a ship that drops to hover keeps its remaining seconds
    // and burns on when it is a jet again.
    if (boostOn && boostTime > 0 && flightMode == FlightJet) {
        t.jetThrust = 3000000.0f;
        boostTime -= dt;
        if (boostTime <= 0)
            SetBoost(false);
    }
}

// In the top altitude band a wings-level jet gets a fixed pitch torque while its nose is less than 30 degrees
// down, and anything else is turned back level; nose and strafe stay closed.
void CPlayerCtrl2Instance::HoldUnderCeiling(const CPlayerCtrl2& t) {
    // The limit of 0.1 allows a bank of a little under 6 degrees. It says nothing about which side
    // is up, so an inverted ship with level wings also passes.
    if (flightMode == FlightJet && std::fabs(rightAxis.y) < 0.1f) {
        if (forwardAxis.y > -0.5f)
            torqueAccum.x -= -0.5f * t.jetPitchForce;
    } else {
        // The axes do not change between the rounds, so three rounds simply give three times the
        // usual levelling torque.
        for (int k = 0; k < 3; ++k) {
            AddReturnTorque();
            RollLevelStep();
        }
    }
    // Repeated every frame in the top band, which also covers a ship that jumped there from the
    // lowest band, where UpdatePlayArea closes nothing. UpdatePlayArea opens both channels again
    // on the way out.
    SetInputChannel("nose", false);
    SetInputChannel("strafe", false);
}

void CPlayerCtrl2Instance::RollLevelStep() {
    CPlayerCtrl2* t = PlayerTemplate();
    if (t == nullptr)
        return;
    // Upright, the torque grows with the bank: rightAxis.y of 0.5 gives half of jetRollForce, and
    // level wings give none. Upside down it has full strength, and at exactly level wings k is -1,
    // so the ship cannot rest on its back.
    float k = rightAxis.y > 0 ? 1.0f : -1.0f;
    if (upAxis.y > 0)
        k *= std::fabs(rightAxis.y);
    torqueAccum.z -= t->jetRollForce * k;
}

void CPlayerCtrl2Instance::AddReturnTorque() {
    CPlayerCtrl2* t = PlayerTemplate();
    if (t == nullptr)
        return;
    // The torque follows the sine of the pitch: nothing when level, half the force with the nose
    // 30 degrees up, and the opposite sign with it down. Each call adds another share.
    const float f = flightMode == FlightHover ? t->hoverReturnForce : t->jetReturnForce;
    torqueAccum.x += f * forwardAxis.y;
}

// Adds to what the base class computed and leaves the accumulators alone; clearing them is
// Update's task once the integration is done.
void CPlayerCtrl2Instance::ComputeForces() {
    CPhysicsCtrl2Instance::ComputeForces();
    force += forceAccum;
    force.y += antiGravity;
    torque += torqueAccum;
}

void CPlayerCtrl2Instance::SetBoost(bool on) {
    boostOn = on;
    // In a network game the host fires the event itself, while a client only sends its wish.
    // Outside one no event is fired here. The local flag and camera change in all three cases.
    if (core::INetworkSink* net = core::GetNetworkSink(); net != nullptr && net->IsMultiplayer()) {
        if (net->IsHost())
            FireEvent(on ? "booston" : "boostoff");
        else
            net->SendBoost(on);
    }
    game::CLevelMgr* level = game::GetLevelManager();
    if (auto* camera = level != nullptr ? dynamic_cast<world::CViewer*>(level->Viewer()) : nullptr) {
        // The two targets lie 0.2 apart, which at a speed of 0.125 per second takes about 1.6
        // seconds.
        camera->storedFov = on ? 1.4f : 1.2f;
        // The view widens and narrows slowly with the afterburner.
        camera->zoomSpeed = AfterburnerFovSpeed;
    }
}

void CPlayerCtrl2Instance::SetFlightMode(int32_t mode) {
    // A hover-only ship refuses every switch, a jet-only ship just the one to hover. The current
    // mode is not compared, so asking for it again repeats the events and animations.
    if (GetTemplate() == nullptr || hoverModeOnly || (jetModeOnly && mode == FlightHover) ||
        game::GetLevelManager() == nullptr)
        return;
    if (mode == FlightHover) {
        FireEvent("jet2hover");
        levelTimer = 2.0f;
    } else {
        thrustFactor = 1.0f;
        FireEvent("hover2jet");
        FireEvent("hoverfxoff");
    }
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    world::CObj* ship = GetObject();
    // All three animations must exist or none is played. The same set serves both directions:
    // forward into hover, backward into jet.
    if (anims != nullptr && ship != nullptr && animIds[AnimLeftEngine] != 0 && animIds[AnimRightEngine] != 0 &&
        animIds[AnimJetToHover] != 0) {
        const bool backward = mode != FlightHover;
        anims->SetAnimTimeScale(ship, static_cast<uint32_t>(animIds[AnimLeftEngine]), 1.0f);
        anims->SetAnimTimeScale(ship, static_cast<uint32_t>(animIds[AnimRightEngine]), 1.0f);
        for (int slot : {AnimJetToHover, AnimLeftEngine, AnimRightEngine}) {
            anims->SetAnimPlayDir(ship, static_cast<uint32_t>(animIds[static_cast<size_t>(slot)]), backward);
            anims->PlayAnim(ship, static_cast<uint32_t>(animIds[static_cast<size_t>(slot)]));
        }
    }
    flightMode = mode;
    // Drops the force and torque of the old mode. The velocity and what this frame has gathered so
    // far are kept.
    force = torque = math::Vec3{};
}

void CPlayerCtrl2Instance::TurnYaw(float dt, float input, bool zoomedTurn) {
    world::CObj* ship = GetObject();
    if (ship == nullptr)
        return;
    float k = input;
    // Without pro control the turn fades and then reverses as the ship rolls onto its back:
    // upAxis.y of -0.25 halves the input, -0.5 cancels it, -0.75 gives minus half and -1 the full
    // input reversed. The two branches meet at zero, so there is no jump.
    if (!proControl && upAxis.y < 0) {
        if (upAxis.y >= -0.5f)
            k = input * 2 * (0.5f - std::fabs(upAxis.y));
        else
            k = input * 2 * (upAxis.y + 0.5f);
    }
    float limit;
    if (flightMode == FlightJet) {
        yawStep += k * dt * jetYawAcc;
        limit = dt * jetYawMax;
    } else {
        yawStep += k * dt * hoverYawAcc;
        limit = (zoomedTurn ? 0.2f : 1.0f) * dt * hoverYawMax;
    }
    // yawStep is the angle turned in this frame, not a rate. It builds up over frames, so the
    // limit is scaled by dt as well; zoomed hover allows a fifth of it.
    yawStep = std::fmax(-limit, std::fmin(limit, yawStep));
    math::Quat q;
    math::QuatFromAxisAngle(q, math::Vec3{0, 1, 0}, yawStep);
    math::Quat turned;
    // The order of the factors decides whether the ship turns about the world's vertical or its
    // own, so the two calls are not interchangeable.
    if (flightMode == FlightJet && proControl)
        math::QuatMultiply(turned, q, ship->GetRotation());
    else
        math::QuatMultiply(turned, ship->GetRotation(), q);
    // The rotation is set directly rather than through a torque, but the axis members keep the old
    // attitude until the next Update.
    ship->SetRotation(turned);
}

void CPlayerCtrl2Instance::AddHoverThrust(float factor) {
    CPlayerCtrl2* t = PlayerTemplate();
    if (t == nullptr || flightMode != FlightHover)
        return;
    // Only the heading counts, so pitching the nose neither lifts nor sinks the ship, and a
    // vertical nose gives no thrust at all.
    forceAccum += Horizontal(forwardAxis) * (thrustFactor * t->hoverThrust * factor);
}

void CPlayerCtrl2Instance::AddHoverLift(float x) {
    CPlayerCtrl2* t = PlayerTemplate();
    // The sign is reversed: a negative x lifts and a positive one pushes down. In the top band
    // lifting is refused, sinking still works.
    if (t == nullptr || (altitudeBand == 2 && x < 0))
        return;
    forceAccum.y -= x * t->hoverLiftForce;
}

namespace {

// The water level under a point as the ground contact counts it: 0 outside the water or on a dry cell, -1 where
// a patch has no level, else the patch level.
float WaterLevelAt(const math::Vec3& p) {
    const world::IWaterSurface* water = world::GetWaterSurface();
    return water != nullptr ? water->GetHeightAt(p.x, p.z) : -FLT_MAX;
}

} // namespace

void CPlayerCtrl2Instance::UpdateHoverHeight(float) {
    CPlayerCtrl2* t = PlayerTemplate();
    world::CObj* ship = GetObject();
    if (t == nullptr || ship == nullptr)
        return;
    aboveHoverMax = false;
    const math::Vec3 v = velocity;
    const math::Vec3 p = ship->GetPosition();
    // Takes the smallest clearance over terrain, water and what the feelers saw. With none of them
    // it stays at FLT_MAX and counts as too high.
    float h = FLT_MAX;
    if (const world::CLevelMap* map = world::GetLevelMap())
        h = p.y - map->GetHeight(p);
    if (world::GetWaterSurface() != nullptr)
        h = std::fmin(h, p.y - WaterLevelAt(p));
    if (groundSeen) {
        if (world::CObj* fx = core::Resolve<world::CObj>(hoverFxObject))
            fx->SetPosition(math::Vec3{p.x, p.y - groundDistance, p.z});
        // The flag makes each event fire once per change instead of every frame.
        if (!hoverFxOn) {
            hoverFxOn = true;
            FireEvent("hoverfxon");
        }
        h = std::fmin(h, groundDistance);
        if (velocity.y < 0)
            SetLinearVelocity(math::Vec3{velocity.x, 0, velocity.z});
    } else if (hoverFxOn) {
        hoverFxOn = false;
        FireEvent("hoverfxoff");
    }
    // Only a ship moving faster than 1 horizontally is pushed up, so one that stands still can
    // settle below the lower limit.
    if (std::sqrt(v.x * v.x + v.z * v.z) > 1 && h < t->hoverHeightMin) {
        if (!noSink)
            AddHoverLift(-1);
    } else if (h > t->hoverHeightMax && !groundSeen) {
        aboveHoverMax = true;
        // The push down grows with the excess: with a limit of 50 and a height of 100 it is half
        // the lift force, and it nears the full force far above.
        AddHoverLift(1 - t->hoverHeightMax / h);
    }
}

// ---- play area -----------------------------------------------------------------------------------------------

namespace {

// Zone 0 is the innermost and 3 lies outside. The potential rises inward, so the reference values
// must descend, and its gradient points the way home.
int32_t ZoneOf(const world::CLevelMap& map, const math::Vec3& p) {
    const float w = map.GamePotential(p);
    const auto& ref = map.RefPotentials();
    return w >= ref[0] ? 0 : w >= ref[1] ? 1 : w >= ref[2] ? 2 : 3;
}

// A height exactly on a reference value still belongs to the lower band.
int32_t BandOf(const world::CLevelMap& map, float y) {
    const auto& ref = map.RefHeights();
    return y > ref[1] ? 2 : y > ref[0] ? 1 : 0;
}

} // namespace

void CPlayerCtrl2Instance::LeaveArea() {
    world::CObj* ship = GetObject();
    zoneTimer = 1;
    // Saved before the switch below overwrites it; ComeBack returns to this mode.
    savedFlightMode = flightMode;
    SetHealthActive(false);
    SetFlightMode(FlightHover);
    // Set here because the switch to hover, unlike the one to jet, leaves the throttle as it was.
    thrustFactor = 1;
    returning = true;
    game::CLevelMgr* level = game::GetLevelManager();
    if (level == nullptr || ship == nullptr)
        return;
    level->SetRealtimeSeq(true, false);
    if (world::CCtrl2* t = GetTemplate()) {
        t->FireEvent("groundslipoff");
        t->FireEvent("waterslipoff");
        t->FireEvent("stripsoff");
    }
    // The scripts may have deleted the ship.
    if (GetObject() != ship)
        return;
    if (world::CViewer* camera = LevelCamera()) {
        int32_t mode = camera->viewMode;
        // Some view modes are replaced by 2 or 4, so ComeBack restores one of those instead of the
        // mode that was active.
        mode = mode == 8 || mode == 9 ? 2 : mode == 7 || mode == 10 || mode == 11 ? 4 : mode;
        rememberedViewMode = mode;
        camera->SetViewMode(world::ViewFlyby);
        const math::Vec3 p = ship->GetPosition();
        camera->SetPosition(math::Vec3{p.x + forwardAxis.x * 500, p.y + 300, p.z + forwardAxis.z * 500});
    }
    const world::CLevelMap* map = world::GetLevelMap();
    math::Vec3 g = map != nullptr ? map->GamePotentialGradient(ship->GetPosition()) : math::Vec3{};
    // A flat potential shows no way in, so the ship is sent back the way it came.
    if (g.x == 0 && g.y == 0 && g.z == 0) {
        returnDirection = -forwardAxis;
        return;
    }
    math::Vec3Normalize(g, returnDirection);
    const math::Vec3 back{-forwardAxis.x, 0, -forwardAxis.z};
    if (std::sqrt(back.x * back.x + back.z * back.z) > 0.01f) {
        const math::Vec3 h = Horizontal(back);
        // Turning straight round is preferred whenever it leads inward at all. With the nose at
        // (0, 0, 1) and a gradient of (0.6, 0, -0.8) the product is 0.8, so the ship returns along
        // (0, 0, -1).
        if (math::Vec3Dot(h, returnDirection) > 0)
            returnDirection = h;
    }
}

void CPlayerCtrl2Instance::ComeBack(bool slipOffEvents) {
    zoneTimer = 1;
    returning = false;
    // Goes through the normal switch, so its events and animations run again and its refusals
    // apply.
    SetFlightMode(savedFlightMode);
    SetHealthActive(true);
    if (slipOffEvents) {
        if (world::CCtrl2* t = GetTemplate()) {
            t->FireEvent("groundslipoff");
            t->FireEvent("waterslipoff");
        }
    }
    game::CLevelMgr* level = game::GetLevelManager();
    if (level == nullptr)
        return;
    level->SetRealtimeSeq(false, false);
    if (world::CViewer* camera = LevelCamera())
        camera->SetViewMode(rememberedViewMode);
}

void CPlayerCtrl2Instance::UpdatePlayArea(float dt) {
    const world::CLevelMap* map = world::GetLevelMap();
    world::CObj* ship = GetObject();
    if (map == nullptr || ship == nullptr)
        return;
    if (zoneTimer > 0)
        zoneTimer -= dt;
    const math::Vec3 p = ship->GetPosition();
    const int32_t z = ZoneOf(*map, p);
    const int32_t old = playAreaZone;
    // Crossings that neither leave nor re-enter restart the timer here; LeaveArea and ComeBack set
    // it themselves.
    auto event = [&](const char* name, bool timer) {
        FireEvent(name);
        if (timer)
            zoneTimer = 1;
    };
    if (old == 0 && z == 1) {
        event("in2midin", true);
    } else if (old == 0 && z == 3) {
        event("mi2out", false);
        LeaveArea();
    } else if (old == 1 && z == 0) {
        event("midin2in", true);
    } else if (old == 1 && z == 2) {
        event("midin2midout", true);
    } else if (old == 1 && z == 3) {
        event("midin2out", false);
        LeaveArea();
    } else if (old == 2 && z == 1) {
        event("midout2midin", true);
    } else if (old == 2 && z == 3) {
        event("midout2out", false);
        LeaveArea();
    } else if (old == 3 && z != 3) {
        event(z == 2 ? "out2midout" : z == 1 ? "out2midin" : "out2in", false);
        ComeBack(z == 2);
    }
    // Stored after the events, so LeaveArea and ComeBack still run with the old zone in place.
    playAreaZone = z;
    const int32_t b = BandOf(*map, p.y);
    const int32_t oldBand = altitudeBand;
    if (oldBand == 1 && b == 2) {
        FireEvent("mid2high");
        SetInputChannel("nose", false);
        SetInputChannel("strafe", false);
    } else if (oldBand == 1 && b == 0) {
        FireEvent("mid2low");
    } else if (oldBand == 2 && b != 2) {
        FireEvent(b == 0 ? "high2low" : "high2mid");
        SetInputChannel("nose", true);
        SetInputChannel("strafe", true);
    } else if (oldBand == 0 && b == 1) {
        FireEvent("low2mid");
    } else if (oldBand == 0 && b == 2) {
        FireEvent("low2high");
    }
    altitudeBand = b;
}

void CPlayerCtrl2Instance::SteerBackToPlayArea(float dt) {
    world::CObj* ship = GetObject();
    if (ship == nullptr)
        return;
    // The direction is refreshed once a second, first a second after leaving. Where the gradient
    // is zero the previous direction stays in use.
    if (zoneTimer <= 0) {
        zoneTimer = 1;
        const world::CLevelMap* map = world::GetLevelMap();
        const math::Vec3 g = map != nullptr ? map->GamePotentialGradient(ship->GetPosition()) : math::Vec3{};
        if (g.x != 0 || g.y != 0 || g.z != 0)
            math::Vec3Normalize(g, returnDirection);
    }
    const math::Vec3 f = forwardAxis;
    // The nose is pitched toward the horizon with the force of the player's own pitch: a ship that tumbled out with
    // its nose steeply up or down has no heading to steer by, and one whose template has no levelling force would
    // hang there for good, the player's controls taken; one that is merely pitched comes back level.
    if (const CPlayerCtrl2* t = PlayerTemplate())
        torqueAccum.x += t->hoverPitchForce * f.y;
    // The small term keeps the divisions below away from zero. Up to 0.5, with the nose about 60
    // degrees or more off the horizon, only the pitch torque above acts.
    const float l = std::sqrt(f.x * f.x + f.z * f.z + 0.0001f);
    if (l <= 0.5f)
        return;
    const math::Vec3 d{f.x / l, 0.01f / l, f.z / l};
    // Clamped at 0, so any heading more than 90 degrees off turns with full input. At c = 0.5 the
    // input is half, toward the side returnDirection lies on; exactly behind counts as right.
    const float c = std::fmax(math::Vec3Dot(d, returnDirection), 0.0f);
    if (c < 0.95f)
        TurnYaw(dt, math::Vec3Dot(rightAxis, returnDirection) >= 0 ? 1 - c : -(1 - c), false);
    // Thrust starts within about 45 degrees while the turn goes on until about 18, so the ship
    // flies a curve in between.
    if (c > 0.707f)
        AddHoverThrust(1);
}

// Sets the zone without events or the forced return, and switches health off outside. Without a
// map or ship it answers 0 and leaves the stored zone alone.
int32_t CPlayerCtrl2Instance::SetPlayAreaZone(float) {
    lastCollisionPartner = 0;
    const world::CLevelMap* map = world::GetLevelMap();
    world::CObj* ship = GetObject();
    if (map == nullptr || ship == nullptr)
        return 0;
    playAreaZone = ZoneOf(*map, ship->GetPosition());
    SetHealthActive(playAreaZone != 3);
    return playAreaZone;
}

} // namespace actors
