varno_fuzz(xwb_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xwb_fuzz.cpp LIBS varno_media)
