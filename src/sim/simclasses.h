#pragma once
// The classes this area implements: "cobjanimmgr", "cobjanimctrl2", "csplineanimctrl2", "coffsetctrl2", the
// keyframe effect controllers ("ccoronactrl2", "cglowctrl2", "cfovctrl2", "clightctrl2"), the collision manager
// "ccollmgr" and the feeler "cfeeler". The game's start-up, the tests and the tools call InstallSimClasses before
// the kernel registers its classes.

namespace sim {

void InstallSimClasses();

} // namespace sim
