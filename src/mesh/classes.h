#pragma once
// Supplies the classes of the mesh area ("cqodmgr") to the class registry. The mesh objects that show the records
// in a level are scene objects and come with the world's classes.
namespace mesh {

void InstallMeshClasses();

} // namespace mesh
