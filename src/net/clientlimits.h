#pragma once
// ClientLimits: what the host lets one client's ship do. A client asks the host to fire its weapons and reports its
// ship's collisions; the host carries out only what that ship could have done itself (where the ship is, the
// client alone decides: its states are taken however far they move it):
//
// - shots of a weapon system's slot no closer together than the slot's shot interval, measured on the host's
//   clock, where requests may arrive up to JitterSeconds early against that schedule (network jitter), and more
//   by the time the host's own step took to come round (requests the host could not take while it was busy
//   arrive together), never faster in the long run;
// - a charged salvo whose charge time was spent since the ship's previous salvo (or its spawn), within the same
//   jitter, where the charges of salvos that come together add up (never more charge than time in the long run);
// - contacts whose point lies within both objects' bounding spheres plus ContactSlack (and the distance either
//   moves in ContactLagSeconds), or, for a contact without a point, whose objects are that near each other; and,
//   for a projectile, within its range of the ship that fired it.
//
// Times are seconds of the engine clock. Game thread only.
#include <cstdint>
#include <map>
#include <utility>

#include "core/interfaces.h"

namespace world {
class CObj;
}

namespace net {

class ClientLimits {
public:
    static constexpr double JitterSeconds = 0.3;
    static constexpr float ContactSlack = 100.0f;
    static constexpr float ContactLagSeconds = 0.5f;

    // A new client: no shots yet, no ship.
    void Reset();

    // A shot of the weapon system's slot taken at `now`, in a step that came `spread` seconds after the host's
    // previous one: false when it comes earlier than the interval allows; an accepted shot books the slot's next.
    bool TakeShot(uint32_t weaponSystem, uint32_t slot, float interval, double now, double spread);
    // A charged salvo of `charge` seconds at `now`: false when the charge was not spent since the last salvo.
    bool TakeSalvo(float charge, double now, double spread);

    // The ship was spawned at `now`: its first salvo's charge is counted from then.
    void Spawned(double now);

private:
    std::map<std::pair<uint32_t, uint32_t>, double> nextShot_; // (weapon system, slot) -> when the next is due
    double lastSalvo_ = 0;
};

// Why the contact a client reports for its ship could not have happened on the host: null when it could. The
// point must lie near both objects (within their bounding spheres plus the slack and their motion in the lag
// time), or without a point the objects near each other, and a projectile among them within its range of its
// shooter.
const char* ImplausibleContact(const core::NetContact& contact);

} // namespace net
