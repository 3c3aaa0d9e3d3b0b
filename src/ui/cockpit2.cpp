/*
 * Runs the cockpit's frame in three steps: Visit picks the mode from the main camera and enters
 * the cockpit in the frame's context, Update reads the linked ship and lets Advance run the
 * display clocks and render the radar image, and Draw shows the child objects and the layers over
 * them. The steps meet only in the cockpit's members, so a layer draws what the last Advance left.
 * Events run scripts that may delete the cockpit; code that goes on after one therefore first
 * checks that it still lives. Clocks take either game time (dt) or real time (rdt), and the two
 * must not be swapped.
 */
#include "ui/cockpit2.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "actors/playerctrl2.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/camera.h"
#include "math/matrix.h"
#include "math/periodic.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "math/vector.h"
#include "media/services.h"
#include "media/soundmgr.h"
#include "media/videoplayer.h"
#include "render/drawpasses.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "sim/objcontainer.h"
#include "ui/services.h"
#include "world/viewer.h"

namespace ui {

namespace {

// The signs of acos(fz) x sign(fx): 0 for fx = 0.
float Sign(float x) {
    return x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f);
}

// In world units. WarnOfMissiles uses its square both as the limit and as the divisor that turns a
// distance into a waiting time.
constexpr float MissileRange = 8000.0f;

} // namespace

// The weights add up to 255 but the shift divides by 256, so a channel that is not 0 comes out one
// lower even at the ends: 255 to 255 gives 65025 >> 8 = 254.
uint32_t ColorLerp8(uint32_t from, uint32_t to, uint32_t f) {
    f &= 0xFFu;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (from >> shift) & 0xFFu, b = (to >> shift) & 0xFFu;
        out |= (((a * (255 - f) + b * f) >> 8) & 0xFFu) << shift;
    }
    return out;
}

// Values outside 0..1 wrap instead of being limited: 1.5 gives 382, whose low 8 bits are 126. The
// step through int64_t keeps negative values defined, which a direct cast to unsigned would not.
uint32_t LerpFactor(float v) {
    return static_cast<uint32_t>(static_cast<int64_t>(v * 255.0f)) & 0xFFu;
}

// The axes scale separately, so the HUD stretches with the screen: 1280 x 720 gives 2 and 1.5.
math::Vec2 HudScale(const render::CRenderDevice& device) {
    return math::Vec2{static_cast<float>(device.GetWidth()) / 640.0f, static_cast<float>(device.GetHeight()) / 480.0f};
}

int HudColors::Find(const std::string& name) {
    for (int i = 0; i < Count; ++i)
        if (name == Names[i])
            return i;
    return -1;
}

// A table attached to the slot takes precedence; without one, every caller shares the same static
// table, so a colour set there outlives the cockpit that was shown at the time.
HudColors* GetHudColors() {
    if (HudColors* attached = hudColorsSlot.Get())
        return attached;
    static HudColors run;
    return &run;
}

const HudColors& CCockpit2::Colors() {
    return *GetHudColors();
}

// Without a device every index becomes 0, since none can be checked.
int32_t CCockpit2::CheckedTexture(int32_t index) {
    render::CRenderDevice* device = render::GetRenderDevice();
    return device != nullptr && device->Textures().IsValidTextureIndex(index) ? index : 0;
}

