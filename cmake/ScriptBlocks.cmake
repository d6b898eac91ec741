# add_script_block(NAME SOURCES file.as... [DEPENDS target-or-file...]
#                  [LIBRARIES lib...] [CLASS_ORDER file] [PARTS n] [BUILTIN])
#
# Compiles the ActionScript sources with as3c into one ABC block
# (NAME.abc; the last source is the block's main script), then aot
# compiles the block to C++, and the library NAME_block links it: it
# defines tuvo::BuiltinBlock NAME() (the record with the compiled method
# table, the invokers and the native tables). PARTS splits the compiled
# bodies into that many translation units (a big block builds in
# parallel); BUILTIN leaves out the interrupt polls of loops. LIBRARIES are
# linked into NAME_block (the natives of the block).
# TUVO_SCRIPT_BLOCKS_INTERPRETED=ON writes all-zero method tables.
option(TUVO_SCRIPT_BLOCKS_INTERPRETED "compile script blocks without native code (all interpreted)" OFF)

function(add_script_block name)
  cmake_parse_arguments(ARG "BUILTIN" "CLASS_ORDER;PARTS" "SOURCES;DEPENDS;LIBRARIES" ${ARGN})
  set(abc ${CMAKE_CURRENT_BINARY_DIR}/${name}.abc)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(NOT ARG_PARTS)
    set(ARG_PARTS 1)
  endif()
  set(as3c_options "")
  set(as3c_depends "")
  if(ARG_CLASS_ORDER)
    list(APPEND as3c_options --class-order ${ARG_CLASS_ORDER})
    list(APPEND as3c_depends ${ARG_CLASS_ORDER})
  endif()
  add_custom_command(OUTPUT ${abc}
    COMMAND as3c ${as3c_options} -o ${abc} ${ARG_SOURCES}
    DEPENDS as3c ${ARG_SOURCES} ${as3c_depends} ${ARG_DEPENDS}
    COMMENT "Compiling the script block ${name}"
    VERBATIM)
  set(outputs ${cpp})
  math(EXPR last "${ARG_PARTS} - 1")
  foreach(k RANGE ${last})
    list(APPEND outputs ${CMAKE_CURRENT_BINARY_DIR}/${name}_part${k}.cpp)
  endforeach()
  set(aot_options --name ${name} --parts ${ARG_PARTS})
  if(ARG_BUILTIN)
    list(APPEND aot_options --builtin)
  endif()
  if(TUVO_SCRIPT_BLOCKS_INTERPRETED)
    list(APPEND aot_options --interpret)
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND aot ${aot_options} -o ${cpp} ${abc}
    DEPENDS aot ${abc}
    COMMENT "Compiling the script block ${name} to C++"
    VERBATIM)
  tuvo_library(${name}_block SOURCES ${outputs} DEPS tuvo_exec ${ARG_LIBRARIES})
  # Generated bodies are big functions of simple statements: the optimizer
  # gains little on them beyond -O1 and costs much compile time.
  target_compile_options(${name}_block PRIVATE -O1 -Wno-unused-label -Wno-unused-variable)
endfunction()
