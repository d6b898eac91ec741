# add_script_block(NAME SOURCES file.as... [IMPORTS block.abc...]
#                  [DEPENDS target-or-file...] [LIBRARIES lib...]
#                  [CLASS_ORDER file] [PARTS n] [BUILTIN] [DEBUG] [LIBRARY name]
#                  [SOURCE_PATH dir...] [DEFINES NS::NAME=VALUE...]
#                  [SOURCES_ONLY [TARGET_OPTIONS]] [PROGRAM])
#
# Compiles the ActionScript sources with as3c into one ABC block
# (NAME.abc; the last source is the block's main script), then aot
# compiles the block to C++, and the library NAME_block (or LIBRARY) links it. IMPORTS
# are the blocks the sources are compiled against (as3c -L): it
# defines tuvo::BuiltinBlock NAME() (the record with the compiled method
# table, the invokers and the native tables). PARTS splits the compiled
# bodies into that many translation units, a script whole in one (a big
# block builds in parallel; default 1, and for a PROGRAM about one per
# source file, so that an edit recompiles its own file's); BUILTIN compiles the builtin block (aot --builtin); DEBUG
# writes the source files and lines into the block (as3c -g). LIBRARIES are
# linked into NAME_block (the natives of the block). NAME_ABC is set to the
# block's ABC file and NAME_SOURCES to the generated C++; SOURCES_ONLY makes
# no library (the caller compiles NAME_SOURCES into its own), and with
# TARGET_OPTIONS the files get no compile options of their own (the caller's
# target gives them; a unity batch takes only such files). SOURCE_PATH
# folders hold the files of the classes the sources use (as3c -sp): package
# a.b's class C in DIR/a/b/C.as. DEFINES are conditional-compilation
# constants (as3c -D). PROGRAM compiles the generated C++ at -O2
# (an application's own code, whose speed is the point) instead of -O1 (the
# runtime's big blocks, where -O2 costs much compile time).
# TUVO_SCRIPT_BLOCKS_INTERPRETED=ON writes all-zero method tables.
option(TUVO_SCRIPT_BLOCKS_INTERPRETED "compile script blocks without native code (all interpreted)" OFF)
# Generated code declares labels and temporaries it may not use.
set(TUVO_GENERATED_CODE_OPTIONS -Wno-unused-label -Wno-unused-variable -Wno-unused-but-set-variable)
# Under the address sanitizer, generated code is not checked for use after
# scope: its frames (registers, operand stack, scopes) are arrays of the
# whole function, which the stack checks cover, and its block-scoped locals
# are only a routine's out-parameters, a new object, a swap's temporary and
# a value being returned, none of which a routine keeps. Poisoning and
# unpoisoning each of those blocks was a third of the generated code's
# compile time at -O0.
if(TUVO_SANITIZE MATCHES "address")
  list(APPEND TUVO_GENERATED_CODE_OPTIONS -fno-sanitize-address-use-after-scope)
endif()