CCockpit2::CCockpit2() {
    // The radar disc: scaled by 0.9, tilted back by 40 degrees and pushed 2 units away, seen through an
    // off-centre perspective that puts it in the lower left of the view.
    math::Quat tilt;
    math::QuaternionRotationYawPitchRoll(tilt, 0.0f, 0.6981317f, 0.0f);
    math::Mat4 place, perspective;
    math::MatrixAffineTransformation(place, 0.9f, tilt, math::Vec3{0, 0, 2});
    // The window on the near plane is 4 wide and 3 high but not centred, so the disc's centre,
    // which lies on the view axis, lands at x = -2.5 / 4 = -0.625 and y = -1.6 / 3 = about -0.53
    // in clip space.
    math::MatrixPerspectiveOffCenterLH(perspective, -0.75f, 3.25f, -0.7f, 2.3f, 1.0f, 100.0f);
    math::MatrixMultiply(radarProjection, place, perspective);

    render::CRenderDevice* device = render::GetRenderDevice();
    // The target object is made even without a device; only its texture waits for one that is
    // ready.
    radarTarget = std::make_unique<render::CRenderTarget>(device);
    if (device != nullptr && device->IsReady()) {
        // Cleared once to transparent black, so the image has defined content before the first
        // radar is drawn into it.
        if (radarTarget->Create(128, 128, false, 1, false) && radarTarget->BeginScene(0)) {
            device->States().SetClearColor(0);
            device->ClearTarget();
            radarTarget->EndScene();
        }
        // On a lower shader version commPixelShader stays 0, which the destructor takes as nothing
        // to delete.
        if (device->GetPixelShaderVersion() >= 0x101) {
            // Colour = video x mask alpha, alpha = the video's luminance x mask alpha.
            commPixelShader =
                device->Shaders().CreatePixelShader("vec4 PixelMain() {\n"
                                                    "    vec4 video = tex0();\n"
                                                    "    vec4 mask = tex1();\n"
                                                    "    float luminance = dot(video.rgb, vec3(0.3, 0.59, 0.11));\n"
                                                    "    return vec4(video.rgb * mask.a, luminance * mask.a);\n"
                                                    "}\n");
        }
    }
}

CCockpit2::~CCockpit2() {
    if (commPixelShader != 0)
        if (render::CRenderDevice* device = render::GetRenderDevice())
            device->Shaders().DeletePixelShader(commPixelShader);
    radarTarget.reset();
}

void CCockpit2::AddChild(core::CBase* child) {
    world::CObj::AddChild(child);
    core::CBase* parent = GetParent();
    if (parent == nullptr)
        return;
    // To the front of the parent's children: the others go behind it, as plain list moves (no subtree bit
    // changes, they all stay children).
    std::vector<core::CBase*> others;
    // The siblings are copied first because the moves below change the very list being walked.
    for (core::CBase* sibling : parent->GetChildren())
        if (sibling != this)
            others.push_back(sibling);
    for (core::CBase* sibling : others) {
        // The calls name core::CBase to go past any override in the parent's class. Moving each
        // sibling to the end in turn keeps their order: A, cockpit, B becomes cockpit, A, B.
        parent->core::CBase::RemoveChild(sibling);
        parent->core::CBase::AddChild(sibling);
    }
}

world::CObj* CCockpit2::LinkedShip() const {
    return core::Resolve<world::CObj>(linkHandle);
}

// Asks the ship itself rather than the position and rotation kept by the last Update. Without a
// ship p and q stay untouched, so the caller must test the result.
bool CCockpit2::GetLinkFrame(math::Vec3& p, math::Quat& q) const {
    const world::CObj* ship = LinkedShip();
    if (ship == nullptr)
        return false;
    p = ship->GetPosition();
    q = ship->GetRotation();
    return true;
}

void CCockpit2::SetMode(CockpitMode newMode) {
    if (newMode == mode)
        return;
    mode = newMode;
    // Drops a change Visit left waiting; otherwise the next Update would fire a second
    // "modechange".
    modeChangePending = false;
    // Fired last: the handler sees the new mode, and no member is touched after a script that may
    // delete the cockpit.
    FireEvent("modechange");
}

// The visibility passed in is ignored; being active is what counts. An inactive cockpit returns
// before the context is touched, so it keeps its mode and is not entered in the frame.
bool CCockpit2::Visit(render::FrameVisitContext& context, bool) {
    if (!IsActive())
        return false;
    auto* camera = dynamic_cast<world::CViewer*>(context.viewer);
    // A script run now could delete objects the visit is walking: the mode's event waits for Update.
    const auto choose = [this](CockpitMode chosen) {
        // Several changes before the next Update still give a single event, as only the flag is
        // kept.
        if (chosen != mode) {
            mode = chosen;
            modeChangePending = true;
        }
    };
    if (showAlways) {
        choose(CockpitFull);
    } else {
        const int32_t viewMode = camera != nullptr ? camera->viewMode : world::ViewObserver;
        // The camera cannot be null in this branch, because without one the mode is taken as
        // ViewObserver.
        if (viewMode == world::ViewHooked) {
            choose(CockpitFull);
            math::Vec3 base, extra;
            math::Vec3Add(base, camera->GetExtraOffset(), hookOffset);
            // frameFade is 0 with the frame in place and 0.1 with it put away, so the factor runs
            // from 0 to 1. Halfway, at 0.05, the default hookOffset2 of (0, -3, 7) adds (0, -1.5,
            // 3.5).
            math::Vec3Scale(extra, hookOffset2, frameFade / 0.1f);
            math::Vec3 offset;
            camera->SetHookOffset(math::Vec3Add(offset, base, extra));
        } else if (viewMode == world::ViewSmart || viewMode == world::ViewHookedToSmart ||
                   viewMode == world::ViewSmartToHooked || viewMode == world::ViewWatch) {
            choose(CockpitHudOnly);
        } else {
            choose(CockpitNone);
        }
    }
    // Entered even in CockpitNone, where Draw still has the communication window to show.
    context.cockpit = this;
    return true;
}

