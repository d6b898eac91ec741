# Helpers that every folder uses to declare its library, its test program and
# its benchmarks, so that flags and conventions live in one place.

set(TUVO_WARNINGS -Wall -Wextra -Wno-unused-parameter)
find_program(TUVO_ENV_PROGRAM env REQUIRED)
if(TUVO_WERROR)
  list(APPEND TUVO_WARNINGS -Werror)
endif()

# The folders of the tools that only generate code (the ABC model and tools,
# the ActionScript compiler, the ahead-of-time compiler and the native-table
# generator, with their libraries and tests): a sanitizer build compiles them
# as the normal build does, unsanitized with the normal flags (set in
# tools/CMakeLists.txt). What they write (the blocks' C++) and the runtime
# it runs on stay sanitized; the shells and tests that link the compiler
# in-process call it unsanitized (the fuzz targets check it). So the tools
# run at full speed while the build uses them, and their objects are the
# normal build's in the compiler cache.
#
# The thread sanitizer's run checks the threads of the VM, the player core,
# the workers and what they share (the renderer's surfaces, the text, display
# and movie tables behind their locks, the network's sockets and streams).
# The player's folders that start no
# thread and hold nothing another thread reaches, and the movie compiler the
# tests make their movies with, stay uninstrumented there too: races are
# looked for where threads meet, and locks taken anywhere are seen (the
# sanitizer intercepts them), so what is left out is their own
# accesses and those of the header functions whose out-of-line copy the
# linker takes from their objects. Their objects are the normal build's,
# from the cache.
# Spark's decoder is instrumented: it lends its picture buffers to other
# threads by counted references, atomics the sanitizer must see to order
# a reader's last look before the decoder writes the buffer again.
set(TUVO_UNSANITIZED_FOLDERS "^(bytecode|tools/(abc|as3c|aot|nativegen))(/|$)")
if(TUVO_SANITIZE STREQUAL "thread")
  set(TUVO_UNSANITIZED_FOLDERS
      "^(bytecode|tools/(abc|as3c|aot|moviec|nativegen)|player/(api|fontengine|image|legacy|lib)|player/codecs($|/(g711|mp3|nellymoser|oracle|screen|vp6|yuv))|platform/linux/app)(/|$)")
endif()

# The undefined-behaviour sanitizer runs beside the address sanitizer, and
# its checks of each memory access (a null pointer, the alignment and size of
# the object reached, pointer arithmetic that wraps) are half of that build's
# compile time. They are left out: the address sanitizer reports an access
# outside any live object, and a null one faults and fails the test; what is
# lost is the report of a misaligned access to valid memory (which x86-64 and
# arm64 load as any other). The checks of values stay: integer overflow,
# shifts, division by zero, array bounds, bool and enum loads, unreachable
# code, a missing return, non-null arguments and results, built-ins.
set(TUVO_UNDEFINED_CHECKS_LEFT_OUT -fno-sanitize=null,alignment,object-size,pointer-overflow)

