varno_fuzz(wire_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wire_fuzz.cpp LIBS varno_net)