// The cockpit's events ("modechange", "missile", "lowhealth", the signals and goals) may delete it: the frame's
// steps go on only while it lives.
bool CCockpit2::Update(float dt) {
    if (modeChangePending) {
        modeChangePending = false;
        if (!FireEventSurvives("modechange"))
            return false;
    }
    ShipReadings readings;
    bool found = false;
    // An inactive cockpit counts as having no ship.
    if (world::CObj* ship = IsActive() ? LinkedShip() : nullptr) {
        readings.position = ship->GetPosition();
        readings.rotation = ship->GetRotation();
        readings.linked = true;
        found = ReadPlayerShip(*ship, readings);
        readings.hasController = found;
    }
    // Null only when there is no ship. A ship without a controller still passes its position and
    // rotation, with hasController false.
    Advance(dt, readings.linked ? &readings : nullptr);
    return true;
}

void CCockpit2::Advance(float dt, const ShipReadings* r) {
    game::CLevelMgr* level = game::GetLevelManager();
    const float timeScale = level != nullptr ? level->FrameTimeScale() : 1.0f;
    // Undoes the level's time scale to get real seconds: at a scale of 0.25, a dt of 0.005 gives
    // 0.02. At a scale of 0 dt is used as it is, which avoids the division.
    const float rdt = timeScale > 0 ? dt / timeScale : dt;

    // Taken before any event can fire, since the handle could not be asked of a deleted cockpit.
    const uint32_t self = GetHandle();
    FrameInput input;
    // Comes before TakeReadings, so a frame without a ship or controller shows the defaults and
    // not the last ship's values.
    ForgetReadings(rdt);
    if (r != nullptr && r->linked)
        TakeReadings(*r, dt, input);
    if (!core::IsAlive(this, self))
        return;
    SettleCharges(input);
    RunWings(rdt);
    if (flashTimer > 0)
        flashTimer = std::max(0.0f, flashTimer - rdt);
    RunHealth(input, rdt, level);
    if (!core::IsAlive(this, self))
        return;
    RunFrameFade(dt);
    RunSignals(dt);
    if (!core::IsAlive(this, self))
        return;

    lockTime += rdt;
    // Needs RunSignals to have rebuilt signalShade this frame. The shade's low byte is ORed into
    // the colour's alpha: 0x00123456 with shade 0x808080 gives 0x80123456.
    DrawRadar(Colors().value[HudColors::Radar] | (signalShade & 0xFFu) << 24);

    // A full fade takes 0.15 real seconds, so a frame of 0.03 moves it by 0.2.
    mapFade = mapShown ? std::min(1.0f, mapFade + rdt / 0.15f) : std::max(0.0f, mapFade - rdt / 0.15f);
    RunIcon(dt, rdt);
    // Stays below 1.5 by taking off whole periods: 1.4 + 0.2 = 1.6 becomes 0.1.
    mapBlink = math::SubtractWhileAtOrAbove(mapBlink + dt, 1.5f, 1.5f).value;
    RunGoals(rdt);
    if (!core::IsAlive(this, self))
        return;
    RunCommWindow(rdt);
}

