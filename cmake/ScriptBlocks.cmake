# add_script_block(NAME SOURCES file.as... [IMPORTS block.abc...]
#                  [DEPENDS target-or-file...] [LIBRARIES lib...]
#                  [CLASS_ORDER file] [PARTS n] [BUILTIN] [LIBRARY name]
#                  [SOURCES_ONLY])
#
# Compiles the ActionScript sources with as3c into one ABC block
# (NAME.abc; the last source is the block's main script), then aot
# compiles the block to C++, and the library NAME_block (or LIBRARY) links it. IMPORTS
# are the blocks the sources are compiled against (as3c -L): it
# defines tuvo::BuiltinBlock NAME() (the record with the compiled method
# table, the invokers and the native tables). PARTS splits the compiled
# bodies into that many translation units (a big block builds in
# parallel); BUILTIN leaves out the interrupt polls of loops. LIBRARIES are
# linked into NAME_block (the natives of the block). NAME_ABC is set to the
# block's ABC file and NAME_SOURCES to the generated C++; SOURCES_ONLY makes
# no library (the caller compiles NAME_SOURCES into its own).
# TUVO_SCRIPT_BLOCKS_INTERPRETED=ON writes all-zero method tables.
option(TUVO_SCRIPT_BLOCKS_INTERPRETED "compile script blocks without native code (all interpreted)" OFF)

function(add_script_block name)
  cmake_parse_arguments(ARG "BUILTIN;SOURCES_ONLY" "CLASS_ORDER;PARTS;LIBRARY" "SOURCES;IMPORTS;DEPENDS;LIBRARIES" ${ARGN})
  set(abc ${CMAKE_CURRENT_BINARY_DIR}/${name}.abc)
  set(${name}_ABC ${abc} PARENT_SCOPE)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(NOT ARG_PARTS)
    set(ARG_PARTS 1)
  endif()
  set(as3c_options "")
  set(as3c_depends "")
  foreach(import IN LISTS ARG_IMPORTS)
    list(APPEND as3c_options -L ${import})
    list(APPEND as3c_depends ${import})
  endforeach()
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
  set(${name}_SOURCES ${outputs} PARENT_SCOPE)
  # Generated bodies are big functions of simple statements: the optimizer
  # gains little on them beyond -O1 and costs much compile time.
  set_source_files_properties(${outputs} PROPERTIES COMPILE_OPTIONS "-O1;-Wno-unused-label;-Wno-unused-variable;-Wno-unused-but-set-variable")
  if(ARG_SOURCES_ONLY)
    return()
  endif()
  set(library ${name}_block)
  if(ARG_LIBRARY)
    set(library ${ARG_LIBRARY})
  endif()
  tuvo_library(${library} SOURCES ${outputs} DEPS tuvo_exec ${ARG_LIBRARIES})
endfunction()
