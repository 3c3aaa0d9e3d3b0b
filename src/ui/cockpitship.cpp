// What the cockpit reads from the player's ship: the player controller found at the ship or above it, its
// weapon groups with their weapon systems, its health, aim and speed.
#include "ui/cockpit2.h"

namespace ui {

bool ReadPlayerShip(world::CObj&, ShipReadings&) {
    // No player controller class is built yet: the cockpit shows its defaults (no target, speed 0, full
    // health) for every ship.
    return false;
}

} // namespace ui
