# Helpers shared by every area's CMakeLists.

# lld, where it is installed, links a test program in a quarter of the time the system's default linker takes; there
# are about ninety, each holding most of the engine, and CI links them in two builds.
find_program(VARNO_LLD NAMES ld.lld)

# varno_area(<name> [DEPS <targets...>])
# One static library per source folder: src/<name>/*.cpp becomes varno_<name>
# (a "/" in the name, as in platform/os, becomes "_").
function(varno_area name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" target "varno_${name}")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE ${VARNO_LIBRARY_COMPILE_OPTIONS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# varno_test(<name> SOURCES <files...> LABELS <labels...> [DEPS <targets...>] [COST <seconds>] [LOCK <resource>])
# One test program per group of related suites. With VARNO_TEST_EACH_CASE every test case is a CTest test of its
# own (a process each, so one case can be run by name); without it the program is one CTest test that runs all its
# cases in one process and writes their results to test-results/<program>.xml in the build folder. Either way every
# test carries the labels. COST, the program's usual run time, lets CTest start the long ones first. Tests with the
# same LOCK never run at the same time: those that host or search for games on the loopback network share "lan", as
# a game one of them hosts changes the list of found games that another walks through.
function(varno_test name)
  cmake_parse_arguments(ARG "" "COST;LOCK" "SOURCES;LABELS;DEPS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_compile_options(test_${name} PRIVATE ${VARNO_TEST_COMPILE_OPTIONS})
  # In a unity batch GCC takes the test files after the first for headers and warns that their fixtures, kept in an
  # anonymous namespace, are used by a test class; the batch is one file in all but name.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(test_${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} varno_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(VARNO_LLD)
    target_link_options(test_${name} PRIVATE -fuse-ld=lld)
  endif()
  # Every test program runs with a home, runtime and working folder of its own (tests/support/isolated), so the
  # suite passes while the game runs on the same machine, never reads the user's settings, and the tests that
  # CTest runs side by side never meet in a file one of them writes where it runs (the configuration).
  set(isolated ${PROJECT_SOURCE_DIR}/tests/support/isolated --fresh)
  if(NOT VARNO_TEST_EACH_CASE)
    add_test(NAME test_${name}
      COMMAND ${isolated} $<TARGET_FILE:test_${name}> --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/test_${name}.xml)
    set_tests_properties(test_${name} PROPERTIES LABELS "${ARG_LABELS}")
    if(ARG_COST)
      set_tests_properties(test_${name} PROPERTIES COST ${ARG_COST})
    endif()
    if(ARG_LOCK)
      set_tests_properties(test_${name} PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
    endif()
    return()
  endif()
  set_property(TARGET test_${name} PROPERTY CROSSCOMPILING_EMULATOR ${isolated})
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST)
  # gtest_discover_tests splits a list-valued property, so the labels are set by a script that runs after
  # discovery, over the tests it found.
  set(discovered "${CMAKE_CURRENT_BINARY_DIR}/test_${name}[1]_tests.cmake")
  set(label_script "${CMAKE_CURRENT_BINARY_DIR}/test_${name}_labels.cmake")
  file(WRITE ${label_script}
    "if(EXISTS [==[${discovered}]==])\n"
    "  file(STRINGS [==[${discovered}]==] lines REGEX [==[^add_test]==])\n"
    "  foreach(line IN LISTS lines)\n"
    "    if(line MATCHES [==[^add_test\\(\\[=\\[(.*)\\]=\\] ]==])\n"
    "      set_tests_properties(\"\${CMAKE_MATCH_1}\" PROPERTIES LABELS [==[${ARG_LABELS}]==])\n"
    "      if(NOT [==[${ARG_LOCK}]==] STREQUAL \"\")\n"
    "        set_tests_properties(\"\${CMAKE_MATCH_1}\" PROPERTIES RESOURCE_LOCK [==[${ARG_LOCK}]==])\n"
    "      endif()\n"
    "    endif()\n"
    "  endforeach()\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# varno_test_path(<target> <macro> SOURCE|BUILD <path below that folder>)
# Defines <macro> in the test program's code as the folder or file below the source or build folder, found when the
# test runs (tests/support/testpaths.h), so that no object file carries the absolute path of the checkout.
function(varno_test_path target macro root relative)
  if(root STREQUAL "SOURCE")
    set(call "testsupport::SourcePath(\"${relative}\")")
  elseif(root STREQUAL "BUILD")
    set(call "testsupport::BuildPath(\"${relative}\")")
  else()
    message(FATAL_ERROR "varno_test_path(${target} ${macro}): SOURCE or BUILD, not ${root}")
  endif()
  target_compile_definitions(${target} PRIVATE "${macro}=${call}")
  target_compile_options(${target} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/testpaths.h")
endfunction()

# varno_bench(<name> SOURCES <files...> [DEPS <targets...>])
function(varno_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# varno_embed_resources(<target> <id> <file> [<id> <file>...])
# Compiles the files into the target as byte arrays and gives it render::resources::FindBuiltinResource(id)
# (render/builtinresources.h). The files may be outputs of custom commands of the same folder; the source is
# made again whenever one of them changes. One such target per program.
function(varno_embed_resources target)
  set(args ${ARGN})
  list(LENGTH args count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "varno_embed_resources(${target}): give pairs of resource number and file")
  endif()
  set(entries "")
  set(files "")
  while(args)
    list(POP_FRONT args id file)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    list(APPEND entries "${id}=${file}")
    list(APPEND files "${file}")
  endwhile()
  list(JOIN entries "|" joined)
  set(script ${PROJECT_SOURCE_DIR}/cmake/embedresources.cmake)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${out} -DRESOURCES=${joined} -P ${script}
    DEPENDS ${files} ${script}
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