# Whether the calling folder's targets are sanitized, in OUT.
function(tuvo_folder_sanitized out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(TUVO_SANITIZE AND NOT folder MATCHES "${TUVO_UNSANITIZED_FOLDERS}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Flags for every target of the tree. Runtime code has no run-time type
# information; unwinding is carried by C++ exceptions (see DEVELOPERS.md).
# UNSANITIZED: the target is built as in the normal build whatever its
# folder (the unsanitized precompiled headers).
function(tuvo_target_defaults target)
  cmake_parse_arguments(ARG "UNSANITIZED" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${TUVO_WARNINGS} -fno-rtti)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  tuvo_folder_sanitized(sanitized)
  if(sanitized AND NOT ARG_UNSANITIZED)
    # A finding fails the test (undefined behaviour included) instead of
    # only being printed.
    foreach(flag IN LISTS TUVO_SANITIZED_FLAGS)
      target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:${flag}>)
    endforeach()
    target_compile_options(${target} PRIVATE -fsanitize=${TUVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    if(TUVO_SANITIZE MATCHES "undefined")
      target_compile_options(${target} PRIVATE ${TUVO_UNDEFINED_CHECKS_LEFT_OUT})
    endif()
    target_link_options(${target} PUBLIC -fsanitize=${TUVO_SANITIZE})
  endif()
endfunction()

# Precompiled headers. Most of a library file's compile time, and a good part
# of a test batch's, goes to parsing the same standard headers (and, for
# tests, GoogleTest's). So each kind of target reads them from one header
# compiled once: tuvo_pch_library for libraries, tuvo_pch_test for test
# programs (which compile at other optimisation levels), and in a sanitizer
# build the unsanitized code generators' pair. A pch target is made in the
# first folder that asks for its kind, with that folder's flags, which are
# every folder's flags of that kind. A target whose own options make the
# header unusable still builds: the compiler then reads the headers as text
# (and -Winvalid-pch says so). The headers are only what files include
# anyway: a file still includes what it uses, and TUVO_PCH=OFF builds without.
# The compiler cache keeps both the header and the objects that use it
# (CCACHE_SLOPPINESS in the launcher).
option(TUVO_PCH "Compile the standard headers once per kind of target (precompiled headers)" ON)
set(TUVO_PCH_HEADERS <cstddef> <cstdint> <cstdlib> <cstring> <cstdio> <cmath> <new> <utility> <memory>
    <algorithm> <vector> <string> <atomic> <functional> <map> <unordered_map> <mutex>)
set(TUVO_PCH_TEST_HEADERS ${TUVO_PCH_HEADERS} <fstream> <sstream> <random> <gtest/gtest.h>)

# The unsanitized header of a kind has the normal build's name and folder in
# a sanitizer build too (the sanitized one is tuvo_pch_<kind>_sanitized), so
# that the objects of unsanitized folders compile with the normal build's
# command lines and come from the cache it filled.
function(tuvo_use_pch target kind)
  if(NOT TUVO_PCH OR TUVO_FUZZ)
    return()
  endif()
  tuvo_folder_sanitized(sanitized)
  set(pch tuvo_pch_${kind})
  if(sanitized)
    string(APPEND pch _sanitized)
  endif()
  if(NOT TARGET ${pch})
    set(flavours "")
    if(NOT TARGET tuvo_pch_${kind})
      list(APPEND flavours tuvo_pch_${kind})
    endif()
    if(TUVO_SANITIZE AND NOT TARGET tuvo_pch_${kind}_sanitized)
      list(APPEND flavours tuvo_pch_${kind}_sanitized)
    endif()
    foreach(made IN LISTS flavours)
      set(mode UNSANITIZED)
      if(made MATCHES "_sanitized$")
        set(mode "")
      endif()
      add_library(${made} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp)
      tuvo_target_defaults(${made} ${mode})
      set(headers ${TUVO_PCH_HEADERS})
      if(kind STREQUAL "test")
        target_link_libraries(${made} PRIVATE GTest::gtest)
        tuvo_test_optimisation(${made} ${mode})
        set(headers ${TUVO_PCH_TEST_HEADERS})
      endif()
      # C++ headers, for C++ sources only.
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${made} PRIVATE ${headers})
    endforeach()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tuvo_pch_exceptions [[${target}]])")
endfunction()

# Run when the target's folder ends: a header made at one optimisation level
# must not be used by code compiled at another (GCC may crash on it), so a
# target that sets its own -O level, or a source that does, compiles without
# it, as does a target that defines a reserved name (_REENTRANT and the
# like, which the standard headers read) the header was made without.
function(tuvo_pch_exceptions target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(NOT options)
    set(options "")
  endif()
  # The options every target of the kind has (the test programs' level is
  # theirs and their header's alike).
  list(FILTER options EXCLUDE REGEX "^\\$<\\$<CONFIG:Release>:-O[0-3]>$")
  # Imported libraries pass options on too (pkg-config's -pthread defines
  # _REENTRANT).
  get_target_property(linked ${target} LINK_LIBRARIES)
  foreach(library IN LISTS linked)
    if(TARGET ${library})
      get_target_property(imported ${library} IMPORTED)
      if(imported)
        get_target_property(more ${library} INTERFACE_COMPILE_OPTIONS)
        if(more)
          list(APPEND options ${more})
        endif()
        get_target_property(more ${library} INTERFACE_COMPILE_DEFINITIONS)
        if(more)
          list(APPEND definitions ${more})
        endif()
      endif()
    endif()
  endforeach()
  if(options MATCHES "(^|;)(-O|-D_|-pthread)" OR definitions MATCHES "(^|;)_")
    set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_source_file_property(own ${source} COMPILE_OPTIONS)
    if(own AND own MATCHES "(^|;)-O")
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# tuvo_unity(TARGET BATCH_SIZE)
# Compiles the target's C++ sources in batches, each batch one translation
# unit that includes BATCH_SIZE of them in the target's order (a unity
# build; the last batch takes the rest). The batch files name what they include by
# paths relative to the tree (or, for generated sources, to the batch file),
# never by absolute paths, so that a clone in another folder builds the same
# translation units and hits the compiler cache that other clones filled.
# The batches are made when the calling folder's CMakeLists ends: a source
# that sets SKIP_UNITY_BUILD_INCLUSION (or options of its own: COMPILE_OPTIONS,
# COMPILE_DEFINITIONS, COMPILE_FLAGS, INCLUDE_DIRECTORIES) after this call is
# still compiled alone.
function(tuvo_unity target size)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tuvo_unity_batches [[${target}]] ${size})")
endfunction()

function(tuvo_unity_batches target size)
  get_target_property(sources ${target} SOURCES)
  set(members "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    set(alone OFF)
    foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                     INCLUDE_DIRECTORIES)
      get_source_file_property(value ${source} ${property})
      if(value)
        set(alone ON)
      endif()
    endforeach()
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH member ${PROJECT_SOURCE_DIR} ${path})
    if(member IN_LIST TUVO_UNITY_ALONE)
      set(alone ON)
    endif()
    if(NOT alone)
      list(APPEND members ${source})
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  list(GET members -1 lastMember)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(batchFiles "")
  set(content "")
  set(taken 0)
  foreach(source IN LISTS members)
    get_filename_component(path ${source} ABSOLUTE)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${path} NORMALIZE generated)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE inTree)
    if(generated)
      # Found beside the batch file.
      file(RELATIVE_PATH include ${dir} ${path})
    elseif(inTree)
      # Found through the tree's include folder.
      file(RELATIVE_PATH include ${PROJECT_SOURCE_DIR} ${path})
    else()
      set(include ${path})
    endif()
    string(APPEND content "#include \"${include}\"\n")
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR taken "${taken} + 1")
    if(taken EQUAL size OR source STREQUAL "${lastMember}")
      list(LENGTH batchFiles batch)
      set(batchFile ${dir}/batch_${batch}.cpp)
      file(CONFIGURE OUTPUT ${batchFile}
           CONTENT "// Generated by CMake: one translation unit of ${target}'s sources.\n${content}")
      list(APPEND batchFiles ${batchFile})
      set(content "")
      set(taken 0)
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${batchFiles})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)

