#pragma once
// The classes of the scene core and the registry classes its code tests objects against.
#include <string_view>

#include "core/classdescriptor.h"

namespace world {

// Supplies the implementations of "cobj", "cviewer", "clight", "cscene", "cctrl2", the mesh objects ("csmesh",
// "cgstmesh", "csky") and the object pools ("cheapentry", "cheapmgr"); call before the kernel registers its
// classes. The terrain, the water and the effects supply their own (terrain/classes.h, water/classes.h,
// effects/classes.h).
void InstallWorldClasses();

// Classes registered after "cobj" that world code tests objects against. They come later in the registration
// order, so world code looks them up by name in the kernel of "cobj" when it needs them rather than keeping them.
inline constexpr std::string_view kMeshClass = "csmesh";               // children that enlarge a parent's bounds
inline constexpr std::string_view kHealthClass = "chealthctrl2";       // health controllers
inline constexpr std::string_view kPlayerClass = "cplayerctrl2";       // the player's controller
inline constexpr std::string_view kPlayerGunClass = "cplayergunctrl2"; // the player's gun
// The descriptor of that name in the kernel of "cobj"; null when the kernel has no such class or no "cobj".
core::CClassDescriptor* FindWorldClass(std::string_view name);

} // namespace world
