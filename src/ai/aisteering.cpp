// The pilot's steering: primitives that add to the frame's force and torque accumulators, the hover and jet
// compositions the behaviours fly with, the height keepers and the obstacle avoidance by the feelers.
#include <algorithm>
#include <cmath>

#include "ai/aictrl2.h"
#include "math/constants.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/feeler.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"

namespace actors {

namespace aisteering {

// Drops the vertical part before normalizing, so a pitched or banked axis still gives a direction
// of full length along the ground. HoverTurnToward compares results with the zero vector to catch
// a direction that has no horizontal part.
math::Vec3 Horizontal(const math::Vec3& v) {
    return math::Normalized(math::Vec3{v.x, 0, v.z});
}
float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The roll that banks a hovering ship into a strafe or a turn: a for the amount, f the slope force, b how far
// the wing already points up.
float Bank(float a, float f, float b) {
    // The roll grows as b moves toward the sign of a and fades to nothing when b reaches the
    // opposite end. With a = 1 and f = 10, b = 0.5 gives 10 * 1.5 * 2 = 30, while b = -0.5 gives
    // 10 * 0.5 = 5.
    if (a > 0)
        return a * f * (b + 1) * (b > 0 ? 2.0f : 1.0f);
    return a * f * (1 - b) * (b < 0 ? 2.0f : 1.0f);
}

// The world vector in the frame of the rotation: its components along the right, up and forward axes.
math::Vec3 ToBody(const math::Quat& q, const math::Vec3& d) {
    // The rows of m are the ship's axes, so each result component is a dot product with one row.
    // The length of d is kept; callers normalize the parts they need.
    math::Mat3 m;
    math::QuatRotationMatrix(q, m);
    return {d.x * m.m[0][0] + d.y * m.m[0][1] + d.z * m.m[0][2], d.x * m.m[1][0] + d.y * m.m[1][1] + d.z * m.m[1][2],
            d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2]};
}

// The 0 for a missing surface is only a filler: both height keepers check that water exists before
// they use this height.
float WaterHeightAt(const math::Vec3& p) {
    const world::IWaterSurface* water = world::GetWaterSurface();
    return water != nullptr ? water->GetHeightAt(p.x, p.z) : 0.0f;
}

} // namespace aisteering

// ---- primitives ---------------------------------------------------------------------------------------------

void CAICtrl2Instance::HoverThrust(float, float a) {
    if (flightMode != FlightHover)
        return;
    // The nose is flattened to the horizontal, so pitching neither weakens the thrust nor turns
    // part of it into lift. The push is added to the accumulator, so several calls in a frame sum
    // up.
    math::Vec3 f;
    math::QuatAxisZ(orientation, f);
    forceAcc += aisteering::Horizontal(f) * (hoverThrust * a);
}

void CAICtrl2Instance::Lift(float, float a) {
    // The sign is inverted: a positive amount pushes the ship down and a negative one raises it.
    // The height keepers therefore pass negative values to climb.
    forceAcc.y -= hoverLiftForce * a;
}

void CAICtrl2Instance::HoverStrafe(float, float a) {
    math::Vec3 r;
    math::QuatAxisX(orientation, r);
    // The push uses the flattened right axis, but the bank below needs the real tilt of the wing,
    // so r itself stays unflattened.
    forceAcc += aisteering::Horizontal(r) * (hoverStrafeForce * a);
    torqueAcc.z -= aisteering::Bank(a, hoverSlopeForce, r.y);
}

void CAICtrl2Instance::Turn(float, float a) {
    if (flightMode == FlightJet) {
        // In jet flight the yaw is about the ship's own up axis, with no bank added. Every other
        // mode takes the path below.
        torqueAcc.y += a * jetYawForce;
        return;
    }
    math::Mat3 m;
    math::QuatRotationMatrix(orientation, m);
    // World up in the ship's own frame: column 1 of the rotation.
    const math::Vec3 worldUp{m.m[0][1], m.m[1][1], m.m[2][1]};
    // Turning about world up, expressed in body axes, keeps a tilted hovering ship's yaw level
    // with the ground. worldUp.x equals the height of the right axis, the same wing measure that
    // HoverStrafe gives to Bank.
    torqueAcc += worldUp * (a * hoverYawForce);
    torqueAcc.z -= aisteering::Bank(a, hoverSlopeForce, worldUp.x);
}

