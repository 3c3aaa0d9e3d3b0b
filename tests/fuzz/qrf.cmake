varno_fuzz(qrf_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qrf_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/files/respack.cpp)