# tuvo_library(NAME SOURCES ... [DEPS ...] [BATCH SIZE])
# A static library. Its sources compile in batches of 24 (a unity build:
# about half the compile time of the files alone, most of which goes to the
# headers and inline code every file of a folder shares); the files of a
# batch share one scope, so a file whose names clash with a neighbour's (its
# own helpers, or two headers it and a neighbour include) is listed in
# cmake/UnityAlone.cmake and compiles alone. TUVO_LIBRARY_UNITY=OFF compiles
# every file alone; BATCH sets the library's own size, whatever that says.
function(tuvo_library name)
  cmake_parse_arguments(ARG "" "BATCH" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  tuvo_target_defaults(${name})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_BATCH)
    tuvo_unity(${name} ${ARG_BATCH})
  elseif(TUVO_LIBRARY_UNITY)
    tuvo_unity(${name} 24)
  endif()
  tuvo_use_pch(${name} library)
  # The include check runs before any library builds, whatever the target
  # asked for (scripts/sanitize and scripts/run build single targets).
  add_dependencies(${name} check_layers check_mode_arguments)
  set_property(GLOBAL APPEND PROPERTY TUVO_LIBRARIES ${name})
endfunction()

# The thread sanitizer's run (scripts/sanitize thread) takes the tests that
# start threads, chosen by what their code does: a test file whose text
# starts threads (std::thread, the platform's and the pool's threads, the
# background workers and the asynchronous file and SQL operations they run,
# the timer thread, workers of the VM or the player, URL streams and the
# HTTP servers their tests talk to, the progressive media stream, the audio
# output, the system URL opener, the script timeout's watchdog, a script's
# NetStream, which plays through its file stream's worker, the remote
# debugger's socket thread (which the debugger client's movie runs start),
# the telemetry session's socket (which a settings file's telemetry address
# starts, as the runs against the python listener do), and the socket
# cores' threads, which every test of a script or core socket against its
# python peer starts, and a script's ShaderJob, whose kernel runs on a thread
# of its own, a microphone of the device registry, whose capture thread
# starts once something consumes its packets, and an input media stream's
# reader, which encodes and steps its picture on a thread of its own, and
# an RTMPT connection, whose requests run on a thread of their own, and the
# telemetry sampler's timer, which the runs against the python listener
# start, and a Stage3D device's texture loader thread, which its first
# asynchronous upload starts, and a stream decoder's decode threads, which
# its configure starts) matches
# TUVO_THREAD_TEST_CODE, which a new owner of a thread joins. That
# build compiles only those files of a test program (and the files that
# declare no test: the program's helpers), labels its tests "threads", and
# builds only the programs that hold such files: the target thread_tests.
# A player launch starts a watchdog and a pool of its own; those threads
# idle in most tests, which do not match.
set(TUVO_THREAD_TEST_CODE
    "std::thread|std::jthread|TSafeThread|PlayerThreadTable|BackgroundThreadPool|BackgroundWorker|vmStartTimerThread|WorkerRegistry|createWorker|HttpTestServer|RawHttpServer|LinuxURLStream|ProgressiveFileStream|openAsync|Async\\(|AudioOutput|UrlOpener|ScriptTimeoutError|new NetStream\\(|RtmfpNetworkHost|DebugSession|debuggerAddress|playUnderDebugClient|TelemetrySocketTransport|telemetryAddress|TelemetryListenerPeer|SocketPeer|RecordingSocket|ShaderJob|MicrophoneDeviceRegistry|updateConsumers\\(|MediaStreamReader|InputMediaStream|rtmpt://|startAsyncUpload|StreamDecoder::create")

