# tessovar_embed(INPUT file OUTPUT cpp NAMESPACE ns FUNCTION name): compiles a small file into
# the program as `std::string_view ns::name()`. Re-runs configure when the file changes.
function(tessovar_embed)
  cmake_parse_arguments(ARG "" "INPUT;OUTPUT;NAMESPACE;FUNCTION" "" ${ARGN})
  file(READ "${ARG_INPUT}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(EMBED_INPUT "${ARG_INPUT}")
  set(EMBED_NAMESPACE "${ARG_NAMESPACE}")
  set(EMBED_FUNCTION "${ARG_FUNCTION}")
  set(EMBED_BYTES "${bytes}0x00")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/embedded.cpp.in" "${ARG_OUTPUT}" @ONLY)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_INPUT}")
endfunction()
