# The layer rule of the tree, checked two ways:
# - run as a script (cmake -DTOP=<source dir> -P cmake/CheckLayers.cmake, the
#   target check_layers, which every library of the tree depends on), it fails
#   when a source file includes a header of a layer above its own, or names a
#   header of the tree with angle brackets (which would hide it from this
#   check), when a player source declares a weak function, and when a file
#   outside player/core defines a member of CorePlayer (beyond today's list
#   below);
# - included by the build (cmake/TuvoTargets.cmake), it checks at the end of
#   configuration that no library links a library its folder may not include.
#
# Each row names a folder and, after the bar, the folders (and single
# headers) its sources may include besides their own, separated by commas.
# A folder not listed takes the row of its nearest listed parent.
# Test folders may also include the tools (fixtures are built with the ABC
# model) and the test support of the layers they may include; the tests of
# a player folder link the whole player and drive it as the shells do, so
# they may include any of player/ and platform/linux/.
# Keep this table and the layer list in DEVELOPERS.md together.
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

# The player's floors, lowest first: each folder may include its own and
# every floor below it. A new player folder takes the row of player/ (the
# bottom floor's), so it needs a row of its own before it includes more.
set(tuvo_under_player "vm,platform/linux/shell,platform/linux/port")
set(tuvo_player_floor_base "player/base,player/codecs,player/fontengine,player/image/jpegxr,${tuvo_under_player}")
set(tuvo_player_floor_image "player/render,player/movie/swf,player/media,${tuvo_player_floor_base}")
set(tuvo_player_floor_core "player/image,${tuvo_player_floor_image}")
set(tuvo_player_floor_security "player/core,${tuvo_player_floor_core}")
set(tuvo_player_floor_sound "player/security,${tuvo_player_floor_security}")
set(tuvo_player_floor_legacy "player/sound,${tuvo_player_floor_sound}")
set(tuvo_player_floor_moviemodel "player/legacy,${tuvo_player_floor_legacy}")
set(tuvo_player_floor_display "player/moviemodel,${tuvo_player_floor_moviemodel}")
set(tuvo_player_floor_movie "player/display,${tuvo_player_floor_display}")
set(tuvo_player_floor_text "player/movie,${tuvo_player_floor_movie}")
set(tuvo_player_floor_net "player/text,${tuvo_player_floor_text}")
set(tuvo_player_floor_api "player/net,${tuvo_player_floor_net}")
set(tuvo_player_floor_stage "player/api,${tuvo_player_floor_api}")
set(tuvo_player_floor_top "player/stage,${tuvo_player_floor_stage}")

set(TUVO_LAYER_ROWS
  "platform/linux/port|"
  "bytecode|"
  "vm/gc|platform/linux/port"
  "vm/lists|vm/gc,platform/linux/port"
  "vm/core|vm/lists,vm/gc,platform/linux/port,bytecode/ApiVersionMark.h"
  "vm/exec|vm/core,vm/lists,vm/gc,platform/linux/port,bytecode"
  "vm/builtins|vm/exec,vm/core,vm/lists,vm/gc,platform/linux/port,bytecode"
  "vm/lib|vm/builtins,vm/exec,vm/core,vm/lists,vm/gc,platform/linux/port,bytecode"
  "platform/linux/shell|vm/gc,platform/linux/port"
  "platform/linux/player|platform/linux,player,vm"
  "platform/linux/app|platform/linux,player,vm"
  "vm/shell|vm/lib,vm/builtins,vm/exec,vm/core,vm/lists,vm/gc,platform/linux/shell,platform/linux/port,bytecode,tools/abc,tools/as3c"
  "player/codecs|platform/linux/port"
  "player/image/jpegxr|platform/linux/port"
  "player/fontengine|platform/linux/port"
  "player/base/geom|"
  "player/base|${tuvo_under_player}"
  "player/media|${tuvo_player_floor_base}"
  "player/movie/swf|vm/gc,platform/linux/port,player/codecs/mp3,player/base/geom,player/base/Color.h,player/base/ColorTransform.h"
  "player/render|player/base,player/codecs,vm/gc,vm/lists,platform/linux/shell,platform/linux/port"
  "player/image|${tuvo_player_floor_image}"
  "player/core|${tuvo_player_floor_core}"
  "player/security|${tuvo_player_floor_security}"
  "player/sound|${tuvo_player_floor_sound}"
  "player/legacy|${tuvo_player_floor_legacy}"
  "player/moviemodel|${tuvo_player_floor_moviemodel}"
  "player/display|${tuvo_player_floor_display}"
  "player/movie|${tuvo_player_floor_movie}"
  "player/text|${tuvo_player_floor_text}"
  "player/net/rtmfp|platform/linux/port"
  "player/net|${tuvo_player_floor_net}"
  "player/api|${tuvo_player_floor_api}"
  "player/telemetry|${tuvo_player_floor_api}"
  "player/debugger|${tuvo_player_floor_api}"
  "player/stage|${tuvo_player_floor_stage}"
  "player/stage3d/kgal|"
  "player/stage3d/gl|player/stage3d/kgal,player/render,player/base,player/codecs,vm/gc,vm/lists,platform/linux/shell,platform/linux/port"
  "player/stage3d|${tuvo_player_floor_top}"
  "player/worker|${tuvo_player_floor_top}"
  "player/storage|${tuvo_player_floor_top}"
  "player/lib|player,${tuvo_under_player}"
  "player|${tuvo_player_floor_base}"
  "tools/abc|bytecode"
  "tools/as3c|tools/abc,bytecode"
  "tools/aot|tools,bytecode,vm/exec/CompiledRoutines.def"
  "tools|tools,bytecode"
  "tools/moviec|tools,bytecode,player/movie/swf,player/base/geom,player/fontengine,player/codecs/mp3,player/base/Color.h,player/base/ColorTransform.h"
)

