varno_fuzz(qod_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qod_fuzz.cpp LIBS varno_mesh)