function(add_script_block name)
  cmake_parse_arguments(ARG "BUILTIN;DEBUG;SOURCES_ONLY;TARGET_OPTIONS;PROGRAM" "CLASS_ORDER;PARTS;LIBRARY"
                        "SOURCES;IMPORTS;DEPENDS;LIBRARIES;SOURCE_PATH;DEFINES" ${ARGN})
  set(abc ${CMAKE_CURRENT_BINARY_DIR}/${name}.abc)
  set(${name}_ABC ${abc} PARENT_SCOPE)
  # Movies of other folders find the block's ABC by its name (add_movie).
  set_property(GLOBAL PROPERTY TUVO_SCRIPT_BLOCK_ABC_${name} ${abc})
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  set(as3c_options "")
  set(as3c_depends "")
  foreach(import IN LISTS ARG_IMPORTS)
    list(APPEND as3c_options -L ${import})
    list(APPEND as3c_depends ${import})
  endforeach()
  if(ARG_DEBUG)
    list(APPEND as3c_options -g)
  endif()
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND as3c_options -D ${define})
  endforeach()
  if(ARG_CLASS_ORDER)
    list(APPEND as3c_options --class-order ${ARG_CLASS_ORDER})
    list(APPEND as3c_depends ${ARG_CLASS_ORDER})
  endif()
  set(files ${ARG_SOURCES})
  foreach(dir IN LISTS ARG_SOURCE_PATH)
    list(APPEND as3c_options -sp ${dir})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.as)
    list(APPEND as3c_depends ${found})
    list(APPEND files ${found})
  endforeach()
  # A program's code is compiled a source file to a translation unit, so
  # that an edit compiles again only what changed (aot gives each script a
  # part of its own when there are enough). The count is rounded up to 16,
  # so that adding a file seldom changes it (a new count moves every
  # script to another part).
  # Its strings and names keep their pool indexes through an edit of
  # another file (as3c --stable-pools), so that the other files' code
  # stays the same text.
  if(NOT ARG_PARTS AND ARG_PROGRAM)
    list(REMOVE_DUPLICATES files)
    list(LENGTH files count)
    math(EXPR ARG_PARTS "(${count} + 16) / 16 * 16")
    list(APPEND as3c_options --stable-pools)
  elseif(NOT ARG_PARTS)
    set(ARG_PARTS 1)
  endif()
  add_custom_command(OUTPUT ${abc}
    COMMAND as3c --no-default-deps ${as3c_options} -o ${abc} ${ARG_SOURCES}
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
  # Generated bodies are big functions of simple statements: beyond -O1 the
  # optimizer costs much compile time on the runtime's blocks. A program's
  # own code gets -O2, which runs an eighth fewer instructions in a
  # field-heavy loop (bench/programs/nbody.as).
  if(NOT ARG_TARGET_OPTIONS)
    set(level -O1)
    if(ARG_PROGRAM)
      set(level -O2)
    endif()
    set_source_files_properties(${outputs} PROPERTIES COMPILE_OPTIONS "${level};${TUVO_GENERATED_CODE_OPTIONS}")
  endif()
  if(ARG_SOURCES_ONLY)
    return()
  endif()
  set(library ${name}_block)
  if(ARG_LIBRARY)
    set(library ${ARG_LIBRARY})
  endif()
  tuvo_library(${library} SOURCES ${outputs} DEPS tuvo_exec ${ARG_LIBRARIES})
  set_property(GLOBAL PROPERTY TUVO_SCRIPT_BLOCK_TARGET_${name} ${library})
endfunction()

# tuvo_write_block_registry(FILE WHAT ID...)
#
# Writes FILE, which defines registerCompiledScripts(): it enters the
# records of the script blocks ID... (add_script_block names) in the
# compiled-block table, for the main of a program that carries them (WHAT
# says which, in the file's first line).
function(tuvo_write_block_registry file what)
  set(decls "")
  set(calls "")
  foreach(id IN LISTS ARGN)
    string(APPEND decls "BuiltinBlock ${id}();\n")
    string(APPEND calls "        ${id}().record,\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT
"// Generated by CMake: ${what}.
#include \"vm/exec/CompiledBlock.h\"
#include \"vm/exec/ExecCore.h\"

namespace tuvo {

${decls}
void registerCompiledScripts() {
    static aotInfoRecord* records[] = {
${calls}    };
    setCompiledBlockTable(records, sizeof records / sizeof records[0]);
}

}  // namespace tuvo
")
endfunction()


# add_compiled_shell(TARGET PROGRAMS file.as... [IDS out-variable] [UNOPTIMIZED])
#
# A tuvo-shell (vm/shell) that carries the programs compiled ahead of time:
# each program is a script block (compiled against the builtin and shell
# blocks, as tuvo-shell compiles a source it is given), and the shell runs
# the compiled code of a source whose block it carries (--interpret: none).
# The blocks' code goes into one library, TARGET_programs, compiled in
# unity batches of 64 files (32 programs), so that the headers every
# program's code includes are read, and the inline runtime routines it calls
# are compiled, once per batch and not once per program (most of a small
# program's compile time; 64 rather than 16 takes a sixth off the rest at
# -O0 with the address sanitizer); UNOPTIMIZED compiles it at -O0 (test
# programs, which run briefly), else at -O2 as every program. IDS receives the blocks' names, one per program.
function(add_compiled_shell target)
  cmake_parse_arguments(ARG "UNOPTIMIZED" "IDS" "PROGRAMS" ${ARGN})
  set(sources "")
  set(ids "")
  foreach(path IN LISTS ARG_PROGRAMS)
    get_filename_component(stem ${path} NAME_WE)
    get_filename_component(dir ${path} DIRECTORY)
    get_filename_component(group ${dir} NAME)
    string(MAKE_C_IDENTIFIER "${group}_${stem}" id)
    add_script_block(${id} SOURCES ${path} IMPORTS ${TUVO_BUILTIN_ABC} ${TUVO_SHELL_ABC} SOURCES_ONLY TARGET_OPTIONS)
    list(APPEND sources ${${id}_SOURCES})
    list(APPEND ids ${id})
  endforeach()
  set(registry ${CMAKE_CURRENT_BINARY_DIR}/${target}_scripts.cpp)
  tuvo_write_block_registry(${registry} "the programs ${target} carries compiled ahead of time" ${ids})
  tuvo_library(${target}_programs SOURCES ${sources} DEPS tuvo_exec BATCH 64)
  set(level -O2)
  if(ARG_UNOPTIMIZED)
    set(level -O0)
  endif()
  target_compile_options(${target}_programs PRIVATE ${level} ${TUVO_GENERATED_CODE_OPTIONS})
  add_executable(${target} ${PROJECT_SOURCE_DIR}/vm/shell/main.cpp ${registry})
  tuvo_target_defaults(${target})
  tuvo_program_version(${target})
  target_link_libraries(${target} PRIVATE tuvo_shell ${target}_programs Threads::Threads)
  if(ARG_IDS)
    set(${ARG_IDS} ${ids} PARENT_SCOPE)
  endif()
endfunction()

# add_aot_program(NAME SOURCES main.as... [SOURCE_PATH dir...] [EXCLUDE_FROM_ALL])
#
# A program compiled ahead of time into an executable of its own, NAME in
# build/programs/: the sources (the last one is the main script) and the
# files of the classes they use under the SOURCE_PATH folders compile into
# one block against the builtin and shell blocks, aot writes its C++, and
# the executable runs it over tuvo-shell's runtime (it takes tuvo-shell's
# options; --interpret runs the same block interpreted). The target is
# program_NAME; EXCLUDE_FROM_ALL builds it only when that target is asked
# for.
function(add_aot_program name)
  cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL" "" "SOURCES;SOURCE_PATH" ${ARGN})
  string(MAKE_C_IDENTIFIER "program_${name}" id)
  add_script_block(${id} SOURCES ${ARG_SOURCES} IMPORTS ${TUVO_BUILTIN_ABC} ${TUVO_SHELL_ABC}
                   SOURCE_PATH ${ARG_SOURCE_PATH} PROGRAM)
  set(main ${CMAKE_CURRENT_BINARY_DIR}/${id}_main.cpp)
  file(CONFIGURE OUTPUT ${main} CONTENT
"// Generated by CMake: the main of the program ${name}, compiled ahead of time.
#include \"vm/exec/ExecCore.h\"
#include \"vm/shell/Shell.h\"

namespace tuvo {
BuiltinBlock ${id}();
}  // namespace tuvo

int main(int argc, char** argv) { return tuvo::runProgram(tuvo::${id}().record, argc, argv); }
")
  set(exclude "")
  if(ARG_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
    set_target_properties(${id}_block PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  add_executable(${id} ${exclude} ${main})
  tuvo_target_defaults(${id})
  target_link_libraries(${id} PRIVATE tuvo_shell ${id}_block Threads::Threads)
  set_target_properties(${id} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/programs)
endfunction()

# add_player_application(NAME DIRECTORY dir [MOVIE file.movie] [MAIN file.as]
#                        [SOURCE_PATH dir...] [SOURCES file.as...]
#                        [DEFINES NS::NAME=VALUE...] [FILES name made...]
#                        [EXCLUDE_FROM_ALL] [ERRORS_AT_BUILD])
#
# An application of one's own built the way the guide is: its ActionScript
# compiled ahead of time and linked with the player into an executable that
# plays its movie. DIRECTORY holds
#   META-INF/TUVO/application.xml  the descriptor, whose initialWindow/content
#                                  names the movie file;
#   the movie's description        MOVIE (tools/moviec/FORMAT.md; default:
#                                  DIRECTORY/NAME.movie, or the one .movie
#                                  file there), whose movie line names the
#                                  document class (class=);
#   the ActionScript               in the SOURCE_PATH folders (default:
#                                  DIRECTORY/src, or DIRECTORY) by package
#                                  (class a.b.C in a/b/C.as); MAIN is the
#                                  document class's file (default: the file
#                                  of the class the movie names).
# as3c compiles the sources, after the stub classes of the movie's library
# symbols, against the builtin block and the player library, with source
# lines (stack traces of a debug run name them); aot compiles the block to
# C++; moviec writes the movie, whose DoABC names the block. The build writes
# the application directory build/apps/NAME/ (the movie at the descriptor's
# content path, the descriptor and every other file of DIRECTORY but the
# ActionScript, the description and hidden ones, where they lie there) and
# in it the executable NAME (target app_NAME; its characters other than
# letters, digits and _ made _): tuvo-player with the block compiled in,
# which plays the folder it lies in unless given another, with tuvo-player's
# options (--headless, --debug, ...). EXCLUDE_FROM_ALL builds it only when
# its target is asked for; with ERRORS_AT_BUILD an error in the
# application's files leaves it out of the configuration, with a warning,
# and its target fails with the error (tuvo_application_error). SOURCES are
# further ActionScript files compiled
# into the block whether or not the document class reaches them (classes
# only the movie names, files the build writes); DEFINES are as3c's
# conditional-compilation constants; FILES are pairs of a name in the
# application directory and a file the build makes (its sounds, its video),
# copied there. The description may include parts of itself; .movie files
# are never copied.
# An error in an application's files. With ERRORS_AT_BUILD (a user's
# application) the configuration goes on without it, saying so, and its
# target fails with the message when it is built, so that one broken
# application stops neither the others nor the tree; the application's
# folder is watched, so that the build configures again once it is mended.
# Otherwise the configuration stops.
macro(tuvo_application_error text)
  if(ARG_ERRORS_AT_BUILD)
    message(WARNING "${text}")
    file(GLOB_RECURSE watched CONFIGURE_DEPENDS ${dir}/*)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched})
    if(NOT TARGET ${id})
      add_custom_target(${id} COMMAND ${CMAKE_COMMAND} -E echo "error: ${text}" COMMAND ${CMAKE_COMMAND} -E false
                        VERBATIM)
    endif()
    # What was made of it before the error stays out of the tree's build.
    foreach(made ${id}_block ${id}_movie)
      if(TARGET ${made})
        set_target_properties(${made} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      endif()
    endforeach()
    return()
  endif()
  message(FATAL_ERROR "${text}")
endmacro()

function(add_player_application name)
  cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL;ERRORS_AT_BUILD" "DIRECTORY;MOVIE;MAIN"
                        "SOURCE_PATH;SOURCES;DEFINES;FILES" ${ARGN})
  set(where "the application ${name}")
  get_filename_component(dir "${ARG_DIRECTORY}" ABSOLUTE)
  string(MAKE_C_IDENTIFIER "app_${name}" id)
  if(NOT ARG_DIRECTORY OR NOT IS_DIRECTORY "${dir}")
    tuvo_application_error("${where}: ${ARG_DIRECTORY} is not a directory")
  endif()
  if(TARGET ${id})
    tuvo_application_error("${where}: another application is named ${name} (target ${id}); ${dir} is left out")
  endif()
  set(descriptor ${dir}/META-INF/TUVO/application.xml)
  if(NOT EXISTS ${descriptor})
    tuvo_application_error("${where}: ${dir} has no descriptor META-INF/TUVO/application.xml")
  endif()
  # Read again when it changes: it names the movie's file.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${descriptor})
  file(READ ${descriptor} text)
  # Each comment on its own (a greedy match would take what lies between two).
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" text "${text}")
  if(NOT text MATCHES "<content>[ \t\r\n]*([^<]*[^< \t\r\n])[ \t\r\n]*</content>")
    tuvo_application_error("${where}: the descriptor ${descriptor} names no movie (initialWindow/content)")
  endif()
  set(content "${CMAKE_MATCH_1}")
  if(content STREQUAL name OR content MATCHES "^/|(^|/)\\.\\.(/|$)")
    tuvo_application_error("${where}: the movie's file \"${content}\" must be a path inside the application directory other than the executable's name")
  endif()

  set(movie "${ARG_MOVIE}")
  if(NOT movie)
    file(GLOB movies ${dir}/*.movie)
    if(EXISTS ${dir}/${name}.movie)
      set(movie ${dir}/${name}.movie)
    else()
      list(LENGTH movies count)
      if(NOT count EQUAL 1)
        tuvo_application_error("${where}: ${dir} has ${count} .movie files and none named ${name}.movie: give MOVIE")
      endif()
      set(movie ${movies})
    endif()
  endif()
  get_filename_component(movie "${movie}" ABSOLUTE BASE_DIR ${dir})
  if(NOT EXISTS ${movie})
    tuvo_application_error("${where}: the movie description ${movie} does not exist")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${movie})

  set(sourcePath "${ARG_SOURCE_PATH}")
  if(NOT sourcePath)
    set(sourcePath ${dir})
    if(IS_DIRECTORY ${dir}/src)
      set(sourcePath ${dir}/src)
    endif()
  endif()
  set(main "${ARG_MAIN}")
  if(NOT main)
    file(STRINGS ${movie} movieLine REGEX "^[ \t]*movie([ \t]|$)" LIMIT_COUNT 1)
    if(NOT movieLine MATCHES "[ \t]class=([A-Za-z0-9_$.]+)")
      tuvo_application_error("${where}: the movie ${movie} names no document class (class= on its movie line): give MAIN")
    endif()
    string(REPLACE "." "/" classFile "${CMAKE_MATCH_1}")
    foreach(folder IN LISTS sourcePath)
      if(NOT main AND EXISTS ${folder}/${classFile}.as)
        set(main ${folder}/${classFile}.as)
      endif()
    endforeach()
    if(NOT main)
      tuvo_application_error("${where}: the document class ${CMAKE_MATCH_1} has no file ${classFile}.as in ${sourcePath}")
    endif()
  endif()
  get_filename_component(main "${main}" ABSOLUTE BASE_DIR ${dir})

  add_movie_stubs(${id} ${movie})
  set(sources "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR ${dir})
    list(APPEND sources ${source})
  endforeach()
  add_script_block(${id} SOURCES ${${id}_STUBS} ${sources} ${main} IMPORTS ${TUVO_BUILTIN_ABC} ${TUVO_PLAYER_ABC}
                   SOURCE_PATH ${sourcePath} DEFINES ${ARG_DEFINES} DEBUG PROGRAM)
  set(appDir ${PROJECT_BINARY_DIR}/apps/${name})
  get_filename_component(contentDir ${appDir}/${content} DIRECTORY)
  file(MAKE_DIRECTORY ${contentDir})
  add_movie(${id} ${movie} ${id} OUTPUT ${appDir}/${content})
  # The descriptor and the application's other files (what it loads by
  # app:/ URLs: images, texts, sounds) go beside the movie as they lie in
  # DIRECTORY; the ActionScript, the movie's description and hidden files
  # stay behind.
  file(GLOB_RECURSE files RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*)
  set(copies "")
  foreach(file IN LISTS files)
    set(full ${dir}/${file})
    set(inSources FALSE)
    foreach(folder IN LISTS sourcePath)
      get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR ${dir})
      cmake_path(IS_PREFIX folder "${full}" NORMALIZE under)
      if(under AND NOT folder STREQUAL dir)
        set(inSources TRUE)
      endif()
    endforeach()
    if(inSources OR file MATCHES "\\.(as|movie)$" OR file MATCHES "(^|/)\\.")
      continue()
    endif()
    if(file STREQUAL name OR file STREQUAL content)
      tuvo_application_error("${where}: ${full} would take the place of the application's ${file}")
    endif()
    add_custom_command(OUTPUT ${appDir}/${file}
      COMMAND ${CMAKE_COMMAND} -E copy ${full} ${appDir}/${file}
      DEPENDS ${full}
      COMMENT "Copying ${file} of the application ${name}"
      VERBATIM)
    list(APPEND copies ${appDir}/${file})
  endforeach()
  # FILES: files the build makes (sounds, videos), given as pairs of the
  # name in the application directory and the file made.
  set(made ${ARG_FILES})
  while(made)
    list(POP_FRONT made file full)
    add_custom_command(OUTPUT ${appDir}/${file}
      COMMAND ${CMAKE_COMMAND} -E copy ${full} ${appDir}/${file}
      DEPENDS ${full}
      COMMENT "Copying ${file} of the application ${name}"
      VERBATIM)
    list(APPEND copies ${appDir}/${file})
  endwhile()
  set(registry ${CMAKE_CURRENT_BINARY_DIR}/${id}_scripts.cpp)
  tuvo_write_block_registry(${registry} "the script block of the application ${name}, compiled into its player" ${id})
  set(exclude "")
  if(ARG_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
    set_target_properties(${id}_block ${id}_movie PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  add_executable(${id} ${exclude} ${PROJECT_SOURCE_DIR}/platform/linux/app/main.cpp ${registry} ${copies})
  tuvo_target_defaults(${id})
  tuvo_program_version(${id})
  target_link_libraries(${id} PRIVATE tuvo_player_app tuvo_player ${id}_block Threads::Threads)
  add_dependencies(${id} ${id}_movie)
  set_target_properties(${id} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${appDir})
endfunction()