void CAICtrl2Instance::Pitch(float, float a) {
    if (flightMode == FlightJet) {
        // A positive amount raises the nose, hence the minus sign here and in the hover branch.
        torqueAcc.x -= a * jetPitchForce;
        return;
    }
    if (flightMode != FlightHover)
        return;
    // World up in body axes is (r.y, u.y, forward.y), and (u.y, -r.y, 0) is perpendicular to it,
    // so this torque does not yaw the ship about the vertical. Level flight gives (1, 0, 0), the
    // jet's pitch axis; a bank of 90 degrees with r.y = 1 gives (0, -1, 0).
    math::Vec3 r, u;
    math::QuatAxisX(orientation, r);
    math::QuatAxisY(orientation, u);
    // The pitch axis kept horizontal in the world.
    const math::Vec3 axis = math::Normalized(math::Vec3{u.y, -r.y, 0});
    torqueAcc += axis * (-a * hoverPitchForce);
}

void CAICtrl2Instance::Roll(float, float a) {
    // The event below follows the sign of the accumulated roll torque, not of this call alone, so
    // earlier roll or bank in the same frame can decide which one fires.
    torqueAcc.z -= a * jetRollForce;
    if (torqueAcc.z > 0)
        FireEvent("jright");
    else if (torqueAcc.z < 0)
        FireEvent("jleft");
}

void CAICtrl2Instance::SlowDown(float dt, float x) {
    const CAICtrl2* t = AITemplate();
    if (t == nullptr)
        return;
    // With maxSpeed 100, x = 0.1, speed 80 and dt 0.1, wanted is 10 and the new speed is 80 - 90 *
    // 0.1 = 71. The max below stops the braking at wanted, and scaling the vector leaves the
    // direction of flight alone.
    x = aisteering::Clamp(x, 0, 1);
    const float wanted = t->maxSpeed * x;
    const float speed = math::Length(velocity);
    if (!(speed > wanted) || speed <= 0)
        return;
    // Brakes toward the fraction of the limit: the harder the larger the fraction given up.
    const float newSpeed = std::max(speed - (t->maxSpeed - wanted) * dt, wanted);
    velocity = math::Vec3{} + velocity * (newSpeed / speed);
    SetLinearVelocity(velocity);
}

void CAICtrl2Instance::SpeedUp(float, float x) {
    const CAICtrl2* t = AITemplate();
    if (t == nullptr)
        return;
    x = aisteering::Clamp(x, 0, 1);
    const float wanted = t->maxSpeed * x;
    const float speed = math::Length(velocity);
    // The speed jumps straight to the wanted value, without a ramp over dt. A ship at rest stays
    // at rest, because it has no direction to scale and the division needs a speed above 0.
    if (speed <= 0 || !(speed < wanted))
        return;
    velocity = math::Vec3{} + velocity * (wanted / speed);
    SetLinearVelocity(velocity);
}

// ---- compositions -------------------------------------------------------------------------------------------

void CAICtrl2Instance::HoverMove(const math::Vec3& point, float dt) {
    // Height comes first because HoverHeight may move the ship, and the turn and thrust measure
    // from its position.
    if (considerHeight)
        HoverHeight(point, dt);
    HoverTurnToward(point, dt);
    HoverThrustToward(point, dt);
}

void CAICtrl2Instance::JetMove(const math::Vec3& point, float dt) {
    if (considerHeight)
        JetAltitude(dt);
    // JetAltitude sets heightLimited while it brings the ship down from its ceiling; steering
    // toward the point would add torque against that.
    if (!heightLimited)
        JetTurnToward(point, dt);
    UpdateFireRange();
}

void CAICtrl2Instance::HoverMoveFacing(const math::Vec3& point, float dt) {
    if (considerHeight)
        HoverHeight(point, dt);
    // Facing and travel are separate here: the nose follows the target when there is one, while
    // HoverApproach may move sideways or backward toward the point.
    const world::CObj* t = Target();
    HoverTurnToward(t != nullptr ? t->GetPosition() : point, dt);
    HoverApproach(point, dt);
}

void CAICtrl2Instance::UpdateFireRange() {
    // Without a target or a ship the flag keeps its last value.
    const world::CObj* t = Target();
    const world::CObj* ship = GetObject();
    if (t != nullptr && ship != nullptr)
        targetInFireRange = math::Length(t->GetPosition() - ship->GetPosition()) < fireRange;
}

