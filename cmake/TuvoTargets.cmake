# Helpers that every folder uses to declare its library, its test program and
# its benchmarks, so that flags and conventions live in one place.

set(TUVO_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(TUVO_WERROR)
  list(APPEND TUVO_WARNINGS -Werror)
endif()

# Flags for every target of the tree. Runtime code has no run-time type
# information; unwinding is carried by C++ exceptions (see DEVELOPERS.md).
function(tuvo_target_defaults target)
  target_compile_options(${target} PRIVATE ${TUVO_WARNINGS} -fno-rtti)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(TUVO_SANITIZE)
    # A finding fails the test (undefined behaviour included) instead of
    # only being printed.
    target_compile_options(${target} PRIVATE -fsanitize=${TUVO_SANITIZE} -fno-omit-frame-pointer
                           -fno-sanitize-recover=all)
    target_link_options(${target} PUBLIC -fsanitize=${TUVO_SANITIZE})
  endif()
endfunction()

# tuvo_library(NAME SOURCES ... [DEPS ...] [UNITY])
function(tuvo_library name)
  cmake_parse_arguments(ARG "UNITY" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  tuvo_target_defaults(${name})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# Tests that start threads say so in their names ("Thread"; the shells'
# script-timeout tests run a watchdog thread). The thread sanitizer run
# (scripts/sanitize thread) runs the tests labelled "vm" whose names match
# TUVO_THREAD_TEST_NAMES, and builds only the programs that hold such tests:
# the target thread_tests.
set(TUVO_THREAD_TEST_NAMES "Thread|script_timeout" CACHE STRING
    "The tests the thread sanitizer run selects: a regular expression over test names")

# A GoogleTest program joins thread_tests when one of its sources declares
# a test whose name (Suite.Name) matches.
function(tuvo_note_thread_tests program)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} declarations REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    foreach(line IN LISTS declarations)
      if(line MATCHES "^[A-Z_]+\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
        if("${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" MATCHES "${TUVO_THREAD_TEST_NAMES}")
          set_property(GLOBAL APPEND PROPERTY TUVO_THREAD_TESTS ${program})
          return()
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# For the tests the calling directory declared with add_test: the programs
# they run join thread_tests when one of the tests' names matches.
function(tuvo_note_thread_test_programs)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    if(test MATCHES "${TUVO_THREAD_TEST_NAMES}")
      set_property(GLOBAL APPEND PROPERTY TUVO_THREAD_TESTS ${ARGN})
      return()
    endif()
  endforeach()
endfunction()

# tuvo_test(NAME SOURCES ... [DEPS ...])
# One GoogleTest program per library. Every test runs in its own process
# (discovered when ctest runs), because much of the runtime is process-wide
# state: the page heap, thread keys, aborts. The tests of the VM and of the
# platform layer under it (every program below vm/ or platform/) carry the
# ctest label "vm"; those of the libraries that read outside files without
# the VM, the label of their library: "jpegxr", "codecs" and "fontengine"
# (its layout tests included). The sanitizer runs of .ci/run select them
# by these.
#
# Test sources are most of the tree's compile time, and most of each one's
# time goes to what every test file shares: parsing GoogleTest and the tree's
# headers, instantiating the same assertion templates and generating code for
# them. So a test program's sources are compiled in batches of eight, each
# batch as one translation unit (a unity build; it cuts the tests' compile
# time about fourfold). The files of a batch share one scope: helpers in
# anonymous namespaces must not clash across the program's test files. A file
# that cannot share one sets SKIP_UNITY_BUILD_INCLUSION; TUVO_TEST_UNITY=OFF
# compiles every file alone.
function(tuvo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tuvo_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(labels "")
  if(folder MATCHES "^(vm|platform)(/|$)")
    set(labels vm)
    set_property(GLOBAL APPEND PROPERTY TUVO_VM_TESTS ${name})
    set_property(GLOBAL APPEND PROPERTY TUVO_SANITIZED_TESTS ${name})
    tuvo_note_thread_tests(${name} ${ARG_SOURCES})
  elseif(folder MATCHES "^player/(image/jpegxr|codecs|fontengine)(/|$)")
    # These read files and streams from anywhere: their tests run under the
    # address and undefined-behaviour sanitizers as well.
    string(REGEX REPLACE "^player/(image/)?([a-z]+).*" "\\2" labels "${folder}")
    set_property(GLOBAL APPEND PROPERTY TUVO_SANITIZED_TESTS ${name})
  endif()
  if(TUVO_TEST_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  # The test code itself (assertions, fixtures, oracles' glue) compiles at
  # -O1 in the optimised build: most of a test file's compile time goes to
  # optimising it, and the code under test is in the libraries, at -O2.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS "${labels}")
endfunction()

# tuvo_bench(NAME SOURCES ... [DEPS ...]): a Google Benchmark program under bench/.
function(tuvo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  tuvo_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

# The layer check runs with every build (it reads only include lines, in well
# under a second): a lower folder that includes a higher one fails the build.
add_custom_target(check_layers ALL
  COMMAND ${CMAKE_COMMAND} -DTOP=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking include layers"
  VERBATIM)

# Every support routine of compiled code that vm/exec/CompiledRoutines.def
# lists must be named by the translator (a dead routine fails the build).
add_custom_target(check_compiled_routines ALL
  COMMAND ${CMAKE_COMMAND} -DTOP=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckCompiledRoutines.cmake
  COMMENT "Checking the support routines of compiled code"
  VERBATIM)
