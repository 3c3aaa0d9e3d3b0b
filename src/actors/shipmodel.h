#pragma once
// What every piloted ship has, whoever flies it: the player's controller and the AI pilot keep their engines and
// their hover band in one shape, and they and the gun turrets count the hits they take the same way. Each controller
// keeps its own copy; the template's copy holds the defaults a new instance takes. Game thread only.
#include <cstdint>

namespace actors {

enum FlightMode : int32_t { FlightHover = 0, FlightJet = 1 };

// The forces and torques a ship flies with, set by the same "seth..." and "setj..." commands on either
// controller. They are kept in the units the controller's flight model applies: the AI's commands take the
// thrusts, the hover lift and the hover strafe force in metres and keep them in world units, the player's keep
// every value as the script gives it. Some are stored for scripts and read by no flight step (which, differs by
// controller).
struct ShipEngines {
    float hoverThrust = 0;
    float hoverStrafeForce = 0;
    float hoverSlopeForce = 0;
    float hoverPitchForce = 0;
    float hoverRollForce = 0;
    float hoverYawForce = 0;
    float hoverLiftForce = 0;
    float hoverReturnForce = 0;
    float jetThrust = 0; // the player's flight model overwrites it every frame in jet mode
    float jetPitchForce = 0;
    float jetRollForce = 0;
    float jetYawForce = 0;
    float jetReturnForce = 0;
    float jetRollPitchRatio = 0;
};

// The band above the ground and water that a hovering ship keeps to: below the minimum it is lifted, above the
// maximum pulled down. Both are the template's alone ("sethoverheightmin", "sethoverheightmax"): every ship reads
// them from its template, so a change moves every ship at once.
struct ShipHoverBand {
    float hoverHeightMax = 500;
    float hoverHeightMin = 30;
};

// The hits taken since the state machine last looked: the flag that "sethit" and "gethit" reach and that the
// "hit_by_player" conditions test, and the count the "hit" conditions compare.
struct HitRecord {
    bool hitFlag = false;
    int32_t hitCount = 0;

    void RecordHit() {
        hitFlag = true;
        ++hitCount;
    }
};

} // namespace actors
