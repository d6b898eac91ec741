# A call never passes a bare true or false to choose a mode: the mode gets an
# enum (or the call a function of its own), so that the call site says what
# it asks for. Run as a script (cmake -DTOP=<source dir> -P
# cmake/CheckModeArguments.cmake, the target check_mode_arguments), it counts
# the bare true and false arguments of each source file outside the tests and
# fails when a file has more than cmake/ModeArgumentAllowances.txt allows it
# (a file the list does not name is allowed none).
#
# What counts: a call "name(... true ...)" whose argument list, without
# nested parentheses, has an argument that is only true or false. Value
# setters (setVisible(true), markTransparent(false)), atomics and containers
# (store, exchange, push_back, ...), conversions of a boolean to a script
# value and the test macros take a boolean as a value, not as a mode, and
# do not count. Nor do these forms, where the boolean is a value too:
# - a read of a stored boolean with its default (getScriptBool(node,
#   "enabled", true): the default is what the read returns when nothing is
#   stored);
# - a writer of a named boolean field or reply (sendBool(name, true),
#   replyBool(request, true), a dump's flag("isBold", false)): the literal is
#   the field's value;
# - a listener told how something ended or what changed (loadComplete(true),
#   onEnd(false), reportEnd(ok), focusChanged(true), downloadEnded(false,
#   detail), loadFailed(uri, message, false), and any on-handler:
#   onConnectResult(true), onRecvFlowClosed(flow, true)): the literal is
#   the outcome it hears of, not a choice of what it does;
# - a C library's or the compiler's function, named in snake case
#   (udat_toPattern(format, false, ...), sqlite3_...,
#   __atomic_compare_exchange_n(p, &seen, next, false, ...)): its signature
#   is the library's, not ours;
# - a member initialiser (owned_(false), a name ending in _): the member's
#   first value;
# - a boolean container made full of one value (std::vector<bool>
#   taken(n, false)).
#
# The list only shrinks: a file that counts fewer than its allowance is
# named at the end of a passing run, and its entry goes down with the change
# that removed the arguments.
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

get_filename_component(TOP "${TOP}" ABSOLUTE)
if(NOT ALLOWANCES)
  set(ALLOWANCES "${CMAKE_CURRENT_LIST_DIR}/ModeArgumentAllowances.txt")
endif()

set(globs "")
foreach(folder platform vm player tools bytecode app)
  list(APPEND globs "${TOP}/${folder}/*.h" "${TOP}/${folder}/*.cpp")
endforeach()
file(GLOB_RECURSE sources RELATIVE "${TOP}" ${globs})
if(NOT sources)
  message(FATAL_ERROR "Mode argument check: no sources below ${TOP}")
endif()

# "path count" a line; # starts a comment.
set(allowed_files "")
if(EXISTS "${ALLOWANCES}")
  file(STRINGS "${ALLOWANCES}" entries REGEX "^[^#]")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^([^ \t]+)[ \t]+([0-9]+)[ \t]*$")
      set("allowance_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
      list(APPEND allowed_files "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

set(valueCallees "^(set[A-Z][A-Za-z0-9_]*|mark[A-Z][A-Za-z0-9_]*|store|exchange|compare_exchange_[a-z]+|push_back|emplace_back|insert|emplace|assign|resize|fill|value_or|push|append|fromBoolean|fromBool|newBoolean|boolToValue|boolArg|Boolean|bool|static_cast|optional|make_optional|noexcept|if|while|for|switch|return|sizeof|alignof|decltype|assert|[A-Z][A-Z0-9_]+|getScriptBool|sendBool|replyBool|flag|loadComplete|on[A-Z][A-Za-z0-9]*|[a-z][A-Za-z0-9]*(Ended|Failed)|_*[a-z][a-z0-9]*_[A-Za-z0-9_]+|reportEnd|focusChanged|[a-z][A-Za-z0-9]*_)$")

set(failures "")
set(shrinkable "")
foreach(source IN LISTS sources)
  if(source MATCHES "/tests/")
    continue()
  endif()
  file(STRINGS "${TOP}/${source}" lines REGEX "[(,][ \t]*(true|false)[ \t]*[,)]")
  set(count 0)
  foreach(line IN LISTS lines)
    # Comments and strings say nothing about the call.
    string(REGEX REPLACE "//.*$" "" line "${line}")
    string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" line "${line}")
    # A boolean container filled with its first value declares data.
    string(REGEX REPLACE "<bool>[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\([^()]*\\)" "<bool>" line "${line}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[ \t]*\\([^()]*\\)" calls "${line}")
    foreach(call IN LISTS calls)
      if(NOT call MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\((.*)\\)$")
        continue()
      endif()
      set(callee "${CMAKE_MATCH_1}")
      set(arguments "${CMAKE_MATCH_2}")
      if(callee MATCHES "${valueCallees}")
        continue()
      endif()
      # One list element per argument.
      string(REGEX REPLACE "[][;]" " " arguments "${arguments}")
      string(REPLACE "," ";" arguments "${arguments}")
      foreach(argument IN LISTS arguments)
        if(argument MATCHES "^[ \t]*(true|false)[ \t]*$")
          math(EXPR count "${count} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(allowance 0)
  if(DEFINED "allowance_${source}")
    set(allowance "${allowance_${source}}")
  endif()
  if(count GREATER allowance)
    string(APPEND failures "  ${source}: ${count} bare true/false arguments, ${allowance} allowed\n")
  elseif(count LESS allowance)
    string(APPEND shrinkable "  ${source}: ${count} (allowed ${allowance})\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "Mode argument check failed: a call passes a bare true or false to choose a mode; give the mode an enum\n${failures}")
endif()
if(shrinkable)
  message(STATUS "Mode argument allowances that can shrink (cmake/ModeArgumentAllowances.txt):\n${shrinkable}")
endif()
