#pragma once
// The classes of the world area and the registry classes its code tests objects against.
#include "core/classdescriptor.h"

namespace world {

// Supplies the implementations of "cobj", "cviewer", "clight", "cscene" and "cctrl2"; call before the kernel
// registers its classes.
void InstallWorldClasses();

// Descriptors of classes registered after "cobj" that world code tests against, looked up once per kernel on
// first use (each may be null when the kernel has no such class).
struct WorldClassSet {
    core::CClassDescriptor* mesh = nullptr;      // "csmesh": children that enlarge a parent's bounds
    core::CClassDescriptor* health = nullptr;    // "chealthctrl2"
    core::CClassDescriptor* player = nullptr;    // "cplayerctrl2"
    core::CClassDescriptor* playerGun = nullptr; // "cplayergunctrl2"
};
const WorldClassSet& WorldClasses();
// Forgets the looked-up descriptors; the class init of "cobj" calls it for every new kernel.
void ForgetWorldClasses();

} // namespace world
