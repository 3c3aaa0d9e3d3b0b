// The player instance's input step and its ship animations: the input manager's sticks, keys and buttons become
// forces, torques, animation drives, weapon commands, camera commands and events.
#include <cmath>
#include <cstdlib>

#include "actors/interfaces.h"
#include "actors/playerctrl2.h"
#include "core/interfaces.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "core/services.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/constants.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "media/inputcodes.h"
#include "media/inputmgr.h"
#include "media/services.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"
#include "world/viewer.h"

namespace actors {
namespace playerinput {


// Pairs the name a caller passes to SetInputChannel with the bit that name switches in
// channelMask.
struct ChannelName {
    std::string_view name;
    uint32_t bit;
};

// SetInputChannel searches this table from the top, so a channel can be switched by name once it
// has a row here. The word "all" has no row, because SetInputChannel handles it before the search.
constexpr ChannelName Channels[] = {
    {"turn", inputchannel::Turn},         {"strafe", inputchannel::Strafe},
    {"nose", inputchannel::Nose},         {"lift", inputchannel::Lift},
    {"thrust", inputchannel::Thrust},     {"flightmode", inputchannel::FlightModeKey},
    {"backward", inputchannel::Backward}, {"selectwpn", inputchannel::SelectWeapon},
    {"fire", inputchannel::Fire},         {"zoom", inputchannel::Zoom},
    {"turnview", inputchannel::TurnView}, {"action", inputchannel::Action},
};

// Drops the height and scales the rest to length 1, so a tilted axis still pushes with full
// strength along the ground: (3, 9, 4) has l = 5 and gives (0.6, 0, 0.8). A vertical or zero
// vector gives zero instead of a division by 0, and the force built from it vanishes.
math::Vec3 Horizontal(const math::Vec3& v) {
    const float l = std::sqrt(v.x * v.x + v.z * v.z);
    return l > 0 ? math::Vec3{v.x / l, 0, v.z / l} : math::Vec3{};
}

// An index outside the button array counts as not held, so a table entry such as -1 reads as an
// unbound button. The value must lie strictly above the button's own threshold.
bool ButtonHeld(const media::CInputMgr& input, int button) {
    if (button < 0 || button >= media::AnalogButtonCount)
        return false;
    const auto i = static_cast<size_t>(button);
    return input.analogButtons[i] > input.buttonThresholds[i];
}

// Compares this frame with the previous one: with a threshold of 30, going from 10 to 40 is a new
// press, while going from 40 to 50 is the same press continuing.
bool ButtonNewlyPressed(const media::CInputMgr& input, int button) {
    if (!ButtonHeld(input, button))
        return false;
    const auto i = static_cast<size_t>(button);
    return input.prevAnalogButtons[i] < input.buttonThresholds[i];
}

} // namespace playerinput

void CPlayerCtrl2Instance::InitInputTable() {
    // The position gives an entry its meaning. Entries 0 to 3 are the stick axes for turn, strafe,
    // nose and lift, 4 and 5 are bits tested against the action mask, and 6, 7, 8, 10, 11 and 12
    // index the analog buttons for thrust, primary fire, secondary fire, action, zoom and lock.
    // Strafe therefore reads axis 2 and nose axis 1.
    inputTable = {0,
                  2,
                  1,
                  3,
                  static_cast<int32_t>(media::IPT_BRAKE),
                  static_cast<int32_t>(media::IPT_SWITCHFLIGHTMODE),
                  media::BTN_THRUST,
                  media::BTN_PRIMFIRE,
                  media::BTN_SCNDFIRE,
                  3,
                  media::BTN_ACTION,
                  media::BTN_ZOOM,
                  media::BTN_LOCKENEMY,
                  media::BTN_SHOWMAP};
}

// Returns false for an unknown name and leaves the mask as it was; names must match exactly, case
// included.
bool CPlayerCtrl2Instance::SetInputChannel(std::string_view name, bool on) {
    if (name == "all") {
        if (on) {
            channelMask = inputchannel::All;
        } else {
            // An action still running is announced as ended here, since the mask is about to
            // close.
            if (actionOn)
                FireEvent("actionoff");
            channelMask = 0;
        }
        return true;
    }
    for (const playerinput::ChannelName& c : playerinput::Channels) {
        if (c.name == name) {
            // Touches just this channel's bit: with mask 0101 and bit 0010, switching on gives
            // 0111 and switching off leaves 0101.
            channelMask = on ? channelMask | c.bit : channelMask & ~c.bit;
            return true;
        }
    }
    return false;
}

// Reads the controls once a frame: steering (brake, turn, strafe, nose, lift, thrust), the flight mode key, the
// weapon keys and triggers, lock, action, zoom and the camera's view keys, in that order.
void CPlayerCtrl2Instance::HandleInput(float dt) {
    media::CInputMgr* input = media::GetInputMgr();
    CPlayerCtrl2* t = PlayerTemplate();
    world::CObj* ship = GetObject();
    if (input == nullptr || t == nullptr || ship == nullptr)
        return;
    // The frame record carries what the steps share. The hover flag is taken once here, so when
    // HandleFlightModeKey switches the mode, the later steps of this frame still work with the old
    // one. The flags for turning, pitching, braking and thrust are filled in by the steering steps
    // and read further down.
    PilotFrame f{*input, *t, input->actionMask, input->prevActionMask, flightMode == FlightHover};
    // The view keys count as they were when the frame began, whatever a script changes meanwhile.
    f.viewKeys = channelMask != 0 ? f.actions : 0;

    // The brake comes first because the turn, nose and thrust steps read f.braking, and the thrust
    // step and the flight mode key read the thrustFactor it sets.
    SteerBrake(f);
    SteerTurn(f, dt);
    SteerStrafe(f, dt);
    // Comes after SteerTurn, which sets f.turning. Zoomed in hover the yaw step decays even while
    // the stick turns the ship.
    if (!f.turning || (zoomed && f.hover))
        DecayYaw(dt);
    // The lift step relies on f.modeKeyHeld, which SteerStrafe has filled in by now, so strafe
    // must stay ahead of lift.
    SteerNose(f);
    SteerLift(f);
    SteerThrust(f);
    HandleFlightModeKey(f);
    HandleWeaponGroupKeys(f);
    // Runs after the weapon keys so that it aims for the group just chosen, and before the
    // triggers and the lock key, which use the target it finds.
    UpdateAimTarget();
    world::CViewer* camera = LevelCamera();
    HandleTriggers(f, camera, dt);
    // Has to follow the steps that drive the flaps and engines, because it decides from the flags
    // they left in the frame.
    HomeFlaps(f);
    HandleLockKey(f);
    HandleActionKey(f);
    HandleZoom(f, camera, dt);
    // The trigger and zoom steps test the camera for null themselves; the view step takes a
    // reference and needs the test here.
    if (camera != nullptr)
        HandleViewKeys(f, *camera, dt);
}

bool CPlayerCtrl2Instance::ChannelOpen(uint32_t bit) const {
    return (channelMask & bit) != 0;
}

// A closed channel reads as a centred stick, so the steering steps need no channel test of their
// own. The entry is a position in inputTable, not an axis number.
float CPlayerCtrl2Instance::StickInput(const media::CInputMgr& input, uint32_t bit, int entry) const {
    return ChannelOpen(bit) ? input.GetStickAxis(inputTable[static_cast<size_t>(entry)]) : 0.0f;
}

// The brake: reverse thrust in hover, less thrust and both flaps half up in jet.
void CPlayerCtrl2Instance::SteerBrake(PilotFrame& f) {
    CPlayerCtrl2* t = &f.ship;
    const bool hover = f.hover;
    // A closed "backward" channel reads as no brake, so the normal thrust values come back below
    // in the same frame.
    f.braking = ChannelOpen(inputchannel::Backward) && (f.actions & static_cast<uint32_t>(inputTable[4])) != 0;
    const bool braking = f.braking;
    if (braking) {
        if (hover) {
            // The sign does double work: SteerThrust multiplies its push by it, and
            // HandleFlightModeKey refuses to switch while it is negative. The jet branches leave
            // it alone.
            thrustFactor = -1;
        } else {
            // The thrust is written to the CPlayerCtrl2 object that PlayerTemplate returned, not
            // to this instance, and stands until a later frame in jet sets it again.
            t->jetThrust = 750000.0f;
            DriveLeftFlap(0.5f);
            DriveRightFlap(0.5f);
        }
    } else if (hover) {
        thrustFactor = 1;
    } else {
        t->jetThrust = 1400000.0f;
    }
}

// The turn stick: flaps, engines, yaw and roll by the input model; without it the engines idle.
void CPlayerCtrl2Instance::SteerTurn(PilotFrame& f, float dt) {
    CPlayerCtrl2* t = &f.ship;
    const bool hover = f.hover, braking = f.braking;
    const float s0 = StickInput(f.input, inputchannel::Turn, 0);
    // The curve softens small movements and keeps the sign. Half stick gives 0.5 * 0.5 = 0.25, or
    // 0.125 when zoomed, where the cube is also held within -0.5 and 0.5, so a full stick gives
    // 0.5.
    const float turn = zoomed ? std::fmax(-0.5f, std::fmin(0.5f, s0 * s0 * s0)) : s0 * std::fabs(s0);
    if (turn != 0) {
        f.turning = true;
        if (turn > 0) {
            // A turn drives one flap up and the other down. While braking, the downward drive is
            // left out so that this flap keeps the 0.5 that SteerBrake gave it.
            if (!braking)
                DriveLeftFlap(-turn);
            DriveRightFlap(turn);
        } else {
            if (!braking)
                DriveRightFlap(turn);
            DriveLeftFlap(-turn);
        }
        if (hover) {
            // The engines get opposite signs with target 1, the value at which DriveEngine takes
            // its direction from the sign of the speed.
            DriveLeftEngine(-turn, 1);
            DriveRightEngine(turn, 1);
            FireEvent(turn > 0 ? "hright" : "hleft");
            TurnYaw(dt, turn, zoomed);
        } else {
            FireEvent(turn > 0 ? "jright" : "jleft");
            const int32_t model = t->inputModel;
            // The input model decides what the turn stick does in jet: 0 and 3 roll, 2 yaws, and
            // the rest mix both, depending on how far the ship is banked.
            if (model == 0 || model == 3) {
                torqueAccum.z -= turn * t->jetRollForce;
            } else if (model == 2) {
                TurnYaw(dt, turn, false);
            } else {
                const float ry = rightAxis.y;
                // The height of the right axis measures the bank. The stick yaws the ship while
                // that bank, to either side, is at least lowYawLimit and still under upYawLimit.
                if ((lowYawLimit <= ry && ry < upYawLimit) || (-upYawLimit < ry && ry <= -lowYawLimit))
                    TurnYaw(dt, turn, false);
                // Roll is added while a yaw step exists and the ship is not upside down. A weak
                // turn is raised to 0.2 so the bank still builds up: 0.04 becomes 0.2, and -0.6
                // stays -0.6.
                if (std::fabs(yawStep) > 0 && upAxis.y >= 0) {
                    const float t2 = std::copysign(std::fmax(std::fabs(turn), 0.2f), turn);
                    // Stops rolling further once the bank in the turn's direction passes 0.4,
                    // about 24 degrees. A turn the other way still gets its torque, so the ship
                    // can level out.
                    if (!((t2 > 0 && ry < -0.4f) || (t2 <= 0 && ry > 0.4f)))
                        torqueAccum.z -= t2 * t->jetRollForce;
                }
            }
        }
        // Small turns steer but do not count as steering: unzoomed, a stick at 0.2 gives 0.04 and
        // is ignored here, while 0.25 gives 0.0625 and counts.
        if (std::fabs(turn) > 0.05f)
            steeredThisFrame = true;
    } else if (!hover) {
        // No turn.
        FireEvent("nojright");
        FireEvent("nojleft");
    } else {
        PlayerSharedState& shared = Shared();
        shared.idleTimer -= dt;
        // A hovering ship without a turn gets slightly restless engines. Four times a second new
        // targets are drawn, from 0.45 for a random 0 up to 0.55 for 32767. The timer restarts at
        // 0.25 rather than adding it, so one long frame draws once, not several times.
        if (shared.idleTimer <= 0) {
            shared.idleTimer = 0.25f;
            for (float& target : shared.idleTargets)
                target = 0.45f + 0.1f * static_cast<float>(core::Rand()) / 32767.0f;
        }
        DriveLeftEngine(1, shared.idleTargets[0]);
        DriveRightEngine(1, shared.idleTargets[1]);
        FireEvent("nohright");
        FireEvent("nohleft");
    }
}

// The strafe stick, unless the flight mode key is held: roll or yaw in jet, a sideways push and slope torque in
// hover.
void CPlayerCtrl2Instance::SteerStrafe(PilotFrame& f, float dt) {
    CPlayerCtrl2* t = &f.ship;
    const bool hover = f.hover;
    // Read straight from the action bits, whether or not the flight mode channel is open, and
    // stored in the frame for SteerLift.
    f.modeKeyHeld = (f.actions & static_cast<uint32_t>(inputTable[5])) != 0;
    const bool modeKeyHeld = f.modeKeyHeld;
    const float s1 = StickInput(f.input, inputchannel::Strafe, 1);
    const float strafe = s1 * std::fabs(s1);
    if (strafe != 0 && !modeKeyHeld) {
        if (!hover) {
            // In jet, models 2 and 4 roll with this stick and model 3 yaws, the counterpart of
            // what the turn stick does for them. Models 0 and 1 get no torque from it, yet the
            // frame still counts as steered.
            const int32_t model = t->inputModel;
            if (model == 2 || model == 4)
                torqueAccum.z -= strafe * t->jetRollForce;
            else if (model == 3)
                TurnYaw(dt, strafe, false);
            steeredThisFrame = true;
        } else {
            // The right axis is flattened first, so strafing with a banked ship pushes it sideways
            // without lifting or sinking it.
            const math::Vec3 side = playerinput::Horizontal(rightAxis);
            forceAccum.x += side.x * t->hoverStrafeForce * strafe;
            forceAccum.z += side.z * t->hoverStrafeForce * strafe;
            float k;
            if (strafe > 0) {
                // The torque leans the ship into the strafe and fades as the lean grows. For a
                // full strafe to the right, a level ship gets 1 times hoverSlopeForce, one with
                // its right axis at -0.5 gets 0.5 times, and one leaning the wrong way at 0.5 gets
                // 1.5 * 2 = 3 times.
                k = (rightAxis.y + 1) * t->hoverSlopeForce * strafe;
                if (rightAxis.y > 0)
                    k *= 2;
            } else {
                // Mirrors the case above. Strafe is negative here, so k is too, and the torque
                // turns the other way.
                k = (1 - rightAxis.y) * t->hoverSlopeForce * strafe;
                if (rightAxis.y < 0)
                    k *= 2;
            }
            torqueAccum.z -= k;
        }
    }
}

// Without a turn (or zoomed in hover) the yaw step runs down toward 0.
void CPlayerCtrl2Instance::DecayYaw(float dt) {
    const float decay = math::Pi / 2 * 0.125f * dt;
    // The step shrinks by about 0.196 per second and stops exactly at 0. Without the fmax and fmin
    // a small step would change sign: with 0.01 left and a frame of 0.1 seconds the decay is
    // 0.0196, and the result is 0.
    yawStep = yawStep > 0 ? std::fmax(0.0f, yawStep - decay) : std::fmin(0.0f, yawStep + decay);
    TurnYaw(dt, 0, false);
}

// The nose stick: pitch torque within the pitch limits, and the flaps in jet.
void CPlayerCtrl2Instance::SteerNose(PilotFrame& f) {
    CPlayerCtrl2* t = &f.ship;
    const bool hover = f.hover, braking = f.braking;
    const float s2 = StickInput(f.input, inputchannel::Nose, 2);
    // Uses the same softened curves as the turn stick with the sign reversed, but without the
    // clamp when zoomed. A stick at 0.5 gives -0.25, and v becomes 0.25 when the pitch is
    // inverted.
    const float nose = zoomed ? -(s2 * s2 * s2) : -s2 * std::fabs(s2);
    const float v = invertPitch ? -nose : nose;
    if (nose != 0) {
        f.pitching = true;
        if (!hover) {
            if (v > 0) {
                FireEvent("jdown");
                DriveLeftFlap(v);
                DriveRightFlap(v);
            } else {
                FireEvent("jup");
                // While braking, this direction leaves the flaps where SteerBrake put them; the
                // opposite direction above drives them even then.
                if (!braking) {
                    DriveLeftFlap(v);
                    DriveRightFlap(v);
                }
            }
        }
        // Adds one helping of pitch torque to the accumulators, so calling it twice gives twice
        // the pitch. In jet it ignores both the limits and the halving.
        auto pitchTorque = [&](bool halve) {
            if (!hover) {
                torqueAccum.x -= v * t->jetPitchForce;
                return;
            }
            const float w = halve && zoomed ? v * 0.5f : v;
            // Each limit blocks one direction only. A ship already beyond a limit can therefore
            // still be pitched back toward the level.
            if ((w < 0 && forwardAxis.y > pitchDownSine) || (w > 0 && forwardAxis.y < pitchUpSine)) {
                math::Vec3 axis;
                // Picks the mix of the ship's right and up axes that lies level in the world, so
                // pitching raises or lowers the nose even when banked. A level ship gives (1, 0,
                // 0), pure pitch; one banked a quarter turn gives (0, -1, 0) or (0, 1, 0), which
                // is pure yaw.
                math::Vec3Normalize(math::Vec3{upAxis.y, -rightAxis.y, 0}, axis);
                torqueAccum.x -= axis.x * w * t->hoverPitchForce;
                torqueAccum.y -= axis.y * w * t->hoverPitchForce;
            }
        };
        pitchTorque(true);
        // Banked more than about 45 degrees, the ship gets the torque a second time, this time not
        // halved by the zoom. In zoomed hover that makes 0.5 + 1 = 1.5 times v.
        if (std::fabs(rightAxis.y) > 0.707f)
            pitchTorque(false);
        if (std::fabs(nose) > 0.05f)
            steeredThisFrame = true;
    }
}

// The lift stick in hover, unless the flight mode key is held: no climbing above the hover limit or out of the
// top band, no sinking onto seen ground.
void CPlayerCtrl2Instance::SteerLift(const PilotFrame& f) {
    CPlayerCtrl2* t = &f.ship;
    const bool hover = f.hover, modeKeyHeld = f.modeKeyHeld;
    const float s3 = StickInput(f.input, inputchannel::Lift, 3);
    // Positive lift means sinking, because the force is subtracted below: a stick at 1 gives -1
    // and pushes up with the full hoverLiftForce.
    float lift = -s3 * std::fabs(s3);
    if (lift != 0 && !modeKeyHeld) {
        // Measured before the limits below set lift to 0, so pushing against a limit still counts
        // as steering.
        const bool large = std::fabs(lift) > 0.05f;
        if (hover) {
            // The ground stops sinking and the two height tests stop climbing, so the opposite
            // movement stays possible in each case.
            if (groundSeen && lift > 0)
                lift = 0;
            if (aboveHoverMax && lift < 0)
                lift = 0;
            if (!(altitudeBand == 2 && lift < 0))
                forceAccum.y -= lift * t->hoverLiftForce;
        }
        if (large)
            steeredThisFrame = true;
    }
}

// The thrust button (full while braking): a push along the nose in hover, and the engines.
void CPlayerCtrl2Instance::SteerThrust(PilotFrame& f) {
    const media::CInputMgr* input = &f.input;
    CPlayerCtrl2* t = &f.ship;
    const bool hover = f.hover, braking = f.braking;
    if (ChannelOpen(inputchannel::Thrust)) {
        const int button = inputTable[6];
        const float threshold = input->buttonThresholds[static_cast<size_t>(button)];
        const float value = input->analogButtons[static_cast<size_t>(button)];
        // Rescales the travel above the threshold to 0 to 1, so thrust starts from nothing instead
        // of with a jump. With a threshold of 55, a value of 155 gives 100 / 200 = 0.5 and 255
        // gives 1.
        float thr = value >= threshold ? (value - threshold) / (255.0f - threshold) : 0.0f;
        // The brake key needs no thrust button: in hover this gives full thrust, which the
        // negative thrustFactor turns backward. It has no effect here while the thrust channel is
        // closed.
        if (braking)
            thr = 1;
        if (hover) {
            const math::Vec3 ahead = playerinput::Horizontal(forwardAxis);
            const float push = t->hoverThrust * thrustFactor * thr;
            forceAccum.x += ahead.x * push;
            forceAccum.z += ahead.z * push;
        }
        // With no thrust the engines keep what SteerTurn gave them this frame; with thrust these
        // calls come later and replace it. HomeFlaps reads the forward and backward flags to tell
        // whether the ship is at rest.
        if (thr != 0) {
            if (thrustFactor > 0) {
                DriveLeftEngine(-thr, 1);
                DriveRightEngine(-thr, 1);
                FireEvent("fwd");
                f.forward = true;
            } else {
                DriveLeftEngine(thr, 1);
                DriveRightEngine(thr, 1);
                FireEvent("bwd");
                f.backward = true;
            }
        }
    }
}

// A new press of the flight mode key switches the mode, unless the ship is braking.
void CPlayerCtrl2Instance::HandleFlightModeKey(const PilotFrame& f) {
    const uint32_t actions = f.actions, previous = f.previous;
    const bool hover = f.hover;
    const uint32_t modeBit = static_cast<uint32_t>(inputTable[5]);
    // Tests the thrustFactor that SteerBrake set earlier in the frame. The bit must be set now and
    // clear in the previous frame, so holding the key does not flip the mode back and forth.
    if (thrustFactor >= 0 && ChannelOpen(inputchannel::FlightModeKey) && (actions & modeBit) != 0 &&
        (previous & modeBit) == 0)
        SetFlightMode(hover ? FlightJet : FlightHover);
}

void CPlayerCtrl2Instance::HandleWeaponGroupKeys(const PilotFrame& f) {
    const uint32_t actions = f.actions, previous = f.previous;
    if (ChannelOpen(inputchannel::SelectWeapon)) {
        // Reacts to the frame in which the bit first appears. If several weapon keys go down
        // together, the first match in the chain below wins.
        auto pressed = [&](uint32_t bit) { return (actions & bit) != 0 && (previous & bit) == 0; };
        if (pressed(media::IPT_NEXTWPN)) {
            SelectNextWeaponGroup();
        } else if (pressed(media::IPT_PREVWPN)) {
            SelectPrevWeaponGroup();
        } else if (pressed(media::IPT_WPNONE)) {
            SelectWeaponGroup(0);
        } else if (pressed(media::IPT_WPNTWO)) {
            // Both calls are made on purpose. A group without an active system is refused and
            // leaves the selection alone, so the ship ends on group 7 if it has one and otherwise
            // on group 1.
            SelectWeaponGroup(1);
            SelectWeaponGroup(7);
        } else if (pressed(media::IPT_WPNTHREE)) {
            SelectWeaponGroup(2);
        } else if (pressed(media::IPT_WPNFOUR)) {
            SelectWeaponGroup(3);
        } else if (pressed(media::IPT_WPNFIVE)) {
            // Works the same way with three groups: if 4 and 5 are fitted and 6 is not, the
            // selection ends on 5.
            SelectWeaponGroup(4);
            SelectWeaponGroup(5);
            SelectWeaponGroup(6);
        }
    }
}

// The two triggers: charging while held, firing by the current group's rules, the gun hatch and the camera's
// focus distance; "fire"/"fireoff" and "fire2"/"fire2off" when a trigger starts or stops firing.
void CPlayerCtrl2Instance::HandleTriggers(const PilotFrame& f, world::CViewer* camera, float dt) {
    const media::CInputMgr* input = &f.input;
    bool fired1 = false, fired2 = false;
    if (fireAbility && ChannelOpen(inputchannel::Fire)) {
        const int primary = inputTable[7], secondary = inputTable[8];
        // Charging means the trigger is held and counting. Waiting for release means a trigger
        // that was already down must go up before a new charge can start; letting go clears both
        // flags.
        if (primaryCharging || primaryWaitRelease) {
            if (playerinput::ButtonHeld(*input, primary))
                primaryCharge += dt;
            else
                primaryCharging = primaryWaitRelease = false;
        } else if (playerinput::ButtonHeld(*input, primary)) {
            // The exact value 0.01 marks the first frame of a press. The tests against 0.01f below
            // depend on it, so the literals must stay the same.
            primaryCharge = 0.01f;
            primaryCharging = true;
        }
        if (secondaryCharging || secondaryWaitRelease) {
            if (playerinput::ButtonHeld(*input, secondary))
                secondaryCharge += dt;
            else
                secondaryCharging = secondaryWaitRelease = false;
        } else if (playerinput::ButtonNewlyPressed(*input, secondary)) {
            secondaryCharge = 0.01f;
            secondaryCharging = true;
        }
        if (primaryCharging) {
            // Group 1 fires once per press, in the first frame; the other groups call Fire in each
            // frame the trigger is held.
            if (currentGroup != 1 || primaryCharge == 0.01f)
                fired1 = Fire(0);
        } else if (primaryCharge > 0) {
            primaryCharge = 0;
        }
        if (secondaryCharging) {
            // For the secondary trigger, group 1 fires at the moment of the press, group 2 opens
            // the gun hatch while held, and the other groups just collect charge until the
            // release.
            if (currentGroup == 1 && secondaryCharge == 0.01f)
                fired2 = Fire(1);
            if (currentGroup == 2) {
                DriveGunHatch(1, 1);
                if (camera != nullptr && camera->viewMode != world::ViewBack)
                    camera->SetCurrentFocusDistance(std::fmin(camera->CurrentFocusDistance() + 1000 * dt, 500.0f));
            }
        } else {
            // On release the charge collected so far is still there, and Fire(1) reads it to size
            // the salvo. It is cleared only afterwards, and clearing it keeps the next frame from
            // firing again.
            if (secondaryCharge > 0 && currentGroup != 1) {
                fired2 = Fire(1);
                secondaryCharge = 0;
            }
            DriveGunHatch(-1, 0);
            if (camera != nullptr)
                camera->SetCurrentFocusDistance(
                    std::fmax(camera->CurrentFocusDistance() - 2000 * dt, camera->FocusDistance()));
        }
    } else {
        // Closing the channel drops both charges. The wait flags make a primary trigger that is
        // still held when fire comes back go up once before it shoots.
        primaryCharge = secondaryCharge = 0;
        primaryCharging = secondaryCharging = false;
        primaryWaitRelease = secondaryWaitRelease = true;
        DriveGunHatch(-1, 1);
    }
    // Events go out on changes, not in each frame. Both results stay false while the channel is
    // closed, so closing it in the middle of firing also sends the "off" event.
    if (fired1 != lastPrimaryFire) {
        FireEvent(fired1 ? "fire" : "fireoff");
        lastPrimaryFire = fired1;
    }
    if (fired2 != lastSecondaryFire) {
        FireEvent(fired2 ? "fire2" : "fire2off");
        lastSecondaryFire = fired2;
    }
}

// The flaps go home unless the jet turns, pitches or brakes; a hovering ship at rest is "still".
void CPlayerCtrl2Instance::HomeFlaps(const PilotFrame& f) {
    const bool hover = f.hover, turning = f.turning, pitching = f.pitching, braking = f.braking;
    const bool forward = f.forward, backward = f.backward;
    // In hover this always sends the flaps home and so overrides what SteerTurn asked of them
    // earlier in the frame.
    if ((!turning && !pitching && !braking) || hover) {
        DriveLeftFlap(-1);
        DriveRightFlap(-1);
        if (hover && !turning && !forward && !backward)
            FireEvent("still");
    }
}

// A new press of the lock key locks the aimed target, or lets go without one.
void CPlayerCtrl2Instance::HandleLockKey(const PilotFrame& f) {
    const media::CInputMgr* input = &f.input;
    if (playerinput::ButtonNewlyPressed(*input, inputTable[12])) {
        world::CObj* aimed = core::Resolve<world::CObj>(aimedTargetHandle);
        // An inactive target counts as none and releases the lock. The handle stored here is the
        // one Fire uses for the secondary weapon of group 1.
        if (aimed != nullptr && aimed->IsActive()) {
            lockedHandle = aimedTargetHandle;
            FireEvent("objlock");
        } else {
            FireEvent("objlockoff");
            lockedHandle = 0;
        }
    }
}

// The action key: "action" on press and "actionoff" on release, told to the host by a network client.
void CPlayerCtrl2Instance::HandleActionKey(const PilotFrame& f) {
    const media::CInputMgr* input = &f.input;
    core::INetworkSink* net = core::GetNetworkSink();
    // A host or a single player has nobody to tell and just fires the local event.
    const bool client = net != nullptr && net->IsMultiplayer() && !net->IsHost();
    const bool actionHeld = playerinput::ButtonHeld(*input, inputTable[10]);
    // Starting an action needs the open channel, ending it does not, so an action begun earlier
    // can still finish after the channel closes. The actionOn flag keeps a held button from
    // repeating the event.
    if (ChannelOpen(inputchannel::Action) && !actionOn && actionHeld) {
        if (client)
            net->SendAction(true);
        FireEvent("action");
        actionOn = true;
    } else if (actionOn && !actionHeld) {
        if (client)
            net->SendAction(false);
        FireEvent("actionoff");
        actionOn = false;
    }
}

// The zoom button: the camera's field of view follows it, and while zoomed the ship turns as fast on both axes.
void CPlayerCtrl2Instance::HandleZoom(const PilotFrame& f, world::CViewer* camera, float dt) {
    const media::CInputMgr* input = &f.input;
    CPlayerCtrl2* t = &f.ship;
    PlayerSharedState& shared = Shared();
    // Saves the limit once before the first zoom, so there is a value to restore. Each later zoom
    // saves it afresh when it begins.
    if (!shared.angularLimitSaved) {
        shared.angularLimitSaved = true;
        shared.savedAngularLimit = t->maxAngularSpeed;
    }
    const float z =
        ChannelOpen(inputchannel::Zoom) ? input->analogButtons[static_cast<size_t>(inputTable[11])] / 255.0f : 0;
    // There is no threshold here: a value of 51 gives 0.2 and already zooms. A closed channel
    // gives 0 and ends the zoom.
    if (z != 0) {
        zoomed = true;
        if (camera != nullptr)
            camera->RestoreFov(z, dt);
        // Runs once at the start of a zoom. Repeating it would save the already raised limit and
        // lose the original.
        if (!zoomActive) {
            zoomActive = true;
            if (camera != nullptr) {
                camera->storedFov = camera->minFov;
                camera->zoomSpeed = ZoomInFovSpeed;
            }
            shared.savedAngularLimit = t->maxAngularSpeed;
            // Raises the slower of the x and y limits to the faster one: 1 and 2 become 2 and 2,
            // while z stays as it is.
            const float m = std::fmax(t->maxAngularSpeed.x, t->maxAngularSpeed.y);
            t->maxAngularSpeed.x = t->maxAngularSpeed.y = m;
        }
    } else {
        zoomed = false;
        if (camera != nullptr)
            camera->RestoreFov(1, dt);
        // The mirror of the start: runs once, and puts back the whole limit that was saved when
        // the zoom began.
        if (zoomActive) {
            zoomActive = false;
            if (camera != nullptr) {
                camera->storedFov = camera->maxFov;
                camera->zoomSpeed = ZoomOutFovSpeed;
            }
            t->maxAngularSpeed = shared.savedAngularLimit;
        }
    }
}

// The view keys: next and previous view mode, the back view while previous is held, and turning the view.
void CPlayerCtrl2Instance::HandleViewKeys(const PilotFrame& f, world::CViewer& view, float dt) {
    world::CViewer* camera = &view;
    const bool viewNext = (f.viewKeys & media::IPT_VIEWCHANGENEXT) != 0;
    const bool viewPrev = (f.viewKeys & media::IPT_VIEWCHANGEPREV) != 0;
    const bool viewLeft = (f.viewKeys & media::IPT_VIEWLEFT) != 0;
    const bool viewRight = (f.viewKeys & media::IPT_VIEWRIGHT) != 0;

    const int32_t mode = camera->viewMode;
    if (viewNext) {
        // The held flags turn a key that stays down into a single step.
        if (!viewNextHeld) {
            if (mode == world::ViewSmart || mode == world::ViewTurn || mode == world::ViewFlyby) {
                viewToggleArmed = true;
                camera->SetViewMode(world::ViewHooked);
                rememberedViewMode = camera->viewMode;
            } else if (mode == world::ViewHooked) {
                // Disarmed this way, the next press of the previous key merely arms the toggle
                // again; it takes a second press to leave the hooked view.
                viewToggleArmed = false;
            }
        }
        viewNextHeld = true;
    } else {
        viewNextHeld = false;
    }

    if (viewPrev) {
        if (!viewPrevHeld) {
            // Reads the mode again instead of using the earlier copy, because the next key may
            // have changed it a few lines above.
            const int32_t now = camera->viewMode;
            if (now == world::ViewHooked) {
                if (!viewToggleArmed) {
                    viewToggleArmed = true;
                } else {
                    camera->SetViewMode(world::ViewSmart);
                    rememberedViewMode = camera->viewMode;
                }
            } else if (now == world::ViewSmart) {
                // The back view is not written to rememberedViewMode, because the release below
                // chooses the view to return to from that field.
                camera->SetViewMode(world::ViewBack);
                camera->SetCurrentFocusDistance(
                    std::fmax(camera->CurrentFocusDistance() - 4000, camera->FocusDistance()));
            } else if (now == world::ViewTurn || now == world::ViewFlyby) {
                camera->SetViewMode(world::ViewSmart);
                rememberedViewMode = camera->viewMode;
            }
        }
        viewPrevHeld = true;
    } else {
        // With the key up the back view cannot last: it goes to the hooked or the smart "fix" mode
        // in the same frame.
        if (camera->viewMode == world::ViewBack) {
            if (viewPrevHeld && rememberedViewMode == world::ViewHooked)
                camera->SetViewMode(world::ViewHookedFix);
            else
                camera->SetViewMode(world::ViewSmartFix);
        }
        viewPrevHeld = false;
    }

    // The view turns only while both mode keys are up, and left wins when both turn keys are down.
    if (ChannelOpen(inputchannel::TurnView) && !viewNext && !viewPrev) {
        if (viewLeft)
            TurnView(camera, dt, -1);
        else if (viewRight)
            TurnView(camera, dt, 1);
    }
    // Skipped while a turn key is held, so it does not work against TurnView.
    if (!viewLeft && !viewRight)
        camera->SlerpOrientation(dt);
}

// Turns the camera's hook about its vertical axis, to one side for d = -1 and to the other for d =
// 1, and refuses to go past the limit on that side.
void CPlayerCtrl2Instance::TurnView(world::CViewer* camera, float dt, float d) {
    world::CObj* ship = GetObject();
    if (camera == nullptr || ship == nullptr)
        return;
    math::Mat3 m;
    math::QuatRotationMatrix(ship->GetRotation(), m);
    const math::Mat3& h = camera->hookTurn;
    math::Vec3 f;
    // Brings the hook's third row, its viewing direction, into the world with the ship's rotation.
    // Measured against the ship's own rows, along is then the cosine of the angle off the nose,
    // and the sign of side tells which side the view is on.
    math::Vec3MulMat3(f, m, math::Vec3{h.m[2][0], h.m[2][1], h.m[2][2]});
    const float along = math::Vec3Dot(f, math::Vec3{m.m[2][0], m.m[2][1], m.m[2][2]});
    const float side = math::Vec3Dot(f, math::Vec3{m.m[0][0], m.m[0][1], m.m[0][2]});
    // The cosine falls as the angle grows, so "at or below" means past the limit: with a limit of
    // 60 degrees the turn stops once along reaches 0.5. Testing side as well lets the view turn
    // back from there.
    if (d > 0 && side > 0 && along <= std::cos(hookLimits[1]))
        return;
    if (d <= 0 && side < 0 && along <= std::cos(hookLimits[0]))
        return;
    // The view turns at 1.6 radians a second, so a frame of 0.1 seconds with d = 1 gives -0.16.
    const float a = d * dt * -1.6f;
    const float c = std::cos(a), s = std::sin(a);
    math::Mat3 y;
    // Fills the first and third rows of a rotation about the y axis; the middle row stays as the
    // Mat3 constructor made it.
    y.m[0][0] = c, y.m[0][1] = 0, y.m[0][2] = s;
    y.m[2][0] = -s, y.m[2][1] = 0, y.m[2][2] = c;
    math::Mat3 out;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            out.m[r][k] = y.m[r][0] * h.m[0][k] + y.m[r][1] * h.m[1][k] + y.m[r][2] * h.m[2][k];
    // Both matrices get the same result, so the hook and chase turns stay in step.
    camera->hookTurn = out;
    camera->chaseTurn = out;
}

// ---- ship animations -----------------------------------------------------------------------------------------

float CPlayerCtrl2Instance::SlotPosition(int slot) const {
    // Gives the place in the animation as a fraction: time 0.5 in one of length 2 gives 0.25. An
    // empty slot, a missing ship or a zero length gives 0, which callers cannot tell from the
    // start of the animation.
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    world::CObj* ship = GetObject();
    const auto id = static_cast<uint32_t>(animIds[static_cast<size_t>(slot)]);
    if (anims == nullptr || ship == nullptr || id == 0)
        return 0;
    const float length = anims->GetAnimLength(id);
    return length > 0 ? anims->GetCurrentAnimTime(ship, id) / length : 0.0f;
}

// Direction and speed travel separately, so callers pass the size of the speed and a flag for
// backward. An id of 0 means the slot is empty, and nothing happens.
void CPlayerCtrl2Instance::PlaySlot(int slot, float timeScale, bool backward) {
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    world::CObj* ship = GetObject();
    const auto id = static_cast<uint32_t>(animIds[static_cast<size_t>(slot)]);
    if (anims == nullptr || ship == nullptr || id == 0)
        return;
    anims->SetAnimTimeScale(ship, id, timeScale);
    anims->SetAnimPlayDir(ship, id, backward);
    anims->PlayAnim(ship, id);
}

// The sign of the input gives the direction and its size the speed, so 0.5 plays forward at half
// speed. The input is stored even when the ship has no such animation.
void CPlayerCtrl2Instance::DriveFlap(int slot, float input) {
    const bool left = slot == AnimLeftFlap;
    (left ? leftFlapInput : rightFlapInput) = input;
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    const auto id = static_cast<uint32_t>(animIds[static_cast<size_t>(slot)]);
    if (anims == nullptr || id == 0 || GetObject() == nullptr)
        return;
    PlaySlot(slot, std::fabs(input), input < 0);
    bool& jet = left ? leftFlapJet : rightFlapJet;
    const float length = anims->GetAnimLength(id);
    // The last quarter of the animation counts as raised: with length 2, from 1.5 on. The jet flag
    // lets "on" fire once per raise and "off" once when the flap starts back. Below that point the
    // flag is cleared without an event.
    if (anims->GetCurrentAnimTime(GetObject(), id) > 0.75f * length) {
        if (input >= 0 && flightMode == FlightJet && !jet) {
            FireEvent(left ? "leftflapjeton" : "rightflapjeton");
            jet = true;
        } else if (input < 0 && jet) {
            FireEvent(left ? "leftflapjetoff" : "rightflapjetoff");
            jet = false;
        }
    } else {
        jet = false;
    }
}

// A target of 1 means running on at the given speed, in the direction of its sign. A lower target
// is a position to settle at, and then the direction comes from where the animation stands now.
void CPlayerCtrl2Instance::DriveEngine(int slot, float speed, float target) {
    const bool left = slot == AnimLeftEngine;
    (left ? leftEngineSpeed : rightEngineSpeed) = speed;
    (left ? leftEngineTarget : rightEngineTarget) = target;
    const float g = std::fmax(0.0f, std::fmin(1.0f, target));
    if (world::GetObjectAnimations() == nullptr || animIds[static_cast<size_t>(slot)] == 0)
        return;
    const float p = SlotPosition(slot);
    const float gap = std::fabs(p - g);
    // Slows down close to the target so the animation does not swing past it: from 0.3 to a target
    // of 0.5 the gap is 0.2 and the speed 0.4. From 0.5 away on, the speed asked for is used.
    const float timeScale = gap < 0.5f && g != 1 ? 2 * gap : std::fabs(speed);
    const bool backward = g == 1 ? speed < 0 : g <= p;
    PlaySlot(slot, timeScale, backward);
}

// A positive input opens the hatch and hands over to the rear gun, anything else closes it.
// Without a hatch animation the gun is left untouched as well.
void CPlayerCtrl2Instance::DriveGunHatch(float input, float target) {
    hatchInput = input;
    const float x = std::fmax(0.0f, std::fmin(1.0f, target));
    if (animIds[AnimHatch] == 0)
        return;
    const float p = SlotPosition(AnimHatch);
    world::CObj* turret = core::Resolve<world::CObj>(turretHandle);
    world::CCtrl2Instance* gun = nullptr;
    if (turret != nullptr) {
        if (core::CObjManager* kernel = core::GetObjManager())
            if (core::CClassDescriptor* gunClass = kernel->GetClass("cgunctrl2"))
                gun = turret->FindController(gunClass);
    }
    bool backward;
    if (input <= 0) {
        // The gun is switched off as soon as closing starts, not when the hatch has shut.
        if (gun != nullptr)
            gun->SetActive(false);
        backward = true;
    } else {
        backward = false;
        // Nine tenths count as open. HandleTriggers calls this in each frame the trigger is held,
        // so the gun is told to fire again each time, and the animation is not restarted.
        if (p >= 0.9f) {
            if (world::IObjectAnimations* anims = world::GetObjectAnimations(); anims != nullptr && GetObject())
                anims->StopAnim(GetObject(), static_cast<uint32_t>(animIds[AnimHatch]));
            // The hatch is open: the rear gun takes over and fires at once.
            if (gun != nullptr) {
                gun->SetActive(true);
                if (auto* rearGun = dynamic_cast<IRearGun*>(gun))
                    rearGun->ForceFire();
            }
            return;
        }
    }
    if (world::GetObjectAnimations() == nullptr)
        return;
    const float gap = std::fabs(p - x);
    const float timeScale = gap < 0.5f && x != 1 ? 2 * gap : std::fabs(input);
    PlaySlot(AnimHatch, timeScale, x == 1 ? backward : x <= p);
}

// Carries the animation slots over to the given object. Slots that are empty or refuse to attach
// are skipped, and the stored direction, speed and repeat type are set before the reset.
void CPlayerCtrl2Instance::RebindAnimations(world::CObj* object) {
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    if (anims == nullptr || object == nullptr)
        return;
    for (size_t slot = 0; slot < PlayerAnimSlotCount; ++slot) {
        const auto id = static_cast<uint32_t>(animIds[slot]);
        if (id == 0 || !anims->AttachAnim(object, id))
            continue;
        anims->SetAnimPlayDir(object, id, animBackward[slot]);
        anims->SetAnimTimeScale(object, id, animTimeScale[slot]);
        anims->SetAnimRepeatType(object, id, animRepeat[slot]);
        anims->ResetAnim(object, id);
    }
}

} // namespace actors
