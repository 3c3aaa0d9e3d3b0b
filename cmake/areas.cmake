# The areas of src/ in their order: an area may include and link only the areas before it (platform and math
# come first, so every area may use them). src/CMakeLists.txt builds them in this order and
# cmake/checkincludes.cmake holds every source file to it.
set(VARNO_AREAS
  platform/common platform/os platform/gfx platform/audio platform/input platform/video platform/net
  math core app files game render mesh particles world sim media actors ui net)
