#pragma once
// Supplies the water's class ("cwatermap") to the class registry; call before the kernel registers its classes.
namespace world {

void InstallWaterClasses();

} // namespace world