void CCockpit2::ForgetReadings(float rdt) {
    // The rotation, heading and jet state are not reset, so without a ship the child camera and
    // the wings go on from the last ones read.
    linkPosition = math::Vec3{};
    // Old flashes age before new hits are read, so a fresh hit keeps its whole 0.3 seconds this
    // frame.
    for (float& flash : hitFlash)
        flash = std::max(0.0f, flash - rdt);
    missileInterval = std::max(0.0f, missileInterval - rdt);
    missileFlash = std::max(0.0f, missileFlash - rdt);

    speed = 0;
    maxSpeed = 0;
    aimedTargetPos = math::Vec3{0, -FLT_MAX, 0};
    lockedHandle = 0;
    controllerActive = false;
    // Stands unless the ship's readings bring weapon groups, which then replace it.
    currentGroup = crosshairGroup;
    ammoDisplay = 0;
    healthActive = false;
}

void CCockpit2::TakeReadings(const ShipReadings& r, float dt, FrameInput& input) {
    linkPosition = r.position;
    linkRotation = r.rotation;
    ReadHeading();
    // Without a controller the frame is put fully in place at once. The input keeps its zeros,
    // which RunHealth shows as full health and SettleCharges as charges not being built.
    if (!r.hasController) {
        frameShown = true;
        frameFade = 0;
        return;
    }
    controllerActive = r.active;
    // The order must match hitFlash: front, back, right, left.
    const bool hits[4] = {r.hitFront, r.hitBack, r.hitRight, r.hitLeft};
    for (int i = 0; i < 4; ++i)
        if (hits[i])
            hitFlash[i] = 0.3f;
    if (r.viewToggleArmed != frameShown) {
        frameShown = r.viewToggleArmed;
        // Each turn starts at the end being left, 0.1 when the frame comes back and 0 when it
        // goes, and RunFrameFade carries it to the other in a tenth of a second of game time.
        frameFade = frameShown ? 0.1f : 0.0f;
    }
    // Must come before the limit on secondaryCharge below, which depends on the group read here.
    if (r.hasGroups)
        ReadWeaponGroups(r);
    input.primaryCharging = r.primaryCharging;
    input.secondaryCharging = r.secondaryCharging;
    // Taken only while charging. Otherwise the old value stays, so that SettleCharges has
    // something to let fall.
    if (input.primaryCharging)
        primaryCharge = r.primaryCharge;
    if (input.secondaryCharging)
        secondaryCharge = r.secondaryCharge;
    secondaryChargeMax = r.secondaryChargeMax;
    if (currentGroup == 0)
        secondaryCharge = std::min(secondaryChargeMax, secondaryCharge);
    input.health = r.health;
    input.healthMax = r.healthMax;
    healthActive = r.healthActive;
    aimedTargetPos = r.aimedTargetPos;
    lockedHandle = r.lockedHandle;
    speed = r.forwardSpeed;
    maxSpeed = r.maxSpeed;
    jetMode = r.jet;

    const uint32_t self = GetHandle();
    WarnOfMissiles();
    // A frame with no elapsed time leaves the map as it was. The check for life is needed because
    // the missile warning may have run a script.
    if (dt != 0 && core::IsAlive(this, self))
        FollowMapButton(r.mapButton);
}

// The heading is the angle of the nose's ground direction from +z, positive towards +x; a nose straight up or
// down keeps the last one.
void CCockpit2::ReadHeading() {
    math::Vec3 f;
    math::QuatAxisZ(linkRotation, f);
    const float lengthSq = f.x * f.x + f.z * f.z;
    if (lengthSq != 0) {
        const float length = std::sqrt(lengthSq);
        // The clamp catches a quotient that rounding pushed just past 1, for which acos would give
        // NaN. A nose along (1, 0, 1) gives acos(0.707) = about 0.785, one along (-1, 0, 1) gives
        // -0.785.
        heading = std::acos(std::clamp(f.z / length, -1.0f, 1.0f)) * Sign(f.x / length);
    }
}