# Today's exceptions to the floors, each a folder and the headers of a floor
# above it that its sources still include. The list only shrinks: an entry
# goes when its folder stops including them.
set(TUVO_LAYER_ALLOWANCES
)
# The check's own test trees name allowances of their own (-DLAYER_ALLOWANCES),
# so they keep testing the rule when the tree's list is empty.
if(DEFINED LAYER_ALLOWANCES)
  set(TUVO_LAYER_ALLOWANCES "${LAYER_ALLOWANCES}")
endif()

# The player object is defined in its own folder: a floor above reaches the
# player through the objects and hooks it owns (player/base/FloorHook.h,
# player/core/PlayerSteps.h), never by defining CorePlayer's members in its
# own files, and no player source declares a weak function. Today's files
# that still define CorePlayer's members; the list only shrinks.
set(TUVO_CORE_PLAYER_DEFINITION_ALLOWANCES
)

# A class's members are defined in the floor that declares it: a floor
# above that needs more of a class than its declaration offers reaches it
# through an interface or a hook the class's floor declares, or keeps its
# work in functions of its own. A class counts by the one player header
# that declares it (a name declared in two is not checked); its members are
# the definitions at the start of a line of the player's sources, tests
# aside. Today's files that still define members of a class declared below
# them; the list only shrinks.
set(TUVO_MEMBER_DEFINITION_ALLOWANCES
)

# The files the check reads below a top folder, as glob patterns.
function(tuvo_layer_checked_globs out top)
  set(globs "")
  foreach(folder platform vm player tools bytecode)
    list(APPEND globs "${top}/${folder}/*.h" "${top}/${folder}/*.cpp")
  endforeach()
  set(${out} ${globs} PARENT_SCOPE)
endfunction()
if(PROJECT_SOURCE_DIR)
  tuvo_layer_checked_globs(TUVO_LAYER_CHECKED_GLOBS "${PROJECT_SOURCE_DIR}")
endif()

