varno_fuzz(qlm_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qlm_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/world/qlmfile.cpp
  ${PROJECT_SOURCE_DIR}/src/world/terrainmap.cpp ${PROJECT_SOURCE_DIR}/src/world/terrainvertices.cpp)