// A group that is not available shows level 0. If it is the current one, ammoDisplay keeps the 0
// from ForgetReadings and slotCharge its last values.
void CCockpit2::ReadWeaponGroups(const ShipReadings& r) {
    currentGroup = r.currentGroup;
    for (int i = 0; i < 8; ++i) {
        groupLevel[i] = 0;
        groupAvailable[i] = false;
        const WeaponGroupReading& g = r.groups[static_cast<size_t>(i)];
        if (!g.available)
            continue;
        groupAvailable[i] = true;
        const int32_t c = g.ammo, m = g.maxAmmo;
        // Groups 0 and 7 show a percentage, 30 of 120 giving 25; the others show the count itself,
        // held to three digits.
        if (i == currentGroup) {
            slotCharge[0] = g.slotCharge[0];
            slotCharge[1] = g.slotCharge[1];
            // A group without a maximum shows no percentage rather than dividing by zero.
            if (i == 0 || i == 7)
                ammoDisplay = m > 0 ? static_cast<int32_t>(static_cast<float>(c) / m * 100.0f) : 0;
            else
                ammoDisplay = std::min(c, 999);
        }
        // A group without a maximum counts as full.
        groupLevel[i] = m > 0 ? static_cast<float>(c) / static_cast<float>(m) : 1.0f;
    }
}

// The nearest missile within range sets how soon the next warning comes.
void CCockpit2::WarnOfMissiles() {
    auto* missiles = core::Resolve<sim::CObjContainer>(missileContainer);
    if (missiles == nullptr || missiles->Count() <= 0 || missileInterval > 0)
        return;
    // Starting at the squared range leaves out missiles farther away, and comparing squares saves
    // the root for each one.
    float best = MissileRange * MissileRange;
    bool any = false;
    for (int32_t i = 0; i < missiles->Count(); ++i) {
        const world::CObj* missile = missiles->GetObjectAt(i);
        if (missile == nullptr || !missile->IsActive())
            continue;
        math::Vec3 d;
        math::Vec3Subtract(d, missile->GetPosition(), linkPosition);
        const float distanceSq = math::Vec3Dot(d, d);
        if (distanceSq <= best) {
            best = distanceSq;
            any = true;
        }
    }
    if (any) {
        // The wait grows with the square of the distance: 4000 units give 0.25 x 8 = 2 seconds. At
        // the full range 8 is cut to 5, and below about 1550 units it stays at 0.3.
        missileInterval = std::clamp(best / (MissileRange * MissileRange) * 8.0f, 0.3f, 5.0f);
        missileFlash = 0.3f;
        FireEvent("missile");
    }
}

// The map is shown while its key is held.
void CCockpit2::FollowMapButton(float mapButton) {
    const bool wasShown = mapShown;
    mapShown = mapButton != 0;
    // The blink starts from 0 each time the map opens.
    if (!mapShown)
        mapBlink = 0;
    if (mapShown != wasShown)
        FireEvent(mapShown ? "mapon" : "mapoff");
}

// A charge not being built falls away: the primary at once, the secondary of group 0 by half a unit a frame.
void CCockpit2::SettleCharges(const FrameInput& input) {
    // The input's flags default to false, so charges also fall away when the ship or its
    // controller is gone.
    if (!input.primaryCharging)
        primaryCharge = 0;
    if (!input.secondaryCharging)
        secondaryCharge = currentGroup == 0 ? std::max(0.0f, secondaryCharge - 0.5f) : 0.0f;
}

// The wings fold in (jet flight) or out one step every thirtieth of a second.
void CCockpit2::RunWings(float rdt) {
    wingTimer += rdt;
    if (wingTimer > 0.0333f) {
        // wingStep runs from 0, folded, to 5, spread. However long the frame, it moves by one step
        // at most.
        wingStep = jetMode ? std::max(0, wingStep - 1) : std::min(5, wingStep + 1);
        wingTimer = math::SubtractWhileAbove(wingTimer, 0.0333f, 0.0f).value;
    }
}

