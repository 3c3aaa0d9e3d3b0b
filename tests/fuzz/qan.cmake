varno_fuzz(qan_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qan_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/sim/qanfile.cpp
  ${PROJECT_SOURCE_DIR}/src/sim/sampletrack.cpp)
