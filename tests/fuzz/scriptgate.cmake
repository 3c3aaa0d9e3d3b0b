varno_fuzz(scriptgate_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scriptgate_fuzz.cpp LIBS varno_core)