// The shown health follows the ship's at 0.7 a second; at 15 % or less the low-health warnings run.
void CCockpit2::RunHealth(const FrameInput& input, float rdt, const game::CLevelMgr* level) {
    // A maximum of 0 means no health was read, and the display jumps to full instead of gliding
    // there.
    if (input.healthMax > 0) {
        const float target = input.health / input.healthMax;
        // A fall from 1.0 to 0.3 thus takes one second; the min and max below stop the step from
        // overshooting the target.
        const float step = 0.7f * rdt;
        if (shownHealth < target)
            shownHealth = std::min(target, shownHealth + step);
        else
            shownHealth = std::max(target, shownHealth - step);
    } else {
        shownHealth = 1.0f;
    }

    if (shownHealth >= 0 && shownHealth <= 0.15f) {
        if (lowHealthTimer > 1.0f) {
            lowHealthTimer = 0;
            // The timer has been restarted by now, so a failed mission or inactive health skips
            // this warning instead of delaying it.
            if (level != nullptr && !level->missionFailed && healthActive && !FireEventSurvives("lowhealth"))
                return;
        }
        lowHealthTimer += rdt;
        // Entering the low range restarts the timer, so the repeated "lowhealth" begins about a
        // second after "lowhealthon".
        if (!lowHealthOn) {
            lowHealthTimer = 0;
            lowHealthOn = true;
            FireEvent("lowhealthon");
        }
    } else if (lowHealthOn) {
        lowHealthOn = false;
        FireEvent("lowhealthoff");
    }
}

void CCockpit2::RunFrameFade(float dt) {
    if (frameShown)
        frameFade = std::max(0.0f, frameFade - dt);
    else
        frameFade = std::min(0.1f, frameFade + dt);
}

// A signal waits out its delay, then flashes the radar (the first signal's flash wins a tie), then pulses.
void CCockpit2::RunSignals(float dt) {
    signalShade = 0;
    for (int which = 0; which < 2; ++which) {
        SignalMarker& s = signals[which];
        if (s.delay > 0) {
            s.delay -= dt;
            // The flash waits for the next frame even when the delay ends here, because the
            // branches exclude each other.
            if (s.delay <= 0 && !FireEventSurvives(which == 0 ? "signalobj" : "signalobj2"))
                return;
        } else if (s.flash > 0) {
            if (which == 0 || signals[0].flash < s.flash) {
                // Full brightness holds down to 0.7 seconds and then falls in proportion: at 0.35
                // left, g is 127 and the grey 126.
                const uint32_t g = static_cast<uint32_t>(std::min(s.flash / 0.7f, 1.0f) * 255.0f) & 0xFFu;
                const uint32_t grey = (g * 255) >> 8;
                signalShade = grey << 16 | grey << 8 | grey;
            }
            s.flash -= dt;
        } else {
            // The phase wraps by whole turns, 1.25 becoming 0.25, and moves only once delay and
            // flash are over.
            s.phase = math::SubtractWhileAbove(s.phase + dt * s.frequency, 1.0f, 1.0f).value;
        }
    }
}

// A new icon blinks five times, then fades over a second, and starts again.
void CCockpit2::RunIcon(float dt, float rdt) {
    if (iconKind == IconNone)
        return;
    // The blinks count real time but the fade below game time, so slow motion stretches only the
    // fade.
    if (iconBlinkCount < 5) {
        if (iconBlinkTimer > 0.05f) {
            ++iconBlinkCount;
            iconBlinkTimer = math::SubtractWhileAbove(iconBlinkTimer, 0.05f, 0.0f).value;
        }
        iconBlinkTimer += rdt;
    } else {
        if (iconCycle > 1.0f) {
            iconCycle = 0;
            iconBlinkTimer = 0;
            iconBlinkCount = 0;
        }
        iconCycle += dt;
    }
}

// While goal texts are typed out, each new letter ticks.
void CCockpit2::RunGoals(float rdt) {
    if (goals.empty())
        return;
    // Shared by both slots, so two texts typing in the same frame give one sound.
    bool ticked = false;
    const uint32_t self = GetHandle();
    RunGoalSlot(primaryGoal, rdt, "primgoal", ticked);
    if (!core::IsAlive(this, self))
        return;
    RunGoalSlot(secondaryGoal, rdt, "scndgoal", ticked);
    if (!core::IsAlive(this, self))
        return;
    if (ticked)
        if (media::CSoundManager2* sound = media::GetSoundManager())
            sound->PlaySystemSound(4, 0.0f, false);
}

