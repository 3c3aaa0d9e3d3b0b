#pragma once
// The classes this area implements: the object animation manager and the animation, spline and offset
// controllers; the keyframe effect controllers ("ccoronactrl2", "cglowctrl2", "cfovctrl2", "clightctrl2"); the
// health, physics, simple physics, vehicle and wave-ride controllers and the vehicle system; the object, health, AI
// and gun containers; the triggers; the collision manager "ccollmgr" and the feeler "cfeeler". The game's start-up,
// the tests and the tools call InstallSimClasses before the kernel registers its classes.

namespace sim {

void InstallSimClasses();

} // namespace sim
