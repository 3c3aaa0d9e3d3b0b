#pragma once

namespace render {

// Supplies the classes of this area ("crenderdev", "cbasewindow", "ctextwindow", "ctabwindow") to the class
// registry.
void InstallRenderClasses();

} // namespace render
