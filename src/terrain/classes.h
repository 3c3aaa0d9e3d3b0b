#pragma once
// Supplies the terrain's class ("clevelmap") to the class registry; call before the kernel registers its classes.
namespace world {

void InstallTerrainClasses();

} // namespace world
