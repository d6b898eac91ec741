# Fails when a source file includes a header of a layer above its own.
# Run as: cmake -DTOP=<source dir> -P cmake/CheckLayers.cmake
#
# Each row names a folder and, after the bar, the folders (and single
# headers) its sources may include besides their own, separated by commas.
# A folder not listed takes the row of its nearest listed parent.
# Test folders may also include the tools (fixtures are built with the ABC
# model) and the test support of the layers they may include.
# Keep this table and the layer list in DEVELOPERS.md together.
cmake_policy(SET CMP0007 NEW)

set(rows
  "platform/linux/port|"
  "vm/gc|platform/linux/port"
  "vm/lists|vm/gc,platform/linux/port"
  "vm/core|vm/lists,vm/gc,platform/linux/port,tools/abc/ApiVersionMark.h"
  "vm/exec|vm/core,vm/lists,vm/gc,platform/linux/port,tools/abc/OpcodeTable.h,tools/abc/ApiVersionMark.h"
  "vm/builtins|vm/exec,vm/core,vm/lists,vm/gc,platform/linux/port,tools/abc/OpcodeTable.h,tools/abc/ApiVersionMark.h"
  "vm/lib|vm/builtins,vm/exec,vm/core,vm/lists,vm/gc,platform/linux/port,tools/abc/OpcodeTable.h,tools/abc/ApiVersionMark.h"
  "platform/linux/shell|vm/gc,platform/linux/port"
  "platform/linux/player|platform/linux,player,vm,tools/abc/OpcodeTable.h"
  "platform/linux/app|platform/linux,player,vm,tools/abc/OpcodeTable.h"
  "vm/shell|vm/exec,vm/core,vm/lists,vm/gc,platform/linux/shell,platform/linux/port,tools/abc,tools/as3c"
  "player/codecs|platform/linux/port"
  "player/image/jpegxr|platform/linux/port"
  "player/fontengine|platform/linux/port"
  "player/movie/swf|vm/gc,platform/linux/port,player/codecs/mp3,player/render/geom,player/display/Color.h,player/display/ColorTransform.h"
  "player|player,vm,platform/linux,tools/abc/OpcodeTable.h"
  "app|app,player,vm,platform/linux,tools/abc/OpcodeTable.h"
  "tools/abc|"
  "tools/as3c|tools/abc"
  "tools/aot|tools,vm/exec/CompiledRoutines.def"
  "tools|tools"
  "tools/moviec|tools,player/movie/swf,player/render/geom,player/fontengine,player/codecs/mp3,player/display/Color.h,player/display/ColorTransform.h"
)

file(GLOB_RECURSE sources RELATIVE "${TOP}"
     "${TOP}/platform/*.h" "${TOP}/platform/*.cpp" "${TOP}/vm/*.h" "${TOP}/vm/*.cpp"
     "${TOP}/player/*.h" "${TOP}/player/*.cpp" "${TOP}/app/*.h" "${TOP}/app/*.cpp"
     "${TOP}/tools/*.h" "${TOP}/tools/*.cpp")

set(failures "")
foreach(source IN LISTS sources)
  # The folder's row: the longest listed prefix of the file's path.
  set(best "")
  set(allowed "")
  foreach(row IN LISTS rows)
    string(FIND "${row}" "|" bar)
    string(SUBSTRING "${row}" 0 ${bar} folder)
    string(LENGTH "${folder}" n)
    string(SUBSTRING "${source}" 0 ${n} head)
    string(LENGTH "${best}" bestLength)
    if(head STREQUAL folder AND n GREATER bestLength)
      string(SUBSTRING "${source}" ${n} 1 next)
      if(next STREQUAL "/")
        set(best "${folder}")
        string(FIND "${row}" "|" bar)
        math(EXPR start "${bar} + 1")
        string(SUBSTRING "${row}" ${start} -1 allowed)
        string(REPLACE "," ";" allowed "${allowed}")
      endif()
    endif()
  endforeach()
  if(best STREQUAL "")
    continue()
  endif()
  set(permitted "${best};${allowed}")
  set(isTest OFF)
  if(source MATCHES "/tests/")
    set(isTest ON)
  endif()
  file(STRINGS "${TOP}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" path "${line}")
    if(NOT path MATCHES "/")
      continue()  # a generated or local header
    endif()
    set(ok OFF)
    foreach(prefix IN LISTS permitted)
      if(prefix STREQUAL "")
        continue()
      endif()
      string(LENGTH "${prefix}" n)
      string(SUBSTRING "${path}" 0 ${n} head)
      if(head STREQUAL prefix)
        set(ok ON)
        break()
      endif()
    endforeach()
    if(NOT ok AND isTest)
      if(path MATCHES "^tools/")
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
  message(FATAL_ERROR "Layer check failed: a folder includes a layer above its own\n${failures}")
endif()
