# Movies written by moviec from their descriptions (tools/moviec/FORMAT.md).
#
# A description's included files (`include "part.movie"`) are found by
# moviec and handed to the build as a depfile: editing one rebuilds.
#
# add_movie_stubs(NAME DESCRIPTION)
#   The ActionScript stub classes of the description's library symbols, in
#   one source NAME_symbols.as whose path is set in NAME_STUBS: give it to
#   add_script_block among the block's SOURCES.
#
# add_movie(NAME DESCRIPTION [BLOCK] [OUTPUT file.swf])
#   NAME.swf (or OUTPUT) from the description; its DoABC tag refers to the
#   script block BLOCK (an add_script_block name, of this or another
#   folder), so the movie is rebuilt when the block's ABC changes. Sets
#   NAME_SWF and makes the target NAME_movie.

function(add_movie_stubs name description)
  get_filename_component(description ${description} ABSOLUTE)
  set(stubs ${CMAKE_CURRENT_BINARY_DIR}/${name}_symbols.as)
  add_custom_command(OUTPUT ${stubs}
    COMMAND moviec --stubs-only --stubs ${stubs} --depfile ${stubs}.d ${description}
    DEPENDS moviec ${description}
    DEPFILE ${stubs}.d
    COMMENT "Writing the symbol classes of the movie ${name}"
    VERBATIM)
  set(${name}_STUBS ${stubs} PARENT_SCOPE)
endfunction()

function(add_movie name description)
  cmake_parse_arguments(ARG "" "OUTPUT" "" ${ARGN})
  get_filename_component(description ${description} ABSOLUTE)
  set(swf ${CMAKE_CURRENT_BINARY_DIR}/${name}.swf)
  if(ARG_OUTPUT)
    set(swf ${ARG_OUTPUT})
  endif()
  set(options "")
  set(depends moviec ${description})
  set(block "")
  if(ARG_UNPARSED_ARGUMENTS)
    list(GET ARG_UNPARSED_ARGUMENTS 0 block)
    get_property(abc GLOBAL PROPERTY TUVO_SCRIPT_BLOCK_ABC_${block})
    if(NOT abc)
      message(FATAL_ERROR "add_movie(${name}): no script block named ${block} (add_script_block comes first)")
    endif()
    list(APPEND options --abc ${abc})
    list(APPEND depends ${abc})
  endif()
  add_custom_command(OUTPUT ${swf}
    COMMAND moviec ${options} -o ${swf} --depfile ${CMAKE_CURRENT_BINARY_DIR}/${name}.swf.d ${description}
    DEPENDS ${depends}
    DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/${name}.swf.d
    COMMENT "Compiling the movie ${name}"
    VERBATIM)
  add_custom_target(${name}_movie ALL DEPENDS ${swf})
  if(block)
    # The block's ABC comes from a custom command of its own folder: order
    # the movie after the block's library, which depends on it.
    get_property(blockTarget GLOBAL PROPERTY TUVO_SCRIPT_BLOCK_TARGET_${block})
    if(blockTarget)
      add_dependencies(${name}_movie ${blockTarget})
    endif()
  endif()
  set(${name}_SWF ${swf} PARENT_SCOPE)
endfunction()
