# tuvo_check_user_paths(VARIABLE FILE|DIRECTORY WHAT)
#
# The paths of a cached list the user gives (TUVO_PROGRAMS, TUVO_APPS),
# absolute or relative to the top of the tree, must name what they are for
# (WHAT: "a main file", "an application directory"). One that does not
# stops the configuration with its name and what was expected there, and
# is taken out of the cache first: the next configure, and every build and
# scripts/test after it, goes on without it instead of failing at a rule
# for a file that is not there.
function(tuvo_check_user_paths variable kind what)
  set(kept "")
  set(refused "")
  foreach(path IN LISTS ${variable})
    get_filename_component(full "${path}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
    if(kind STREQUAL "DIRECTORY")
      set(fits FALSE)
      if(IS_DIRECTORY "${full}")
        set(fits TRUE)
      endif()
    else()
      set(fits FALSE)
      if(EXISTS "${full}" AND NOT IS_DIRECTORY "${full}")
        set(fits TRUE)
      endif()
    endif()
    if(fits)
      list(APPEND kept "${path}")
    else()
      list(APPEND refused "${full}")
    endif()
  endforeach()
  if(refused)
    get_property(help CACHE ${variable} PROPERTY HELPSTRING)
    set(${variable} "${kept}" CACHE STRING "${help}" FORCE)
    list(JOIN refused "\n  " names)
    message(FATAL_ERROR "${variable} names what is not ${what}:\n  ${names}\n"
                        "It was taken out of the cache (${variable} is now \"${kept}\"): "
                        "give ${variable} again with the right path.")
  endif()
endfunction()
