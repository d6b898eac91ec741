// The folders and files that tests read (fixtures, oracle scripts, files the
// build writes) reach the test programs at run time, in environment
// variables that the programs' ctest registration sets (tuvo_test_data in
// cmake/TuvoTargets.cmake), never as compiled-in paths: so a test object is
// the same in every clone of the tree and comes from the compiler cache.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tuvo::test {

// The path held by the environment variable `name`. A test program started
// without it (by hand rather than by ctest) stops at once and names it.
inline std::string testDataPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        std::fprintf(stderr, "%s is not set: run the tests with ctest, or set it to the path the test's CMakeLists gives\n",
                     name);
        std::exit(2);
    }
    return value;
}

}  // namespace tuvo::test
