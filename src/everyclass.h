#pragma once
// Hands every area's class implementations to the class list, in the order the game needs them: the game and
// the tools that describe its classes call it before the kernel registers the classes.
namespace varno {

void InstallEveryClass();

} // namespace varno