# The row of a path relative to the top: the longest listed folder that
# contains it. Sets <folderVar> (empty when no row applies) and <allowedVar>
# (a list).
function(tuvo_layer_row path folderVar allowedVar)
  set(best "")
  set(allowed "")
  foreach(row IN LISTS TUVO_LAYER_ROWS)
    string(FIND "${row}" "|" bar)
    string(SUBSTRING "${row}" 0 ${bar} folder)
    string(LENGTH "${folder}" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    string(LENGTH "${best}" bestLength)
    if(head STREQUAL folder AND n GREATER bestLength)
      string(SUBSTRING "${path}/" ${n} 1 next)
      if(next STREQUAL "/")
        set(best "${folder}")
        math(EXPR start "${bar} + 1")
        string(SUBSTRING "${row}" ${start} -1 allowed)
        string(REPLACE "," ";" allowed "${allowed}")
      endif()
    endif()
  endforeach()
  # The allowances of the folder (and of the folders around it).
  foreach(allowance IN LISTS TUVO_LAYER_ALLOWANCES)
    string(FIND "${allowance}" "|" bar)
    string(SUBSTRING "${allowance}" 0 ${bar} folder)
    tuvo_path_under("${path}" "${folder}" under)
    if(under)
      math(EXPR start "${bar} + 1")
      string(SUBSTRING "${allowance}" ${start} -1 headers)
      string(REPLACE "," ";" headers "${headers}")
      list(APPEND allowed ${headers})
    endif()
  endforeach()
  set(${folderVar} "${best}" PARENT_SCOPE)
  set(${allowedVar} "${allowed}" PARENT_SCOPE)
endfunction()

# True when path lies under prefix (a folder, or the very file it names).
function(tuvo_path_under path prefix resultVar)
  set(result OFF)
  string(LENGTH "${prefix}" n)
  string(SUBSTRING "${path}" 0 ${n} head)
  if(NOT prefix STREQUAL "" AND head STREQUAL prefix)
    string(SUBSTRING "${path}/" ${n} 1 next)
    if(next STREQUAL "/")
      set(result ON)
    endif()
  endif()
  set(${resultVar} ${result} PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  # Called at the end of the top directory's configuration: every library
  # declared with tuvo_library links only libraries of folders its own may
  # include (a single permitted header permits the library of its folder).
  function(tuvo_check_link_layers)
    get_property(libraries GLOBAL PROPERTY TUVO_LIBRARIES)
    set(failures "")
    foreach(library IN LISTS libraries)
      get_target_property(dir ${library} SOURCE_DIR)
      file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${dir}")
      tuvo_layer_row("${folder}" row allowed)
      # A library whose sources are all generated (a script block that aot
      # compiled) is script code over the VM, wherever it is declared.
      get_target_property(librarySources ${library} SOURCES)
      set(written OFF)
      foreach(librarySource IN LISTS librarySources)
        get_filename_component(librarySource "${librarySource}" ABSOLUTE BASE_DIR "${dir}")
        string(FIND "${librarySource}" "${PROJECT_BINARY_DIR}/" inBuild)
        if(NOT inBuild EQUAL 0)
          set(written ON)
        endif()
      endforeach()
      if(row STREQUAL "" OR NOT written)
        continue()
      endif()
      get_target_property(links ${library} LINK_LIBRARIES)
      foreach(link IN LISTS links)
        if(NOT TARGET ${link})
          continue()
        endif()
        get_target_property(imported ${link} IMPORTED)
        get_target_property(linkDir ${link} SOURCE_DIR)
        if(imported OR NOT linkDir)
          continue()
        endif()
        file(RELATIVE_PATH linkFolder "${PROJECT_SOURCE_DIR}" "${linkDir}")
        set(ok OFF)
        foreach(prefix IN LISTS row allowed)
          tuvo_path_under("${linkFolder}" "${prefix}" under)
          get_filename_component(headerFolder "${prefix}" DIRECTORY)
          if(under OR (prefix MATCHES "\\.[a-z]+$" AND headerFolder STREQUAL linkFolder))
            set(ok ON)
            break()
          endif()
        endforeach()
        if(NOT ok)
          string(APPEND failures "  ${library} (${folder}) links ${link} (${linkFolder}); ${row} may include: ${allowed}\n")
        endif()
      endforeach()
    endforeach()
    if(failures)
      message(FATAL_ERROR "Layer check failed: a library links a layer above its own\n${failures}")
    endif()
  endfunction()
  return()
endif()

# A relative top (-DTOP=.) is taken from the working folder: a glob below
# "." finds nothing, and a check of nothing must not pass.
get_filename_component(TOP "${TOP}" ABSOLUTE)
tuvo_layer_checked_globs(globs "${TOP}")
file(GLOB_RECURSE sources RELATIVE "${TOP}" ${globs})

if(NOT sources)
  message(FATAL_ERROR "Layer check: no sources below ${TOP}")
endif()

# The classes the player's headers declare, each with its header's row.
foreach(source IN LISTS sources)
  if(NOT source MATCHES "^player/.*\\.h$" OR source MATCHES "/tests/")
    continue()
  endif()
  file(STRINGS "${TOP}/${source}" declarations REGEX "^(class|struct)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*(final[ \t]*)?[:{]")
  get_filename_component(dir "${source}" DIRECTORY)
  foreach(declaration IN LISTS declarations)
    if(NOT declaration MATCHES "^(class|struct)[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      continue()
    endif()
    set(class "${CMAKE_MATCH_2}")
    if(DEFINED "declared_${class}" AND NOT "${declared_${class}}" STREQUAL "${source}")
      set("declared_${class}" "")
      continue()
    endif()
    if(NOT DEFINED "headerRow_${dir}")
      tuvo_layer_row("${source}" best allowed)
      set("headerRow_${dir}" "${best}")
    endif()
    set("declared_${class}" "${source}")
    set("declaredRow_${class}" "${headerRow_${dir}}")
  endforeach()
endforeach()

# A script's function calls are slow: what a folder may include is worked
# out once per folder (its row and one pattern of the permitted prefixes),
# and each file is read once.
set(failures "")
foreach(source IN LISTS sources)
  get_filename_component(dir "${source}" DIRECTORY)
  if(NOT DEFINED "row_${dir}")
    tuvo_layer_row("${source}" best allowed)
    set("row_${dir}" "${best}")
    set("allowed_${dir}" "${allowed}")
    set(alternatives "")
    foreach(prefix IN LISTS best allowed)
      if(NOT prefix STREQUAL "")
        string(REGEX REPLACE "([][.+*?()^$|\\])" "\\\\\\1" quoted "${prefix}")
        list(APPEND alternatives "${quoted}")
      endif()
    endforeach()
    list(JOIN alternatives "|" alternatives)
    set("pattern_${dir}" "^(${alternatives})(/|$)")
  endif()
  set(best "${row_${dir}}")
  if(best STREQUAL "")
    continue()
  endif()
  set(allowed "${allowed_${dir}}")
  set(permitted "${best};${allowed}")
  set(isTest OFF)
  if(source MATCHES "/tests/")
    set(isTest ON)
  endif()
  set(inPlayer OFF)
  set(definesPlayer OFF)
  if(source MATCHES "^player/")
    set(inPlayer ON)
    if(NOT source MATCHES "^player/core/" AND NOT source IN_LIST TUVO_CORE_PLAYER_DEFINITION_ALLOWANCES)
      set(definesPlayer ON)
    endif()
  endif()
  # A player source (tests aside) is read for its member definitions too.
  set(checksMembers OFF)
  set(linePattern "^[ \t]*#[ \t]*include|__attribute__|CorePlayer::")
  if(inPlayer AND NOT isTest AND source MATCHES "\\.cpp$" AND NOT source IN_LIST TUVO_MEMBER_DEFINITION_ALLOWANCES)
    set(checksMembers ON)
    string(APPEND linePattern "|^[A-Za-z_][^;(]*::~?[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(")
  endif()
  file(STRINGS "${TOP}/${source}" lines REGEX "${linePattern}")
  foreach(line IN LISTS lines)
    if(inPlayer AND line MATCHES "__attribute__[ \t]*\\(\\([ \t]*(__)?weak")
      string(STRIP "${line}" line)
      string(APPEND failures "  ${source}: ${line} (a player floor names what a floor above supplies with a FloorHook or a PlayerStepRegistration, not a weak function)\n")
      continue()
    endif()
    if(definesPlayer AND line MATCHES "^([A-Za-z_][^;(]*[^A-Za-z0-9_:])?CorePlayer::~?[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(")
      string(STRIP "${line}" line)
      string(APPEND failures "  ${source}: ${line} (CorePlayer's members are defined in player/core; a floor above keeps its work in an object of its own)\n")
      continue()
    endif()
    if(checksMembers AND line MATCHES "^([A-Za-z_][^;(]*[^A-Za-z0-9_:])?([A-Z][A-Za-z0-9_]*)::~?[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(")
      set(class "${CMAKE_MATCH_2}")
      set(header "${declared_${class}}")
      if(NOT header STREQUAL "" AND NOT class STREQUAL "CorePlayer" AND NOT "${declaredRow_${class}}" STREQUAL "${best}"
         AND header MATCHES "${pattern_${dir}}")
        string(STRIP "${line}" line)
        string(APPEND failures "  ${source}: ${line} (${class} is declared in ${header}: its members are defined in ${declaredRow_${class}}, which a floor above reaches through an interface or a hook it declares)\n")
      endif()
      continue()
    endif()
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(vm|tools|player|platform|bytecode)/")
      string(STRIP "${line}" line)
      string(APPEND failures "  ${source}: ${line} (headers of the tree are included with quotes, from the root)\n")
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\"")
      continue()
    endif()
    set(path "${CMAKE_MATCH_1}")
    if(NOT path MATCHES "/")
      continue()  # a generated or local header
    endif()
    set(ok OFF)
    if(path MATCHES "${pattern_${dir}}")
      set(ok ON)
    elseif(isTest)
      if(path MATCHES "^tools/")
        set(ok ON)
      elseif(source MATCHES "^player/" AND path MATCHES "^(player|platform/linux)/")
        # A player test program links the whole player and its shells.
        set(ok ON)
      elseif(path MATCHES "^(.*)/tests/")
        # The test support of a layer this folder may include.
        set(supportOf "${CMAKE_MATCH_1}")
        foreach(prefix IN LISTS permitted)
          if(NOT prefix STREQUAL "" AND supportOf STREQUAL prefix)
            set(ok ON)
          endif()
        endforeach()
      endif()
    endif()
    if(NOT ok)
      string(APPEND failures "  ${source} includes ${path} (${best} may include: ${allowed})\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Layer check failed: a folder includes a layer above its own or a header of the tree in angle brackets, a player source declares a weak function, or a floor above the one that declares a class (CorePlayer's: the core) defines a member of it\n${failures}")
endif()
