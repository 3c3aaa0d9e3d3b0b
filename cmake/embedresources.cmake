# Run by varno_embed_resources (cmake -P): writes OUTPUT, a C++ source with one byte array per resource and the
# lookup declared in render/builtinresources.h. RESOURCES holds "<id>=<file>" entries separated by "|".
string(REPLACE "|" ";" entries "${RESOURCES}")
set(arrays "")
set(cases "")
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} id)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    string(APPEND cases "    case ${id}:\n        return {};\n")
    continue()
  endif()
  # Sixteen bytes to a line keeps the generated file readable in a diff.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const uint8_t kResource${id}[] = {\n    ${bytes}\n};\n")
  string(APPEND cases "    case ${id}:\n        return {kResource${id}, sizeof kResource${id}};\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Made by varno_embed_resources from generated files; not edited by hand.\n"
  "#include \"render/builtinresources.h\"\n\n"
  "namespace render::resources {\nnamespace {\n\n${arrays}\n} // namespace\n\n"
  "std::span<const uint8_t> FindBuiltinResource(int id) {\n    switch (id) {\n${cases}    default:\n"
  "        return {};\n    }\n}\n\n} // namespace render::resources\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