# The sources of a test program that the thread sanitizer's build compiles,
# in KEPT: those whose text matches TUVO_THREAD_TEST_CODE and those that
# declare no test. SELECTED says whether any file matched; a program with
# none keeps its sources (that build never builds it).
function(tuvo_thread_test_sources kept selected)
  set(files "")
  set(any FALSE)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT EXISTS ${path} OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      list(APPEND files ${source})
      continue()
    endif()
    file(STRINGS ${path} starts REGEX "${TUVO_THREAD_TEST_CODE}" LIMIT_COUNT 1)
    file(STRINGS ${path} declarations REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(" LIMIT_COUNT 1)
    if(starts)
      list(APPEND files ${source})
      set(any TRUE)
    elseif(NOT declarations)
      list(APPEND files ${source})
    endif()
  endforeach()
  if(NOT any)
    set(files ${ARGN})
  endif()
  set(${kept} ${files} PARENT_SCOPE)
  set(${selected} ${any} PARENT_SCOPE)
endfunction()

# A build that runs only some tests (TUVO_SELECTED_TESTS, a regular
# expression over test names: the debug build's) compiles only the test
# files it needs: the others are never started there, and the VM's test
# programs are large.
set(TUVO_SELECTED_TESTS "" CACHE STRING
    "Compile only the test files that declare a test whose name matches this regular expression (empty: all)")

# The sources of a test program that a build running the tests whose names
# (Suite.Name) match PATTERN compiles, in KEPT: those that declare such a
# test, those that declare no test (the program's shared helpers) and those
# that instantiate parameterised tests. SELECTED says whether any file
# declares such a test; a program with none keeps its sources (such a build
# never builds it).
function(tuvo_selected_test_sources kept selected pattern)
  set(files "")
  set(any FALSE)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT EXISTS ${path} OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      list(APPEND files ${source})
      continue()
    endif()
    file(STRINGS ${path} declarations REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|INSTANTIATE_TEST_SUITE_P|TYPED_TEST_SUITE)\\(")
    set(keep FALSE)
    if(NOT declarations)
      set(keep TRUE)
    endif()
    foreach(line IN LISTS declarations)
      if(line MATCHES "^(INSTANTIATE_TEST_SUITE_P|TYPED_TEST_SUITE)\\(")
        set(keep TRUE)
      elseif(line MATCHES "^[A-Z_]+\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
        if("${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" MATCHES "${pattern}")
          set(keep TRUE)
          set(any TRUE)
        endif()
      endif()
    endforeach()
    if(keep)
      list(APPEND files ${source})
    endif()
  endforeach()
  if(NOT any)
    set(files ${ARGN})
  endif()
  set(${kept} ${files} PARENT_SCOPE)
  set(${selected} ${any} PARENT_SCOPE)
endfunction()

# The test code itself (assertions, fixtures, oracles' glue) compiles at -Og
# in the optimised and the sanitizer builds alike: most of a test file's
# compile time goes to optimising it, and the code under test is in the
# libraries, at -O2 (-O1 sanitized). -Og compiled the optimised build's test
# programs in seven tenths of -O1's time and their tests ran no longer; in
# the sanitizer builds it costs a little more to compile than -O0 and the
# tests whose oracles loop in test code run a quarter faster. (At -O0 in the
# optimised build those tests ran several times longer.) Under the address
# sanitizer, test code is not checked for use after scope, which was a third
# of its compile time: the code under test keeps that check.
function(tuvo_test_optimisation target)
  cmake_parse_arguments(ARG "UNSANITIZED" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Og>)
  tuvo_folder_sanitized(sanitized)
  if(sanitized AND NOT ARG_UNSANITIZED AND TUVO_SANITIZE MATCHES "address")
    target_compile_options(${target} PRIVATE -fno-sanitize-address-use-after-scope)
  endif()
endfunction()

# The settings every GoogleTest program shares: batches of sixteen, the level
# of its test code and the test programs' precompiled header.
function(tuvo_test_program_defaults target)
  if(TUVO_TEST_UNITY)
    tuvo_unity(${target} 16)
  endif()
  tuvo_test_optimisation(${target})
  tuvo_use_pch(${target} test)
endfunction()

# tuvo_test(NAME SOURCES ... [DEPS ...] [EACH_TEST_ALONE] [ALONE_TESTS FILTER])
# One GoogleTest program per library. Every test runs in its own process
# (discovered when ctest runs), because much of the runtime is process-wide
# state: the page heap, thread keys, aborts. So a test that leans on what an
# earlier one left, or leaves what breaks a later one, fails in the normal
# build. With TUVO_TESTS_BY_PROGRAM (the sanitizer runs) a program's tests
# run instead in one process, one ctest test named after the program: what
# those runs look for (memory errors, undefined behaviour, races, leaks at
# exit) shows the same, and each process start costs a sanitized program
# about as much as a short test's run, so this halves their time.
# EACH_TEST_ALONE keeps a program's tests in their own processes there too:
# tests that start and end the process's heaps themselves. ALONE_TESTS (a
# GoogleTest filter, "Suite.*:Other.Test") keeps only the tests it matches
# alone there, the program's other tests in one process beside them (ctest
# test NAME). The tests of the VM and of the
# platform layer under it (every program below vm/, platform/linux/port/ or
# platform/linux/shell/) carry the ctest label "vm"; those of the libraries
# that read outside files without the VM, the label of their library:
# "jpegxr", "codecs" and "fontengine" (its layout tests included); every
# other program below player/ and the player's platform layer and program
# (platform/linux/player/, platform/linux/app/), "player"; in the thread
# sanitizer's build, the programs of the tests that start threads,
# "threads" (see TUVO_THREAD_TEST_CODE). The sanitizer
# runs of .ci/run select them by these (the fuzz targets' short runs, label
# "fuzz", are the fuzzing configuration's: fuzz/CMakeLists.txt).
#
# Test sources are most of the tree's compile time, and most of each one's
# time goes to what every test file shares: parsing GoogleTest and the tree's
# headers, instantiating the same assertion templates and generating code for
# them. So a test program's sources are compiled in batches of sixteen, each
# batch as one translation unit (a unity build; it cuts the tests' compile
# time about fourfold, and sixteen files a batch a fifth less than eight:
# fewer copies of the same instantiations). The files of a batch share one
# scope: helpers in anonymous namespaces must not share a name across the
# program's test files (one with other parameters compiles, and a later
# file's call can take it without a word). A file
# that cannot share one sets SKIP_UNITY_BUILD_INCLUSION; TUVO_TEST_UNITY=OFF
# compiles every file alone.
function(tuvo_test name)
  cmake_parse_arguments(ARG "EACH_TEST_ALONE" "ALONE_TESTS" "SOURCES;DEPS" ${ARGN})
  tuvo_test_selection(${name} sources labels ${ARG_SOURCES})
  add_executable(${name} ${sources})
  tuvo_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  tuvo_test_program_defaults(${name})
  # ctest starts the program (to list its tests and to run each one) through
  # env with the variables tuvo_test_data gave it: CMake puts a target's
  # CROSSCOMPILING_EMULATOR before every test command of the target, and
  # the property is read when the build files are written, after every
  # folder's CMakeLists has run.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "$<$<BOOL:$<TARGET_PROPERTY:${name},TUVO_TEST_ENVIRONMENT>>:${TUVO_ENV_PROGRAM};$<TARGET_PROPERTY:${name},TUVO_TEST_ENVIRONMENT>>")
  # A value-parameterised test's name is GoogleTest's (its suite names its
  # cases with a name generator): the printed parameter, a byte dump for
  # most types, stays out of it. A typed test's name ends in its type's name
  # (the builds have no type information: the suite specialises
  # testing::internal::GetTypeName for each type).
  if(labels STREQUAL "player" AND NOT TUVO_BUILD_PLAYER_TESTS)
    # Built only when asked for by name; no test of it runs here.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  elseif(TUVO_TESTS_BY_PROGRAM AND NOT ARG_EACH_TEST_ALONE)
    # Through env with the program's variables, as the emulator above does
    # for the discovered tests (which add_test's own command does not get).
    set(others "")
    if(ARG_ALONE_TESTS)
      set(others "--gtest_filter=-${ARG_ALONE_TESTS}")
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                           TEST_FILTER "${ARG_ALONE_TESTS}" PROPERTIES TIMEOUT 300 LABELS "${labels}")
    endif()
    add_test(NAME ${name} COMMAND ${TUVO_ENV_PROGRAM} $<TARGET_PROPERTY:${name},TUVO_TEST_ENVIRONMENT>
                                  $<TARGET_FILE:${name}> ${others} COMMAND_EXPAND_LISTS)
    set_tests_properties(${name} PROPERTIES TIMEOUT 1800 LABELS "${labels}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES TIMEOUT 300 LABELS "${labels}")
  endif()
endfunction()

# The sources a build compiles of the test program NAME (the calling
# folder's), in SOURCES_OUT, and its tests' ctest label, in LABEL_OUT (see
# tuvo_test); joins the program to the sanitizer runs' targets.
function(tuvo_test_selection name sources_out label_out)
  set(sources ${ARGN})
  set(starts_threads FALSE)
  if(TUVO_SANITIZE STREQUAL "thread")
    tuvo_thread_test_sources(sources starts_threads ${ARGN})
  elseif(TUVO_SELECTED_TESTS)
    tuvo_selected_test_sources(sources selected "${TUVO_SELECTED_TESTS}" ${ARGN})
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(labels "")
  if(folder MATCHES "^(vm|platform/linux/(port|shell))(/|$)")
    set(labels vm)
    set_property(GLOBAL APPEND PROPERTY TUVO_VM_TESTS ${name})
    set_property(GLOBAL APPEND PROPERTY TUVO_SANITIZED_TESTS ${name})
  elseif(folder MATCHES "^player/(image/jpegxr|codecs|fontengine)(/|$)")
    # These read files and streams from anywhere, without the VM.
    string(REGEX REPLACE "^player/(image/)?([a-z]+).*" "\\2" labels "${folder}")
    set_property(GLOBAL APPEND PROPERTY TUVO_SANITIZED_TESTS ${name})
  elseif(folder MATCHES "^(player|platform/linux/(player|app))(/|$)")
    set(labels player)
    set_property(GLOBAL APPEND PROPERTY TUVO_SANITIZED_TESTS ${name})
  endif()
  if(starts_threads)
    # The thread sanitizer's build: only the files that start threads are
    # compiled, so every test of the program is one.
    set(labels threads)
    set_property(GLOBAL APPEND PROPERTY TUVO_THREAD_TESTS ${name})
  endif()
  set(${sources_out} ${sources} PARENT_SCOPE)
  set(${label_out} "${labels}" PARENT_SCOPE)
endfunction()

# tuvo_test_data(TARGET NAME PATH [NAME PATH ...])
# The folders and files TARGET's tests read, each in the environment
# variable NAME when ctest runs them (the program reads it with
# tuvo::test::testDataPath, tools/tests/TestData.h). Paths of the clone stay
# out of the compile commands, so the test objects of one clone hit the
# compiler cache that another filled.
function(tuvo_test_data target)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(odd OR count EQUAL 0)
    message(FATAL_ERROR "tuvo_test_data(${target}): give NAME PATH pairs")
  endif()
  while(pairs)
    list(POP_FRONT pairs variable path)
    set_property(TARGET ${target} APPEND PROPERTY TUVO_TEST_ENVIRONMENT "${variable}=${path}")
  endwhile()
endfunction()

# The version a program of the tree answers --version with ("NAME (Tuvo)
# VERSION", the way Linux programs do): the project's, TUVO_VERSION in the
# target's sources.
function(tuvo_program_version target)
  target_compile_definitions(${target} PRIVATE "TUVO_VERSION=\"${PROJECT_VERSION}\"")
endfunction()

# tuvo_bench(NAME SOURCES ... [DEPS ...]): a Google Benchmark program under bench/.
function(tuvo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  tuvo_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  # Compiled with the libraries' flags, so their precompiled header serves.
  tuvo_use_pch(${name} library)
endfunction()

# The layer check runs when a source file of the tree has changed since it
# last passed (it reads every include line, a second and a half; a build
# that changes only an application's ActionScript does not wait for it): a
# lower folder that includes a higher one fails the build. The files are
# those of the configuration (a new file comes with a change of a
# CMakeLists.txt, and a new header with a change of the file including
# it). Links are checked once, when the top directory is configured.
include(${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake)
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tuvo_check_link_layers)
file(GLOB_RECURSE tuvo_layer_checked ${TUVO_LAYER_CHECKED_GLOBS})
set(tuvo_layers_passed ${PROJECT_BINARY_DIR}/CMakeFiles/check_layers.passed)
add_custom_command(OUTPUT ${tuvo_layers_passed}
  COMMAND ${CMAKE_COMMAND} -DTOP=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${tuvo_layers_passed}
  DEPENDS ${tuvo_layer_checked} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking include layers"
  VERBATIM)
add_custom_target(check_layers ALL DEPENDS ${tuvo_layers_passed})
# The check itself, over small trees: one that keeps the rule, one with an
# upward include, one that names a header of the tree in angle brackets, one
# where a folder includes a header its allowance names and one it does not,
# one where a player test includes the player and its shells, one with a
# weak function in the player, one that defines a member of the player
# outside its folder and one where the movie's playback defines a member of
# the timeline record its model declares.
foreach(tree clean upward angled playertests weak playerdefinition memberdefinition)
  add_test(NAME CheckLayers.${tree}
           COMMAND ${CMAKE_COMMAND} -DTOP=${PROJECT_SOURCE_DIR}/cmake/tests/layers/${tree}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
endforeach()
# The allowance tree names its own allowance (display may include one header
# of the movie's playback), apart from the tree's list, which shrinks.
add_test(NAME CheckLayers.allowance
         COMMAND ${CMAKE_COMMAND} -DTOP=${PROJECT_SOURCE_DIR}/cmake/tests/layers/allowance
                 "-DLAYER_ALLOWANCES=player/display|player/movie/SwfMovie.h"
                 -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
set_tests_properties(CheckLayers.upward PROPERTIES
  PASS_REGULAR_EXPRESSION "vm/gc/Heap.cpp includes vm/exec/Runner.h")
set_tests_properties(CheckLayers.angled PROPERTIES
  PASS_REGULAR_EXPRESSION "vm/exec/Runner.cpp: #include <vm/gc/Heap.h>")
set_tests_properties(CheckLayers.allowance PROPERTIES
  PASS_REGULAR_EXPRESSION "player/display/Placement.cpp includes player/movie/TagDispatch.h"
  FAIL_REGULAR_EXPRESSION "Node.cpp includes")
set_tests_properties(CheckLayers.weak PROPERTIES
  PASS_REGULAR_EXPRESSION "player/display/Hooks.h: void makeText\\(\\) __attribute__\\(\\(weak\\)\\);")
set_tests_properties(CheckLayers.memberdefinition PROPERTIES
  PASS_REGULAR_EXPRESSION "player/movie/Playback.cpp: void Timeline::seekFrame\\(int frame\\) {"
  FAIL_REGULAR_EXPRESSION "player/moviemodel/Timeline.cpp:|Playback::seek|tests/TimelineDouble.cpp")
set_tests_properties(CheckLayers.playerdefinition PROPERTIES
  PASS_REGULAR_EXPRESSION "player/movie/Clip.cpp: void CorePlayer::gotoFrame\\(int frame\\) {"
  FAIL_REGULAR_EXPRESSION "player/core/CorePlayer.cpp:")

# The mode-argument check (cmake/CheckModeArguments.cmake) runs as the layer
# check does, when a source file or its allowance list changed.
set(tuvo_modes_passed ${PROJECT_BINARY_DIR}/CMakeFiles/check_mode_arguments.passed)
add_custom_command(OUTPUT ${tuvo_modes_passed}
  COMMAND ${CMAKE_COMMAND} -DTOP=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckModeArguments.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${tuvo_modes_passed}
  DEPENDS ${tuvo_layer_checked} ${PROJECT_SOURCE_DIR}/cmake/CheckModeArguments.cmake
          ${PROJECT_SOURCE_DIR}/cmake/ModeArgumentAllowances.txt
  COMMENT "Checking mode arguments"
  VERBATIM)
add_custom_target(check_mode_arguments ALL DEPENDS ${tuvo_modes_passed})
# The check over small trees: value arguments pass, a mode argument beyond
# the allowance fails, one within it passes.
foreach(tree values over within)
  add_test(NAME CheckModeArguments.${tree}
           COMMAND ${CMAKE_COMMAND} -DTOP=${PROJECT_SOURCE_DIR}/cmake/tests/modes/${tree}
                   -DALLOWANCES=${PROJECT_SOURCE_DIR}/cmake/tests/modes/${tree}/allowances.txt
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckModeArguments.cmake)
endforeach()
set_tests_properties(CheckModeArguments.over PROPERTIES
  PASS_REGULAR_EXPRESSION "player/net/Socket.cpp: 2 bare true/false arguments, 1 allowed")
set_tests_properties(CheckModeArguments.within PROPERTIES
  PASS_REGULAR_EXPRESSION "can shrink.*player/net/Socket.cpp: 2 \\(allowed 3\\)"
  FAIL_REGULAR_EXPRESSION "check failed")

# The check of the paths users give the build (TUVO_PROGRAMS, TUVO_APPS).
add_test(NAME UserPaths.refusedAndForgotten
         COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/tests/userpaths.sh ${CMAKE_COMMAND}
                 ${PROJECT_SOURCE_DIR}/cmake/tests/userpaths)

# Every support routine of compiled code that vm/exec/CompiledRoutines.def
# lists must be named by the translator (a dead routine fails the build).
add_custom_target(check_compiled_routines ALL
  COMMAND ${CMAKE_COMMAND} -DTOP=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckCompiledRoutines.cmake
  COMMENT "Checking the support routines of compiled code"
  VERBATIM)
