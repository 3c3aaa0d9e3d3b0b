varno_fuzz(qod_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qod_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/src/mesh/qodreader.cpp ${PROJECT_SOURCE_DIR}/src/mesh/qodmesh.cpp
  ${PROJECT_SOURCE_DIR}/src/mesh/attributetable.cpp ${PROJECT_SOURCE_DIR}/src/mesh/meshbounds.cpp
  ${PROJECT_SOURCE_DIR}/src/mesh/vertexformat.cpp ${PROJECT_SOURCE_DIR}/src/mesh/collisiontree.cpp
  ${PROJECT_SOURCE_DIR}/src/math/intersect.cpp ${PROJECT_SOURCE_DIR}/src/math/boundingsphere.cpp
  ${PROJECT_SOURCE_DIR}/src/math/quaternion.cpp)