void CAICtrl2Instance::HoverThrustToward(const math::Vec3& point, float dt) {
    const world::CObj* ship = GetObject();
    // An attacker without sight of its target holds its thrust, and the fire range is not
    // refreshed either.
    if (ship == nullptr || (behaviour == AIBehaviour::Attack && !inSight))
        return;
    const math::Vec3 d = point - ship->GetPosition();
    // The stop distance is compared with the horizontal distance, so a height difference does not
    // keep the ship thrusting. The fire range uses the full distance.
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    UpdateFireRange();
    float stop = targetRange;
    if (behaviour == AIBehaviour::Escort)
        stop = escortRange;
    else if (behaviour == AIBehaviour::MoveTo || behaviour == AIBehaviour::RammAttack)
        stop = 0;
    // The thrust goes along the nose, not toward the point, so it relies on HoverTurnToward to aim
    // the ship. A patrol keeps thrusting at any distance.
    if (h - stop > 0 || behaviour == AIBehaviour::Patrol)
        HoverThrust(dt, 1);
}

void CAICtrl2Instance::HoverApproach(const math::Vec3& point, float dt) {
    const world::CObj* ship = GetObject();
    if (ship == nullptr || (behaviour == AIBehaviour::Attack && !inSight))
        return;
    UpdateFireRange();
    const math::Vec3& p = ship->GetPosition();
    // Tries one unit along each of four directions and takes the one that ends nearest the point.
    // For a point 10 ahead and 3 to the right, forward leaves about 9.5 and right about 10.2, so
    // the ship thrusts forward. The strict comparison lets the earlier entry win a tie.
    const math::Vec3 moves[4] = {p + forward, p - forward, p + right, p - right};
    int best = 0;
    float bestDistance = math::Length(point - moves[0]);
    for (int i = 1; i < 4; ++i) {
        const float distance = math::Length(point - moves[i]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (best < 2)
        HoverThrust(dt, best == 0 ? 1.0f : -1.0f);
    else
        HoverStrafe(dt, best == 2 ? 1.0f : -1.0f);
}

void CAICtrl2Instance::HoverTurnToward(const math::Vec3& point, float dt) {
    const world::CObj* ship = GetObject();
    if (ship == nullptr)
        return;
    const math::Vec3 d = point - ship->GetPosition();
    const math::Vec3 l = aisteering::ToBody(orientation, d);
    const math::Vec3 lv = math::Normalized(math::Vec3{0, l.y, l.z});
    const math::Vec3 dn = math::Normalized(d);
    if (lv == math::Vec3{} || dn == math::Vec3{})
        return;
    // c measures how far the point lies to the side of the ship's own vertical plane. Pitching
    // waits until it is small, so the ship mostly yaws first.
    const float c = math::Dot(math::Cross(dn, forward), up);
    if (std::fabs(c) < 0.1f) {
        // lv.z is the cosine of the pitch error, so the command reaches full strength once it
        // falls to 0.98, about 11 degrees off. The forward.y limits stop pitching at about 17
        // degrees above or below the horizon.
        const float k = std::min(1.0f, (1 - lv.z) * 50);
        if (lv.y > 0 && forward.y < 0.3f)
            Pitch(dt, k);
        if (lv.y <= 0 && forward.y > -0.3f)
            Pitch(dt, -k);
    }
    const math::Vec3 e = aisteering::Horizontal(d);
    const math::Vec3 fh = aisteering::Horizontal(forward);
    const math::Vec3 rh = aisteering::Horizontal(right);
    if (e == math::Vec3{} || fh == math::Vec3{} || rh == math::Vec3{})
        return;
    const float c1 = math::Dot(fh, e);
    if (c1 >= 1)
        return;
    // The turn grows with the angle: 0 dead ahead, 0.5 at 60 degrees, and 1 from 90 degrees on,
    // because a negative cosine counts as 0. A point exactly behind turns the ship toward its
    // right.
    float t = aisteering::Clamp(1 - std::max(c1, 0.0f), 0, 1);
    if (math::Dot(rh, e) < 0)
        t = -t;
    Turn(dt, t);
}

void CAICtrl2Instance::JetTurnToward(const math::Vec3& point, float dt) {
    // Full speed is set before anything else, so it applies even when the point gives no usable
    // direction.
    SpeedUp(dt, 1);
    const world::CObj* ship = GetObject();
    if (ship == nullptr)
        return;
    const math::Vec3 d = point - ship->GetPosition();
    const math::Vec3 l = aisteering::ToBody(orientation, d);
    const math::Vec3 lh = math::Normalized(math::Vec3{l.x, 0, l.z});
    const math::Vec3 lv = math::Normalized(math::Vec3{0, l.y, l.z});
    const float dist = math::Length(d);
    if (lh == math::Vec3{} || lv == math::Vec3{} || dist == 0)
        return;
    const math::Vec3 dn = math::Normalized(d);
    const math::Vec3 side = math::Cross(dn, forward);
    // A tiny cross product means the point is almost straight ahead or behind; it counts as 0 so
    // that noise does not start a roll.
    const float c = math::Length(side) < 0.01f ? 0.0f : math::Dot(side, up);
    // This is the sine of 3 degrees per 1000 units of distance: at 10000 units, the sine of 30
    // degrees, or 0.5. It widens the sideways error within which the pitch step below may act.
    const float k = std::cos(math::HalfPi - dist * 3 * 0.017453292f * 0.001f);
    if (lh.z > 0.707f) {
        // Level the wings first, then yaw: the command falls from 1 at 45 degrees to 0 dead ahead.
        if (up.y < 0)
            Roll(dt, right.y > 0 ? 1.0f : -1.0f);
        else if (std::fabs(right.y) > 0.05f)
            Roll(dt, right.y);
        // Roll fires events, so the ship is checked again before more steering is added.
        if (!Alive())
            return;
        const float sign = lh.x > 0 ? 1.0f : (lh.x < 0 ? -1.0f : 0.0f);
        Turn(dt, sign * (1 - (lh.z - 0.707f) * 3.4129696f));
    } else if (std::fabs(c) >= 0.05f) {
        // Farther to the side or behind: bank into the turn instead of yawing.
        Roll(dt, aisteering::Clamp(-c, -1, 1));
        if (!Alive())
            return;
    }
    if (k > std::fabs(c) || dist <= 1000) {
        // cp and sp are the cosine and sine of the angle to the point in the ship's vertical
        // plane. The pitch is that angle as a share of 90 degrees, so 45 degrees above gives 0.5;
        // a point above and behind gets the full pull.
        const float cp = lv.z, sp = lv.y;
        if (cp < 0 && sp > 0)
            Pitch(dt, 1);
        else if (cp >= 0 && sp > 0)
            Pitch(dt, std::acos(aisteering::Clamp(cp, -1, 1)) / math::HalfPi);
        else if (cp >= 0 && sp < 0)
            Pitch(dt, -std::acos(aisteering::Clamp(cp, -1, 1)) / math::HalfPi);
    }
}

// ---- height keeping -----------------------------------------------------------------------------------------

void CAICtrl2Instance::HoverHeight(const math::Vec3& point, float dt) {
    heightLimited = false;
    world::CObj* ship = GetObject();
    const world::CLevelMap* map = world::GetLevelMap();
    const CAICtrl2* t = AITemplate();
    if (ship == nullptr || map == nullptr || t == nullptr)
        return;
    const float radius = ship->GetWorldSphere().radius;
    if (radius <= 0)
        return;
    math::Vec3 p = ship->GetPosition();
    float h = p.y - map->GetHeight(p);
    // The water clearance is taken from the bottom of the bounding sphere, the ground clearance
    // from the ship's position; the smaller one rules.
    if (world::GetWaterSurface() != nullptr)
        h = std::min(h, p.y - radius - aisteering::WaterHeightAt(p));
    float dy = p.y - point.y;
    if (h < t->hoverHeightMin) {
        const math::Vec3 prev = ship->GetPrevPosition();
        const float moved = math::Length(p - prev);
        if (moved > 0.001f) {
            // Lifted at once, but never farther than the ship moved this frame.
            const math::Vec3 q{p.x, p.y + (t->hoverHeightMin - h), p.z};
            // With prev (0, 10, 0), p (3, 10, 0) and 4 missing, q is (3, 14, 0). The ship moved 3,
            // so it lands 3 along that line, at (1.8, 12.4, 0), giving up forward travel for
            // height. The vertical velocity is then at least 2.4.
            const math::Vec3 np = prev + math::Normalized(q - prev) * std::min(moved, t->maxSpeed);
            ship->SetPosition(np);
            position = np;
            velocity.y = std::max(velocity.y, np.y - prev.y);
            SetLinearVelocity(velocity);
            // The later lift reads dy, so both values must follow the corrected position.
            p = np;
            dy = p.y - point.y;
        }
        heightLimited = true;
        if (adaptTargetHeight && dy < 0)
            Lift(dt, -std::min(1.0f, -dy / radius));
        return;
    }
    if (h > t->hoverHeightMax) {
        // The downward push grows with height: a minimum of 10 and a clearance of 40 give 0.75.
        Lift(dt, 1 - t->hoverHeightMin / h);
        return;
    }
    if (adaptTargetHeight) {
        // Sinking toward the point needs more than two radii of clearance and has no cap, while
        // climbing is capped at 1. With radius 5 and the point 3 above, the lift is -0.6, an
        // upward push.
        if (dy > 0 && h > 2 * radius)
            Lift(dt, dy / radius);
        else if (dy < 0)
            Lift(dt, -std::min(1.0f, -dy / radius));
    }
}

void CAICtrl2Instance::JetAltitude(float dt) {
    const world::CObj* ship = GetObject();
    const world::CLevelMap* map = world::GetLevelMap();
    const CAICtrl2* t = AITemplate();
    if (ship == nullptr || t == nullptr)
        return;
    const math::BoundingSphere& sphere = ship->GetWorldSphere();
    // While a pull-up is running the ground is not tested again, so the timer is not restarted
    // before it runs out.
    if (map != nullptr && avoidTimer <= 0) {
        float clearance = sphere.centre.y - map->GetCellMaxHeight(sphere.centre);
        if (world::GetWaterSurface() != nullptr)
            clearance = std::min(clearance, sphere.centre.y - sphere.radius - aisteering::WaterHeightAt(sphere.centre));
        if (clearance < 300) {
            // The pull-up of the obstacle avoidance takes over from the next frame.
            avoidTimer = 0.3f;
            return;
        }
    }
    heightLimited = false;
    if (map == nullptr || !(sphere.centre.y > t->jetHeightMax))
        return;
    heightLimited = true;
    // With the wings within 0.3 of level the ship can pitch down; otherwise it rolls first.
    // Inverted, the pitch sign flips so the nose still goes toward the ground, and it stops at
    // forward.y = -0.5, a dive of 30 degrees.
    const float s = std::fabs(right.y);
    if (s < 0.3f) {
        if (forward.y > -0.5f)
            Pitch(dt, up.y > 0 ? -1.0f : 1.0f);
    } else if (up.y < 0) {
        Roll(dt, right.y > 0 ? 1.0f : -1.0f);
    } else if (s > 0.05f) {
        Roll(dt, right.y);
    }
}

void CAICtrl2Instance::LandingHeight(float dt) {
    const world::CObj* ship = GetObject();
    const world::CLevelMap* map = world::GetLevelMap();
    const CAICtrl2* t = AITemplate();
    if (ship == nullptr || map == nullptr || t == nullptr)
        return;
    const math::Vec3 v = velocity;
    const float radius = ship->GetWorldSphere().radius;
    const math::Vec3& p = ship->GetPosition();
    // Looks one velocity vector ahead and uses the smaller clearance, so rising ground counts
    // before the ship reaches it.
    const math::Vec3 ahead = p + v;
    const float clearance =
        std::min(p.y - map->MaxHeightInRadius(p, radius), ahead.y - map->MaxHeightInRadius(ahead, radius));
    // Only a ship with horizontal speed above 1 is pushed up, so a slow one may settle below the
    // minimum. Above the maximum the descent fades in from 0: a maximum of 20 and a clearance of
    // 40 give 0.5.
    if (std::sqrt(v.x * v.x + v.z * v.z) > 1 && clearance < t->hoverHeightMin)
        Lift(dt, -1);
    else if (clearance > t->hoverHeightMax)
        Lift(dt, 1 - t->hoverHeightMax / clearance);
}

// ---- obstacle avoidance -------------------------------------------------------------------------------------

void CAICtrl2Instance::FeelerReaction(uint8_t mask, float x, bool jet) {
    // Each listed mask gives one reaction: a turn by x, a turn by -x, nose down or nose up. Masks
    // 0 and 24 do nothing. The time step passed is 0 because Turn and Pitch ignore it.
    switch (mask) {
    case 2:
    case 3:
    case 11:
    case 12:
    case 18:
    case 27:
        Turn(0, x);
        break;
    case 4:
    case 5:
    case 10:
    case 13:
    case 20:
    case 25:
    case 26:
    case 28:
    case 29:
        Turn(0, -x);
        break;
    case 8:
    case 9:
    case 14:
    case 15:
        // A hovering ship leaves the pitch masks unanswered; it avoids obstacles only by turning.
        if (jet)
            Pitch(0, -x);
        break;
    case 1:
    case 6:
    case 7:
    case 16:
    case 17:
    case 19:
    case 21:
    case 22:
    case 23:
    case 30:
    case 31:
        if (jet)
            Pitch(0, x);
        break;
    default:
        break;
    }
}

void CAICtrl2Instance::ResetFeelers() {
    const CAICtrl2* t = AITemplate();
    if (t == nullptr)
        return;
    feelerHit = false;
    // The nearest hit returns to full length only when the cursor is at 0; otherwise the distance
    // found so far is kept.
    if (feelerCursor == 0)
        nearestFeelerHit = t->feelerLength;
    for (AIFeeler slot : {FeelerFront, FeelerUp, FeelerDown, FeelerFrontLeft, FeelerFrontRight})
        if (sim::CFeeler* f = Feeler(slot))
            f->SetLength(t->feelerLength);
}

bool CAICtrl2Instance::AvoidObstacles(float dt) {
    const CAICtrl2* t = AITemplate();
    world::CObj* ship = GetObject();
    if (t == nullptr || ship == nullptr || (!feelerHit && !(avoidTimer > 0)))
        return false;
    // The fallback of 1 keeps the divisions below valid when the template gives no positive
    // length.
    const float length = t->feelerLength > 0 ? t->feelerLength : 1.0f;
    if (flightMode == FlightJet) {
        SlowDown(dt, 0.1f);
        // Strength rises as the obstacle nears: length 100 and a hit at 25 give 0.75.
        const float x = aisteering::Clamp(1 - nearestFeelerHit / length, 0, 1);
        if (avoidTimer > 0) {
            avoidTimer -= dt;
            // Nose straight up: right along world x, forward along world up, up along world -z.
            math::Mat3 noseUp{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
            math::Mat3 columns;
            // noseUp holds the axes as rows; the transpose puts them in columns for the quaternion
            // conversion.
            math::Mat3Transpose(noseUp, columns);
            math::Quat noseUpRotation;
            math::QuatFromMatrix(noseUpRotation, columns);
            const math::Quat q = BlendRotation(ship->GetRotation(), noseUpRotation, dt);
            ship->SetRotation(q);
            orientation = q;
            math::Vec3 f;
            math::QuatAxisZ(q, f);
            // The speed is kept but points along the new nose, so the path bends with the
            // rotation. The cached axes are refreshed as well, because the pitch below and
            // JetAltitude read them.
            velocity = math::Vec3{} + math::Normalized(f) * math::Length(velocity);
            SetLinearVelocity(velocity);
            math::QuatAxisY(q, up);
            forward = f;
            math::QuatAxisX(q, right);
            if (up.y < 0 && forward.y < 0.9f)
                Pitch(dt, -1);
            else if (up.y >= 0 && forward.y < 0.9f)
                Pitch(dt, 1);
        } else {
            FeelerReaction(feelerHitMask, x, true);
            ResetFeelers();
        }
        if (!Alive())
            return true;
        // ResetFeelers does not run during a pull-up, so the lengths are restored here for both
        // branches.
        if (const CAICtrl2* t2 = AITemplate())
            for (AIFeeler slot : {FeelerFront, FeelerUp, FeelerDown, FeelerFrontLeft, FeelerFrontRight})
                if (sim::CFeeler* f = Feeler(slot))
                    f->SetLength(t2->feelerLength);
        // JetAltitude keeps this set when the clearance is low or the ship is above its ceiling,
        // and otherwise clears it.
        heightLimited = true;
        JetAltitude(dt);
        return true;
    }
    // Hovering reacts with at least 0.75: length 100 and a hit at 60 would give 0.4, which is
    // raised to 0.75.
    const float x = aisteering::Clamp(1 - nearestFeelerHit / length, 0.75f, 1);
    FeelerReaction(feelerHitMask, x, false);
    ResetFeelers();
    heightLimited = true;
    // Unlike the jet branch, this returns false even after a reaction; its turn stays in the
    // torque accumulator.
    return false;
}

} // namespace actors
