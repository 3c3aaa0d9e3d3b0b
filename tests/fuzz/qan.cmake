varno_fuzz(qan_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qan_fuzz.cpp LIBS varno_sim)
