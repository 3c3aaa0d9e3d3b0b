varno_fuzz(qwm_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qwm_fuzz.cpp LIBS varno_water varno_terrain varno_world)
