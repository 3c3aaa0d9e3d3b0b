varno_fuzz(qlm_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qlm_fuzz.cpp LIBS varno_terrain varno_world)
