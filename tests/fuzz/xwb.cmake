varno_fuzz(xwb_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xwb_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/media/wavebank.cpp
  ${PROJECT_SOURCE_DIR}/src/media/adpcm.cpp)
