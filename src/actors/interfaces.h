#pragma once
// What the player's ship asks of controllers that are built on the state machines, which come later in the build
// order than the ship: an AI pilot it collides with, the rear gun behind its hatch and the gun the player aims.
// Those controllers implement these; the ship finds them by class name and reaches them only through these.
#include "actors/playerctrl2.h" // FlightMode

namespace actors {

// An AI pilot ("caictrl2"): a collision hurts differently when it flies as a jet.
class IPilotFlight {
public:
    virtual ~IPilotFlight() = default;
    virtual FlightMode PilotFlightMode() const = 0;
};

// A gun turret ("cgunctrl2"): the open hatch hands the rear gun over and it fires at once.
class IRearGun {
public:
    virtual ~IRearGun() = default;
    // A burst step with the weapon systems' own focusing; false when the burst ended.
    virtual bool ForceFire() = 0;
};

// The player gun ("cplayergunctrl2"): the level takes the player's hands off it during a sequence.
class IPlayerGunControl {
public:
    virtual ~IPlayerGunControl() = default;
    virtual void SetControlsEnabled(bool on) = 0;
};

} // namespace actors
