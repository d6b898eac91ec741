# The player library block: the ActionScript halves of the player's classes,
# compiled by as3c against the builtin block and turned into C++ by aot (see
# player/lib/CMakeLists.txt), with their natives spread over the player's
# folders.
#
# tuvo_player_library(NAME SOURCES file.cpp... [SCRIPTS file.as...] [DEPS ...])
#   A player folder's static library. SCRIPTS are the folder's script halves:
#   they join the player library block. The library's natives (native_<Class>_
#   <member>, nativeClass_<cls>) are bound by weak references from the
#   block's generated tables, so the block links every such library whole;
#   programs and tests therefore link tuvo_player (the block and all player
#   libraries, whole), never a player library by itself, and player
#   libraries do not name each other in DEPS (the block links them
#   together; headers include each other freely).
function(tuvo_player_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;SCRIPTS;DEPS" ${ARGN})
  tuvo_library(${name} SOURCES ${ARG_SOURCES} DEPS tuvo_builtin_block ${ARG_DEPS})
  target_include_directories(${name} PUBLIC ${TUVO_GENERATED_DIR})
  set_property(GLOBAL APPEND PROPERTY TUVO_PLAYER_LIBRARIES ${name})
  foreach(script IN LISTS ARG_SCRIPTS)
    get_filename_component(path ${script} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY TUVO_PLAYER_SCRIPTS ${path})
  endforeach()
endfunction()

# tuvo_player_class_table(TABLE GENERATED_DIR)
#   Reads the player class numbering (player/lib/PlayerClasses.txt: lines
#   "NUMBER qualified.Name") and writes, at configure time:
#   - PlayerClassOrder.txt: as3c's class order, one name per number, the free
#     numbers taken by tuvo.reserved.SlotNNN;
#   - PlayerReservedSlots.as: the empty classes of the free numbers;
#   - PlayerClassNumbers.h: kPlayer<Name> per listed class, kPlayerClassCount,
#     kPlayerClassNames and kPlayerClassesOfBuiltinBlock.
#   A line may end with "builtin": the class is the builtin block's class of
#   that name (the VM's own errors); the player block keeps the number free
#   and the player class table answers the builtin class there.
#   A malformed table (numbers out of order, repeated or past the count, a
#   short name used twice) stops the configuration.
set(TUVO_PLAYER_CLASS_COUNT 640)
function(tuvo_player_class_table table gen)
  file(STRINGS "${table}" lines)
  set(previous -1)
  set(shortNames "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)[ \t]+([A-Za-z_][A-Za-z0-9_.]*)([ \t]+builtin)?$")
      message(FATAL_ERROR "${table}: malformed line '${line}'")
    endif()
    set(number ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(CMAKE_MATCH_3)
      set(builtin_${number} ON)
    endif()
    if(number LESS_EQUAL previous OR number GREATER_EQUAL TUVO_PLAYER_CLASS_COUNT)
      message(FATAL_ERROR "${table}: number ${number} out of order or beyond ${TUVO_PLAYER_CLASS_COUNT}")
    endif()
    string(REGEX REPLACE "^.*\\." "" short "${name}")
    if(short IN_LIST shortNames)
      message(FATAL_ERROR "${table}: the short name ${short} is used twice")
    endif()
    list(APPEND shortNames ${short})
    set(previous ${number})
    set(slot_${number} ${name})
  endforeach()
  set(order "# Generated from player/lib/PlayerClasses.txt: the player block's class order.\n")
  set(reserved "// Generated from player/lib/PlayerClasses.txt: the free class numbers.\npackage tuvo.reserved {\n")
  set(constants "")
  set(names "")
  set(aliases "")
  math(EXPR last "${TUVO_PLAYER_CLASS_COUNT} - 1")
  foreach(n RANGE ${last})
    string(LENGTH "${n}" digits)
    set(padded "${n}")
    if(digits EQUAL 1)
      set(padded "00${n}")
    elseif(digits EQUAL 2)
      set(padded "0${n}")
    endif()
    set(slot "tuvo.reserved.Slot${padded}")
    if(DEFINED slot_${n})
      set(name ${slot_${n}})
      string(REGEX REPLACE "^.*\\." "" short "${name}")
      string(APPEND constants "constexpr uint32_t kPlayer${short} = ${n};\n")
      if(builtin_${n})
        string(APPEND aliases "    {${n}, kClass${short}},\n")
        string(APPEND reserved "    public final class Slot${padded} {}\n")
        string(APPEND order "${slot}\n")
      else()
        string(APPEND order "${name}\n")
      endif()
    else()
      set(name "${slot}")
      string(APPEND reserved "    public final class Slot${padded} {}\n")
      string(APPEND order "${name}\n")
    endif()
    string(APPEND names "    \"${name}\",\n")
  endforeach()
  string(APPEND reserved "}\n")
  set(header "// Generated from player/lib/PlayerClasses.txt by cmake/PlayerLibrary.cmake.\n")
  string(APPEND header "#pragma once\n\n#include <cstdint>\n\n#include \"BuiltinClassNumbers.h\"\n\nnamespace tuvo {\n\n${constants}")
  string(APPEND header "constexpr uint32_t kPlayerClassCount = ${TUVO_PLAYER_CLASS_COUNT};\n")
  string(APPEND header "// The qualified names, by number (free numbers: tuvo.reserved.SlotNNN).\n")
  string(APPEND header "inline constexpr const char* kPlayerClassNames[kPlayerClassCount] = {\n${names}};\n")
  string(APPEND header "// The numbers answered by the builtin block's class of the same name: {player, builtin}.\n")
  string(APPEND header "inline constexpr uint32_t kPlayerClassesOfBuiltinBlock[][2] = {\n${aliases}};\n\n")
  string(APPEND header "}  // namespace tuvo\n")
  foreach(pair "PlayerClassOrder.txt;order" "PlayerReservedSlots.as;reserved" "PlayerClassNumbers.h;header")
    list(GET pair 0 file)
    list(GET pair 1 var)
    set(old "")
    if(EXISTS "${gen}/${file}")
      file(READ "${gen}/${file}" old)
    endif()
    if(NOT old STREQUAL "${${var}}")
      file(WRITE "${gen}/${file}" "${${var}}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
endfunction()
