// The C++ forms of the whole programs under bench/programs: each runs the
// same work as its ActionScript and JavaScript forms and returns the lines
// they print, so the runner can check that all forms agree.
#pragma once

#include <string>

namespace tuvo::bench {

std::string nbodyProgram();
std::string binarytreesProgram();
std::string mapProgram();
std::string sortProgram();
std::string stringsProgram();

}  // namespace tuvo::bench
