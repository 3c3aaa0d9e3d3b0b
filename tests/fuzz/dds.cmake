varno_fuzz(dds_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dds_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/platform/gfx/ddsreader.cpp)
