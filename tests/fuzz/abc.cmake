varno_fuzz(abc_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/abc_fuzz.cpp LIBS varno_render)