// The communication window opens while a clip shows a picture and closes otherwise, in a tenth of a second.
void CCockpit2::RunCommWindow(float rdt) {
    media::CVideoPlayer* video = media::GetVideoPlayer();
    // Without a video player the window keeps its last state.
    if (video == nullptr)
        return;
    // commOpen switches at once while commFade follows, so a closing window can still be seen
    // fading.
    if (video->Playing() && video->FrameReady()) {
        commOpen = true;
        commFade = std::min(1.0f, commFade + 10.0f * rdt);
    } else {
        commOpen = false;
        commFade = std::max(0.0f, commFade - 10.0f * rdt);
    }
}

void CCockpit2::RunGoalSlot(GoalSlot& slot, float rdt, const char* event, bool& ticked) {
    // The running text is counted down before a waiting one starts, so a new text does not lose
    // its first frame.
    if (slot.timer > 0 && slot.index >= 0) {
        slot.timer -= rdt;
        // The last 5 seconds are reading time without ticks. Before them a tick comes once more
        // than 0.05 seconds have passed, the time of one letter at 20 a second.
        if (slot.timer > 5.0f && slot.lastTick - slot.timer > 0.05f) {
            slot.lastTick = slot.timer;
            ticked = true;
        }
    }
    if (slot.delay > 0) {
        slot.delay -= rdt;
        if (slot.delay < 0) {
            slot.index = slot.pending;
            // The cast turns a negative index into a huge number, so -1 fails the range test and
            // counts as an empty text.
            const size_t n =
                static_cast<uint32_t>(slot.index) < goals.size() ? goals[static_cast<size_t>(slot.index)].size() : 0;
            // A text of 40 letters gets 2 seconds of typing and 5 of reading, 7 in all.
            slot.timer = slot.lastTick = static_cast<float>(n) / 20.0f + 5.0f;
            // A pending index of -1 takes the goal away silently. The event comes last because the
            // slot lies inside the cockpit, which the script may delete.
            if (slot.index != -1)
                FireEvent(event);
        }
    }
}

bool CCockpit2::SetSignal(int which, const std::string& path, uint32_t colour, int32_t milliseconds) {
    SignalMarker& s = signals[which];
    world::CObj* object = !path.empty() ? world::AsObj(core::LookupArgument(path)) : nullptr;
    // An empty path or one that names no object clears the marker, and this counts as success.
    if (object == nullptr) {
        s.object = 0;
        return true;
    }
    s.object = object->GetHandle();
    // The alpha is forced to opaque, whatever the caller passed.
    s.colour = colour | 0xFF000000u;
    s.delay = static_cast<float>(milliseconds) * 0.001f;
    s.flash = 0.7f;
    s.phase = 0;
    // RunSignals announces a signal only when its delay runs out, so one without a delay must be
    // announced here.
    if (s.delay == 0)
        FireEvent(which == 0 ? "signalobj" : "signalobj2");
    return true;
}

bool CCockpit2::SetIcon(const std::string& word) {
    // The order must match HudIcon, since the position found is cast to it.
    static constexpr const char* Words[] = {"none", "pickup", "landing", "slowmo", "boost"};
    for (int i = 0; i < 5; ++i) {
        if (word != Words[i])
            continue;
        if (i == IconNone) {
            iconKind = IconNone;
            iconCycle = iconBlinkTimer = 0;
            iconBlinkCount = 0;
        } else if (iconKind != i) {
            iconCycle = iconBlinkTimer = 0;
            iconBlinkCount = 0;
            iconKind = static_cast<HudIcon>(i);
            FireEvent("icon");
        }
        return true;
    }
    // Only an unknown word fails, and it leaves the icon as it was.
    return false;
}

bool CCockpit2::Draw(render::FrameVisitContext& context) {
    return DrawWith(dynamic_cast<world::CViewer*>(context.viewer));
}

