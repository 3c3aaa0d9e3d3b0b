varno_fuzz(dds_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dds_fuzz.cpp LIBS varno_platform_gfx)
