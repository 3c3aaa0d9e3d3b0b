#pragma once
// The sound classes of the media area ("csoundmgr", "csoundsrc"). The game's start-up, the tests and the tools
// call InstallSoundClasses before the kernel registers its classes.

namespace media {

void InstallSoundClasses();

} // namespace media
