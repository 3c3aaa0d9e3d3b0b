varno_fuzz(qrf_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qrf_fuzz.cpp LIBS varno_files)
