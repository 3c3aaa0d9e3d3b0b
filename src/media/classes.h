#pragma once
// The classes of the media area.

namespace media {

// Supplies the implementation of "cinputmgr"; call before the kernel registers its classes.
void InstallMediaClasses();

} // namespace media
