varno_fuzz(video_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/video_fuzz.cpp LIBS varno_platform_video)
