#pragma once
// The classes of the media area.

namespace media {

// Supplies the implementations of "cinputmgr", "csoundmgr", "csoundsrc" and "cvideoplayer"; call before the kernel
// registers its classes.
void InstallMediaClasses();

} // namespace media
