varno_fuzz(wire_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wire_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/net/wire.cpp
  ${PROJECT_SOURCE_DIR}/src/net/messages.cpp ${PROJECT_SOURCE_DIR}/src/net/discovery.cpp
  ${PROJECT_SOURCE_DIR}/src/net/connection.cpp ${PROJECT_SOURCE_DIR}/src/platform/os/clock.cpp)
