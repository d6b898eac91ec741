# Fails when a support routine of compiled code is dead: every routine of
# vm/exec/CompiledRoutines.def must be named in the code text the translator
# writes (a string literal of tools/aot). The translator's own build checks
# the other direction (tools/aot/SupportRoutines.h): every routine it names
# is in the list.
# Run as: cmake -DTOP=<source dir> -P cmake/CheckCompiledRoutines.cmake
cmake_policy(SET CMP0007 NEW)

file(STRINGS "${TOP}/vm/exec/CompiledRoutines.def" lines
     REGEX "^TUVO_(ROUTINE|INLINE_ROUTINE|LEAF_ROUTINE)\\(")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^TUVO_ROUTINE\\([^,]+, *([A-Za-z0-9_]+)")
    list(APPEND names "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^TUVO_(INLINE|LEAF)_ROUTINE\\(([A-Za-z0-9_]+)\\)")
    list(APPEND names "${CMAKE_MATCH_2}")
  endif()
endforeach()

file(GLOB sources "${TOP}/tools/aot/*.cpp" "${TOP}/tools/aot/*.h")
list(FILTER sources EXCLUDE REGEX "/SupportRoutines\\.h$")
set(literals "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" withQuotes REGEX "\"")
  foreach(line IN LISTS withQuotes)
    string(REGEX MATCHALL "\"[^\"]*\"" found "${line}")
    string(APPEND literals " ${found}")
  endforeach()
endforeach()

set(dead "")
foreach(name IN LISTS names)
  if(NOT literals MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
    string(APPEND dead "  ${name}\n")
  endif()
endforeach()

if(dead)
  message(FATAL_ERROR "Compiled-code routine check failed: vm/exec/CompiledRoutines.def lists routines "
                      "that the translator (tools/aot) never names; remove them or use them:\n${dead}")
endif()