bool CCockpit2::DrawWith(world::CViewer* camera) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || !device->IsReady())
        return true;
    core::CObjManager* kernel = core::GetObjManager();
    const math::Mat4 identity;

    // The child camera follows the main one in every mode, so it is ready the moment the view turns to the
    // cockpit; only the cockpit mode looks through it.
    auto* child = kernel != nullptr ? dynamic_cast<world::CViewer*>(kernel->GetObjectByHandle(childViewer)) : nullptr;
    world::CViewer* ready = nullptr; // set up for this frame; a camera just made starts with the next one
    if (child == nullptr && kernel != nullptr) {
        core::CBase* previous = kernel->GetCurrent();
        // The cockpit is the kernel's current object only while the camera is made; the previous
        // one must be put back for whoever set it.
        kernel->SetCurrent(this);
        core::CBase* made = kernel->CreateByClassName("cviewer", GetFullName() + "/cv");
        kernel->SetCurrent(previous);
        // A failed creation leaves 0, so the next draw tries again.
        childViewer = made != nullptr ? made->GetHandle() : 0;
    } else if (child != nullptr && camera != nullptr) {
        child->TakeLensFrom(*camera, !ignoreZoom);
        child->SetViewMode(world::ViewHooked);
        child->SetRotation(camera->GetRotation());
        math::Vec3 a, b, p;
        // The child takes only a tenth of the main camera's extra offset, so an offset of 10 units
        // moves the view of the cockpit's frame by 1.
        math::Vec3Scale(a, camera->GetExtraOffset(), 0.1f);
        math::Vec3Add(a, a, hookOffset);
        math::Vec3Scale(b, hookOffset2, frameFade / 0.1f);
        child->SetPosition(math::Vec3Add(p, a, b));
        child->UpdateCamera(0);
        // The cockpit's objects lie in the ship's own frame (its lights are placed there too), so the child
        // camera looks along the main camera's axes as the ship sees them.
        math::Mat3 toShip;
        // Negating the vector part of a unit quaternion inverts it, which turns the ship's
        // rotation into one from world to ship.
        math::QuatRotationMatrix(math::Quat{-linkRotation.x, -linkRotation.y, -linkRotation.z, linkRotation.w}, toShip);
        math::Vec3MulMat3(child->forward, toShip, camera->forward);
        math::Vec3MulMat3(child->right, toShip, camera->right);
        math::Vec3MulMat3(child->up, toShip, camera->up);
        // Must follow the change of axes above, so that the view is built from the new ones.
        child->BuildViewMatrix();
        child->FrameEnd();
        device->Transforms().SetViewTransform(child->view, true);
        device->Transforms().SetProjectionTransform(child->projection);
        ready = child;
    }

    if (mode == CockpitFull) {
        // In the frame that makes the camera the child objects are left out, but the layers below
        // are still drawn.
        if (ready != nullptr) {
            visitContext.Reset();
            visitContext.viewer = ready;
            // A frame being put away is drawn until its fade reaches 0.1, so it is seen moving
            // off.
            if (frameShown || frameFade < 0.1f) {
                // The base class's Visit is named on purpose: the cockpit's own would choose the
                // mode again and not collect the children. They go into visitContext, apart from
                // the main frame's collector.
                world::CObj::Visit(visitContext, true);
                render::DrawMeshes(*device, visitContext, true, false);
                render::DrawMeshes(*device, visitContext, false, true);
                render::DrawParticles(*device, visitContext);
                render::DrawGlows(*device, visitContext);
            }
        }
        // The projection set from the child camera stays in force for the layers here, whereas the
        // other two modes set it to the identity.
        device->Transforms().SetWorldTransform(identity);
        device->Transforms().SetViewTransform(identity, true);
        DrawLayers(camera);
    } else if (mode == CockpitHudOnly) {
        device->Transforms().SetWorldTransform(identity);
        device->Transforms().SetViewTransform(identity, true);
        device->Transforms().SetProjectionTransform(identity);
        DrawLayers(camera);
    } else {
        device->Transforms().SetWorldTransform(identity);
        device->Transforms().SetViewTransform(identity, true);
        device->Transforms().SetProjectionTransform(identity);
        DrawCommWindow();
    }
    // Only the projection is put back; world and view stay at the identity for whatever draws
    // next.
    if (camera != nullptr)
        device->Transforms().SetProjectionTransform(camera->projection);
    return true;
}

void CCockpit2::DrawLayers(world::CViewer* camera) {
    DrawCommWindow();
    DrawGoals();
    // showHud switches off the radar disc alone, not the other layers.
    if (showHud)
        DrawRadarDisc(camera);
    DrawCrosshair(camera);
    DrawIcon();
    // ForgetReadings clears this every frame, so the map and the status panel vanish as soon as no
    // active controller is read.
    if (controllerActive) {
        DrawMap();
        DrawStatusPanel();
    }
}

} // namespace ui
