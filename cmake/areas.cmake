# The areas of src/ in their order: an area may include and link only the areas before it (math and platform
# come first, so every area may use them; math depends on nothing, so the platform layer may use it too, as the
# graphics layer multiplies its matrices with the math library's product). src/CMakeLists.txt builds them in this
# order and cmake/checkincludes.cmake holds every source file to it.
set(VARNO_AREAS
  math platform/common platform/os platform/gfx platform/audio platform/input platform/video platform/net
  core app files game render mesh world terrain water effects sim media actors ai ui net)

# The rooms of the core in their order, the same way: a room is a file pair x.h and x.cpp (with x_cmds.cpp, a
# class's command table, a room of its own) or a folder of them, and a file of the core includes only the core's
# headers of its own room and of the rooms before it. Where a lower room must call a higher one, it declares an
# interface the higher one fills (IObjectTree in base.h, IScriptRunner in tclobjref.h, the engine commands a
# CTclManager is given). A new file of the core takes its place here.
set(VARNO_CORE_ROOMS
  services log codepage pathname random refcounted staticorder tcltime tclclocklibrary typedvalue vectortype interfaces
  poolallocator scriptsource origin tclobjref lastingchanges
  scriptguard
  base commandprototype commandbinding classdescriptor objmanager namedobjects tclmanager objectwords builtins
  memmgr var scriptclass classlist kernel
  base_cmds tclmanager_cmds)
