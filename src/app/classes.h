#pragma once
// The classes this area implements ("cconfiginfo", "cconsole"). The game's start-up, the tests and the tools
// call InstallAppClasses before the kernel registers its classes.

namespace app {

void InstallAppClasses();

} // namespace app
