#pragma once
// The classes this area implements: the object animation manager and the animation, spline and offset
// controllers; the health, physics, simple physics, vehicle and wave-ride controllers and the vehicle system;
// the object, health, AI and gun containers; the triggers. The game's start-up, the tests and the tools call
// InstallSimClasses before the kernel registers its classes.

namespace sim {

void InstallSimClasses();

} // namespace sim
