#pragma once
// Supplies the effects' classes to the class registry: the clone, view-ray and rain meshes, the particle systems,
// trails and wave trails, bolts, coronas, glows, glow cones and the object emitter. Call before the kernel
// registers its classes.
namespace world {

void InstallEffectsClasses();

} // namespace world
