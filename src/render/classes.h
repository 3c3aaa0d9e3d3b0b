#pragma once

namespace render {

// Supplies the classes of this area ("crenderdev") to the class registry.
void InstallRenderClasses();

} // namespace render
