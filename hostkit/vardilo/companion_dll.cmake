# Builds a companion stand-in from one set of objects: the full `<name>.dll` and, for each of its
# operations, `<name>-no-<operation>.dll`, whose export table lacks just that operation, so that
# tests can hand the library a companion without it. `<name>_all` builds every one of them.
#
#   ryx_companion_dll(<name> SOURCES ... OPERATIONS Op@bytes ... [EXTRA_EXPORTS Op@bytes ...]
#                     [LIBRARIES ...])
#
# OPERATIONS and EXTRA_EXPORTS name stdcall functions with their argument bytes; each is exported
# by its plain name. EXTRA_EXPORTS are in every variant.
include_guard(GLOBAL)

function(ryx_companion_dll name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;OPERATIONS;EXTRA_EXPORTS;LIBRARIES")
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_objects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name}_objects PUBLIC ${ARG_LIBRARIES})

  add_custom_target(${name}_all)
  _ryx_companion_variant(${name} ${name} "${ARG_OPERATIONS};${ARG_EXTRA_EXPORTS}")
  foreach(missing ${ARG_OPERATIONS})
    string(REGEX REPLACE "@.*" "" missing_name ${missing})
    set(kept ${ARG_OPERATIONS})
    list(REMOVE_ITEM kept ${missing})
    _ryx_companion_variant(${name} ${name}-no-${missing_name} "${kept};${ARG_EXTRA_EXPORTS}")
  endforeach()
endfunction()

# One DLL `<target>.dll` of the objects of `<name>`, exporting `exports` by plain name.
function(_ryx_companion_variant name target exports)
  set(def "LIBRARY ${target}.dll\nEXPORTS\n")
  foreach(symbol ${exports})
    string(REGEX REPLACE "@.*" "" plain ${symbol})
    string(APPEND def "${plain} = ${symbol}\n")
  endforeach()
  # Rewritten only when it changes, so that a new configure run relinks nothing.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def.new "${def}")
  configure_file(${CMAKE_CURRENT_BINARY_DIR}/${target}.def.new ${CMAKE_CURRENT_BINARY_DIR}/${target}.def COPYONLY)

  add_library(${target} SHARED ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  target_link_libraries(${target} PRIVATE ${name}_objects)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target} LINKER_LANGUAGE CXX)
  target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup -Wl,--no-undefined)
  add_dependencies(${name}_all ${target})
endfunction()
