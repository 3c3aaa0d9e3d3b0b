# The areas of src/ in their order: an area may include and link only the areas before it (math and platform
# come first, so every area may use them; math depends on nothing, so the platform layer may use it too, as the
# graphics layer multiplies its matrices with the math library's product). src/CMakeLists.txt builds them in this
# order and cmake/checkincludes.cmake holds every source file to it.
set(VARNO_AREAS
  math platform/common platform/os platform/gfx platform/audio platform/input platform/video platform/net
  core app files game render mesh world terrain water effects sim media actors ai ui net)
